/*
 * The attendee list form: a category tree, a toolbar, a paged grid and a paging and search bar.
 * Its state is the Filter text, CurrentPage and PageCount. A tree click or a search replaces
 * Filter and goes back to page 1, and the paging buttons move CurrentPage within 1..PageCount.
 * Each of these ends in showRoster, which reads one page through the "PagingQuery" stored
 * procedure and refills the grid. Add, edit, badge and extra-column work is done by other modules
 * opened modally through openModule. The delete first counts the meeting rows it takes along, asks
 * for confirmation, then runs one batch.
 */
#include "WorkFormUnit1.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "EntityListView.h"
#include "EntityTable.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "ModuleOpener.h"
#include "PagingPictures.h"
#include "QBException.h"
#include "RosterQuery.h"
#include "TApplication.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"

namespace Roster {
namespace {

// The caption of every message box on this form.
const QString kCaption = QStringLiteral("提示");

struct SearchItem {
    const char* caption;
    const char* column;
};
// The caption is what cbb1 shows; the column is stored as the item's data and handed to
// SearchFilter, where "CreateTime" gets the calendar-day match.
const SearchItem kSearchItems[] = {{"编号", "CardId"},
                                   {"所属类别", "DepName"},
                                   {"学员姓名", "Name"},
                                   {"手机号码", "Mobile"},
                                   {"加入时间", "CreateTime"}};

// The columns of the page's rows that fill grid columns 0 to 8; column 9 is the creation time.
const char* const kRowColumns[] = {"CardId", "DepName", "NAME",    "Mobile", "WeiXinId",
                                   "Job",    "Company", "Mailbox", "Remark"};

QPushButton* toolButton(QWidget* bar, const char* name, const QString& text) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QLatin1String(name));
    // At least 75 px wide, wider when the text needs it; 25 px high.
    b->setMinimumSize(qMax(75, b->sizeHint().width()), 25);
    return b;
}

QToolButton* pagingButton(QWidget* parent, const char* name, PagingPicture picture) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    // Flat until the mouse is over it; the icon is drawn in code, not loaded.
    b->setAutoRaise(true);
    b->setIcon(DrawPagingPicture(picture));
    b->setFixedSize(24, 24);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* pageBox(QWidget* parent, const char* name, bool readOnly) {
    // Every page box starts at "1"; the total and current boxes are read-only, while the jump box
    // takes typed input.
    auto* e = new QLineEdit(QStringLiteral("1"), parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    e->setFixedWidth(48);
    return e;
}

QString cellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    // A cell without an item reads as an empty string, so blank and unfilled rows give empty text.
    return item ? item->text() : QString();
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("学员信息列表"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(815, 537);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    // The left panel holds only the category tree and has a fixed width of 169 px.
    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedWidth(169);
    tv1 = new QTreeWidget(pnl1);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv1->setColumnCount(1);
    auto* left = new QVBoxLayout(pnl1);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(tv1);

    pnl3 = new QWidget(this);
    pnl3->setObjectName(QStringLiteral("pnl3"));
    pnl3->setFixedHeight(41);
    btn4 = toolButton(pnl3, "btn4", QStringLiteral("新 增"));
    btn6 = toolButton(pnl3, "btn6", QStringLiteral("修 改"));
    btn7 = toolButton(pnl3, "btn7", QStringLiteral("删 除"));
    btn5 = toolButton(pnl3, "btn5", QStringLiteral("自定义字段"));
    btn2 = toolButton(pnl3, "btn2", QStringLiteral("打印学员卡"));
    auto* bar = new QHBoxLayout(pnl3);
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(8);
    for (QPushButton* b : {btn4, btn6, btn7, btn5, btn2}) bar->addWidget(b);
    bar->addStretch(1);

    // Ten columns with their pixel widths: grid columns 0 to 8 follow kRowColumns and column 9 is
    // the creation time.
    ListGrid1 = NewReportView(this, QStringLiteral("ListGrid1"),
                              {{QStringLiteral("学员编号"), 82},
                               {QStringLiteral("学员类别"), 88},
                               {QStringLiteral("姓名"), 67},
                               {QStringLiteral("手机号码"), 81},
                               {QStringLiteral("微信号"), 74},
                               {QStringLiteral("职务"), 88},
                               {QStringLiteral("单位"), 161},
                               {QStringLiteral("邮箱"), 123},
                               {QStringLiteral("备注"), 88},
                               {QStringLiteral("加入时间"), 126}});
    // A range of rows, chosen with the mouse or the keyboard, is what the delete takes.
    ListGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // The user can drag the column widths.
    ListGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ListGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    N1 = pm1->addAction(QStringLiteral("新建"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = pm1->addAction(QStringLiteral("修改"));
    N2->setObjectName(QStringLiteral("N2"));
    N3 = pm1->addAction(QStringLiteral("删除"));
    N3->setObjectName(QStringLiteral("N3"));

    pnl4 = new QWidget(this);
    pnl4->setObjectName(QStringLiteral("pnl4"));
    pnl4->setFixedHeight(73);
    lbl2 = label(pnl4, "lbl2", QStringLiteral("总共："));
    AllPagesedt = pageBox(pnl4, "AllPagesedt", true);
    lbl3 = label(pnl4, "lbl3", QStringLiteral("页 当前："));
    CurrentPageedt = pageBox(pnl4, "CurrentPageedt", true);
    lbl4 = label(pnl4, "lbl4", QStringLiteral("页"));
    btn11 = pagingButton(pnl4, "btn11", PagingPicture::First);
    btn12 = pagingButton(pnl4, "btn12", PagingPicture::Previous);
    btn13 = pagingButton(pnl4, "btn13", PagingPicture::Next);
    btn14 = pagingButton(pnl4, "btn14", PagingPicture::Last);
    lbl5 = label(pnl4, "lbl5", QStringLiteral("跳转到："));
    edtPageNo = pageBox(pnl4, "edtPageNo", false);
    btn15 = pagingButton(pnl4, "btn15", PagingPicture::Go);
    lblTotalNum = label(pnl4, "lblTotalNum", QString());
    lbl1 = label(pnl4, "lbl1", QStringLiteral("查询项目"));
    cbb1 = new QComboBox(pnl4);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(false);
    cbb1->setMinimumWidth(100);
    lbl6 = label(pnl4, "lbl6", QStringLiteral("查询内容"));
    edt1 = new QLineEdit(pnl4);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setMinimumWidth(180);
    btn17 = toolButton(pnl4, "btn17", QStringLiteral("查 询"));

    auto* line1 = new QHBoxLayout;
    line1->setSpacing(4);
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbl2, AllPagesedt, lbl3, CurrentPageedt, lbl4})
        line1->addWidget(w);
    line1->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{btn11, btn12, btn13, btn14})
        line1->addWidget(w);
    line1->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{lbl5, edtPageNo, btn15}) line1->addWidget(w);
    line1->addStretch(1);
    line1->addWidget(lblTotalNum);
    auto* line2 = new QHBoxLayout;
    line2->setSpacing(6);
    line2->addWidget(lbl1);
    line2->addWidget(cbb1);
    line2->addSpacing(12);
    line2->addWidget(lbl6);
    line2->addWidget(edt1, 1);
    line2->addWidget(btn17);
    line2->addStretch(1);
    auto* bottom = new QVBoxLayout(pnl4);
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addLayout(line1);
    bottom->addLayout(line2);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(pnl3);
    right->addWidget(ListGrid1, 1);
    right->addWidget(pnl4);
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(pnl1);
    main->addLayout(right, 1);

    Cds = new TClientDataSet;
    dba = NewModuleAccessor(this);
    Modal = new TQBClientModule(this);
    Modal->setObjectName(QStringLiteral("Modal"));
    Modal->InActiveForm = false;

    connect(tv1, &QTreeWidget::itemClicked, this, &TWorkForm::tv1Click);
    connect(btn4, &QPushButton::clicked, this, &TWorkForm::btn4Click);
    connect(btn6, &QPushButton::clicked, this, &TWorkForm::btn6Click);
    connect(btn7, &QPushButton::clicked, this, &TWorkForm::btn7Click);
    connect(btn5, &QPushButton::clicked, this, &TWorkForm::btn5Click);
    connect(btn2, &QPushButton::clicked, this, &TWorkForm::btn2Click);
    connect(btn11, &QToolButton::clicked, this, &TWorkForm::btn11Click);
    connect(btn12, &QToolButton::clicked, this, &TWorkForm::btn12Click);
    connect(btn13, &QToolButton::clicked, this, &TWorkForm::btn13Click);
    connect(btn14, &QToolButton::clicked, this, &TWorkForm::btn14Click);
    connect(btn15, &QToolButton::clicked, this, &TWorkForm::btn15Click);
    connect(btn17, &QPushButton::clicked, this, &TWorkForm::btn17Click);
    connect(edt1, &QLineEdit::returnPressed, this, &TWorkForm::edt1KeyPress);
    connect(ListGrid1, &QTableWidget::cellDoubleClicked, this, &TWorkForm::ListGrid1DblClick);
    // The position arrives in viewport coordinates and is mapped to the screen for the popup.
    connect(ListGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1->popup(ListGrid1->viewport()->mapToGlobal(at)); });
    connect(N1, &QAction::triggered, this, &TWorkForm::N1Click);
    connect(N2, &QAction::triggered, this, &TWorkForm::N2Click);
    connect(N3, &QAction::triggered, this, &TWorkForm::N3Click);
}

TWorkForm::~TWorkForm() {
    // Cds is created without a parent, so the form deletes it here.
    delete Cds;
}

void TWorkForm::info(const QString& text) {
    MessageBox::show(this, text, kCaption, MsgIcon::Information);
}

void TWorkForm::FormShow() {
    // The accessor must be aimed at the database before any read below.
    AimModuleAccessor(dba, Connection, GlobalString(&TGlobalVar::DataId));
    TreeviewShow();
    FillFieldCbb();
    // An empty grid keeps one blank row.
    ListGrid1->setRowCount(1);
    // Pages hold 50 rows. An empty Filter lists every attendee.
    PageSize = 50;
    PageCount = 0;
    CurrentPage = 1;
    Filter.clear();
    showRoster();
}

void TWorkForm::TreeviewShow() {
    tv1->clear();
    tv1->clearSelection();
    // The root carries no id and means no filter; each child keeps its category Id under
    // Qt::UserRole, which tv1Click reads.
    auto* root = new QTreeWidgetItem(tv1, {QStringLiteral("所有类别")});
    if (!dba->ReadDataset(QStringLiteral("select Id,DEPName from DEPARTMENT order by Id"), Cds)) {
        info(QStringLiteral("读取学员资料失败，请稍候再试！"));
        // After a failed read, the tree has only the root.
        return;
    }
    try {
        for (Cds->First(); !Cds->Eof(); Cds->Next()) {
            auto* child = new QTreeWidgetItem(
                root, {Cds->FieldByName(QStringLiteral("DEPName"))->AsString()});
            child->setData(0, Qt::UserRole, Cds->FieldByName(QStringLiteral("Id"))->AsInteger());
        }
    } catch (const EQBException&) {
        // A dataset without the two columns: the tree keeps what it has.
    }
    tv1->expandAll();
    // Cds is shared by every read on the form, so it is closed once the tree is filled.
    Cds->Close();
}

void TWorkForm::FillFieldCbb() {
    cbb1->clear();
    for (const SearchItem& item : kSearchItems)
        cbb1->addItem(QString::fromUtf8(item.caption), QString::fromLatin1(item.column));
    cbb1->setCurrentIndex(0);
}

bool TWorkForm::FetchDataPage(TDBAccessor* accessor, const QString& sql, int page, int pageSize,
                              qint64& total, TClientDataSet* dataset) {
    TQBParcel parcel;
    // The parcel carries the SQL, the page and the page size into "PagingQuery"; @allrecords is
    // read back afterwards as the total row count of the unpaged query.
    parcel.PutStringGoods(QStringLiteral("@sqlstr"), sql, 1);
    parcel.PutIntegerGoods(QStringLiteral("@currentpage"), page, 1);
    parcel.PutIntegerGoods(QStringLiteral("@pagesize"), pageSize, 1);
    parcel.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
    if (!accessor->ReadStoredProcDataset(QStringLiteral("PagingQuery"), &parcel)) {
        // On a failed call the total is 0 and the page is not read.
        total = 0;
        return false;
    }
    total = parcel.GetIntegerGoods(QStringLiteral("@allrecords"));
    // The page's rows are the procedure's first result set.
    return accessor->GetStoredProcDataset(1, dataset);
}

void TWorkForm::showRoster() {
    // The grid is reset to one blank row and the page boxes are emptied before the read, so a
    // failed read leaves an empty grid.
    ListGrid1->clearContents();
    ListGrid1->setRowCount(1);
    SetRowTexts(ListGrid1, 0, {});
    AllPagesedt->clear();
    CurrentPageedt->clear();
    qint64 total = 0;
    if (!FetchDataPage(dba, ListQuery() + Filter, CurrentPage, PageSize, total, Cds)) {
        info(QStringLiteral("从服务器读学员列表失败，请检查应用服务器是否正常，稍后再试！"));
        return;
    }
    // For example, 120 rows at 50 a page give 3 pages, and no rows give 0.
    PageCount = PageCountOf(total, PageSize);
    AllPagesedt->setText(QString::number(PageCount));
    CurrentPageedt->setText(QString::number(CurrentPage));
    lblTotalNum->setText(QStringLiteral("合计：") + QString::number(total) + QStringLiteral("个"));
    const int rows = Cds->RecordCount();
    // With no rows, the single blank row stays.
    if (rows > 0)
        ListGrid1->setRowCount(rows);
    // Repaints are held off while the rows are filled. The catch below turns them back on and
    // closes Cds before rethrowing, so the grid does not stay frozen.
    ListGrid1->setUpdatesEnabled(false);
    try {
        int r = 0;
        for (Cds->First(); !Cds->Eof(); Cds->Next(), ++r) {
            QStringList texts;
            for (const char* column : kRowColumns)
                texts << Cds->FieldByName(QLatin1String(column))->AsString();
            const TField* created = Cds->FieldByName(QStringLiteral("CreateTime"));
            // A null creation time leaves the cell empty; any other value is shown as "yyyy-MM-dd
            // HH:mm:ss".
            texts << (created->IsNull()
                          ? QString()
                          : created->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            SetRowTexts(ListGrid1, r, texts);
        }
    } catch (const EQBException&) {
        ListGrid1->setUpdatesEnabled(true);
        Cds->Close();
        throw;
    }
    ListGrid1->setUpdatesEnabled(true);
    Cds->Close();
}

void TWorkForm::tv1Click() {
    const QList<QTreeWidgetItem*> selected = tv1->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem* node = selected.first();
    // The root clears the filter; a child filters by its category. The new filter replaces any
    // search filter.
    if (!node->parent())
        Filter.clear();
    else
        Filter = CategoryFilter(node->data(0, Qt::UserRole).toInt());
    CurrentPage = 1;
    showRoster();
}

void TWorkForm::btn17Click() {
    const QString column = cbb1->currentData().toString();
    const QString text = TrimText(edt1->text());
    // The search replaces any category filter, so the two never combine.
    Filter = SearchFilter(column, text);
    CurrentPage = 1;
    showRoster();
}

void TWorkForm::edt1KeyPress() {
    btn17Click();
}

void TWorkForm::btn11Click() {
    // Already on the first page: nothing is read.
    if (CurrentPage <= 1)
        return;
    CurrentPage = 1;
    showRoster();
}

void TWorkForm::btn12Click() {
    if (CurrentPage <= 1)
        return;
    --CurrentPage;
    showRoster();
}

void TWorkForm::btn13Click() {
    // With PageCount 0, after no rows or a failed read, CurrentPage 1 is already at or past the
    // end, so nothing happens.
    if (CurrentPage >= PageCount)
        return;
    ++CurrentPage;
    showRoster();
}

void TWorkForm::btn14Click() {
    if (CurrentPage >= PageCount)
        return;
    CurrentPage = PageCount;
    showRoster();
}

void TWorkForm::btn15Click() {
    bool ok = false;
    int page = edtPageNo->text().trimmed().toInt(&ok, 10);
    // Text that is not a number becomes -1, so it fails the range check. With PageCount 0, every
    // page is refused.
    if (!ok)
        page = -1;
    if (page < 1 || page > PageCount) {
        info(QStringLiteral("输入页码无效，请重新输入！"));
        return;
    }
    CurrentPage = page;
    showRoster();
}

QString TWorkForm::currentCardId() const {
    const int row = ListGrid1->currentRow();
    // Empty when no row is current or when the current row is the blank one.
    return row < 0 ? QString() : cellText(ListGrid1, row, 0);
}

bool TWorkForm::openModule(const QString& name, const std::function<void(TQBParcel*)>& put,
                           const QString& answer) {
    try {
        const bool shown = ModuleOpener::OpenModal(*Modal, name, Connection, this, put);
        // True only when the module was shown and, if an answer good is named, that boolean came
        // back true; an empty name makes being shown enough.
        return shown && (answer.isEmpty() || Modal->OutParcel()->GetBooleanGoods(answer));
    } catch (const EQBException& e) {
        // The opened module let an exception pass; it is unloaded by now. Reported as the
        // application reports any error.
        ApplicationShowException(e);
        return false;
    }
}

void TWorkForm::btn4Click() {
    const bool saved = openModule(
        QStringLiteral("Intake"),
        [](TQBParcel* goods) {
            goods->PutAnsiStringGoods(QStringLiteral("DatabaseId"),
                                      GlobalString(&TGlobalVar::DataId));
            // Mode 0 here, and mode 1 with the chosen CardId in btn6Click.
            goods->PutIntegerGoods(QStringLiteral("mode"), 0);
        },
        QStringLiteral("execute"));
    // The list is reread only when the module reports "execute".
    if (saved)
        showRoster();
}

void TWorkForm::btn6Click() {
    const QString cardId = currentCardId();
    if (cardId.isEmpty()) {
        info(QStringLiteral("请先选中需要修改信息的学员，再点击修改！"));
        return;
    }
    // The row is remembered before showRoster rebuilds the grid.
    const int row = ListGrid1->currentRow();
    const bool saved = openModule(
        QStringLiteral("Intake"),
        [&](TQBParcel* goods) {
            goods->PutAnsiStringGoods(QStringLiteral("DatabaseId"),
                                      GlobalString(&TGlobalVar::DataId));
            goods->PutIntegerGoods(QStringLiteral("mode"), 1);
            goods->PutAnsiStringGoods(QStringLiteral("CardId"), cardId);
        },
        QStringLiteral("execute"));
    if (!saved)
        return;
    showRoster();
    // The page may have fewer rows now: the last one takes the place.
    ListGrid1->setCurrentCell(qMin(row, ListGrid1->rowCount() - 1), 0);
}

void TWorkForm::btn5Click() {
    openModule(
        QStringLiteral("ExtraColumn"),
        [](TQBParcel* goods) {
            goods->PutAnsiStringGoods(QStringLiteral("DatabaseId"),
                                      GlobalString(&TGlobalVar::DataId));
        },
        QString());
}

void TWorkForm::btn2Click() {
    const QString cardId = currentCardId();
    // Opens even when no row is current; the CardId good is then empty.
    openModule(
        QStringLiteral("Badges"),
        [&](TQBParcel* goods) {
            goods->PutIntegerGoods(QStringLiteral("mode"), 0);
            goods->PutAnsiStringGoods(QStringLiteral("DatabaseId"),
                                      GlobalString(&TGlobalVar::DataId));
            goods->PutAnsiStringGoods(QStringLiteral("CardId"), cardId);
        },
        QString());
}

void TWorkForm::btn7Click() {
    // The current row must hold a number before any range is looked at.
    if (TrimText(currentCardId()).isEmpty()) {
        info(QStringLiteral("请先选中需要删除的学员记录！"));
        return;
    }
    int top = ListGrid1->currentRow();
    int bottom = top;
    const QList<QTableWidgetSelectionRange> ranges = ListGrid1->selectedRanges();
    // The delete covers every row from the lowest selected top to the highest selected bottom;
    // with no selection, it covers only the current row.
    if (!ranges.isEmpty()) {
        top = ranges.first().topRow();
        bottom = ranges.first().bottomRow();
        for (const QTableWidgetSelectionRange& r : ranges) {
            top = qMin(top, r.topRow());
            bottom = qMax(bottom, r.bottomRow());
        }
    }
    QStringList cardIds;
    // Numbers are trimmed and collected top to bottom; the same list feeds the count and the
    // deletes.
    for (int r = top; r <= bottom; ++r) cardIds << TrimText(cellText(ListGrid1, r, 0));
    // The attendees' meeting rows go with them: the question says how many.
    if (!dba->ReadDataset(MeetingRowsCountSql(cardIds), Cds)) {
        info(QStringLiteral("删除该学员资料失败，请稍候再试！"));
        return;
    }
    // The count query returns one row with both totals.
    const qint64 meetingRows = Cds->FieldByName(QStringLiteral("num"))->AsLargeInt();
    const qint64 checkedIn = Cds->FieldByName(QStringLiteral("checkedin"))->AsLargeInt();
    Cds->Close();
    QString question = QStringLiteral("您确定删除选中的学员资料吗？");
    // The note about meeting rows, with both counts filled in, is added only when there is at
    // least one such row.
    if (meetingRows > 0)
        question += QStringLiteral(
                        "\n选中学员在会议名单上的%1条参会记录（其中%2条已签到）"
                        "将一并删除！")
                        .arg(meetingRows)
                        .arg(checkedIn);
    if (MessageBox::show(this, question, kCaption, MsgIcon::Question, MsgButtons::OKCancel) !=
        MsgButton::OK)
        return;
    // The deletes run as one batch. A failure gives the same message as a failed count and leaves
    // the list unread.
    if (!dba->ExecuteBatchSql(DeleteStatements(cardIds))) {
        info(QStringLiteral("删除该学员资料失败，请稍候再试！"));
        return;
    }
    info(QStringLiteral("删除学员信息资料成功！"));
    showRoster();
}

// A double-click on a row edits it, the same as the edit button.
void TWorkForm::ListGrid1DblClick() {
    btn6Click();
}
// Each context-menu item runs the same handler as its toolbar button.
void TWorkForm::N1Click() {
    btn4Click();
}
void TWorkForm::N2Click() {
    btn6Click();
}
void TWorkForm::N3Click() {
    btn7Click();
}

}  // namespace Roster
