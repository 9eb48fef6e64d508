/*
 * The meeting management form. The left group lists meetings and has buttons to add, modify,
 * delete, and close or reopen them. The right group lists the attendees of the clicked meeting and
 * has buttons to invite attendees, delete ticked ones, export their QR images, and open the QrPull
 * module. FormShow points the accessor at the database named in the input parcel and loads the
 * meetings. Clicking a meeting in lv1 records SelectedMeetingId and fills lv2, and the attendee
 * delete and the QR export act on that id. The shared dataset Cds is opened for each read and
 * closed after it.
 */
#include "WorkFormUnit1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "EntityListView.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "ModuleOpener.h"
#include "NewFile.h"
#include "QBException.h"
#include "QrExport.h"
#include "TApplication.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "UEdtMeeting.h"

namespace Meeting {
namespace {

// The designed width of the meeting group, which it keeps whenever the form is wide enough.
constexpr int kMeetingGroupWidth = 599;

// These are the status texts written into lv1's last column. lv1Click and btnIsCloseClick decide a
// meeting's state by comparing that cell with kOpen, so both must keep these exact texts.
const QString kOpen = QStringLiteral("正常");
const QString kClosed = QStringLiteral("关闭");

// An unset time shows as an empty cell.
QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The order follows lv1's six columns. Column 0, the ID, and column 5, the status, are read back
// from the table by the click handlers.
QStringList rowTexts(const TMeeting& m) {
    return {QString::number(m.ID), m.Title,  timeText(m.BeginTime),
            timeText(m.EndTime),   m.Remark, m.IsClose ? kClosed : kOpen};
}

// A meeting's key as the form holds it: decimal digits only. Anything else names no meeting and
// never goes into a statement.
bool isKey(const QString& id) {
    // At most ten characters: "4294967295" passes and "12345678901" fails. isDigit also accepts
    // digits of other scripts, so the 0x7f test keeps to ASCII digits.
    if (id.isEmpty() || id.size() > 10)
        return false;
    for (const QChar c : id)
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    return true;
}

// A fixed white strip 49 pixels high. Its buttons are placed by absolute geometry, not by a
// layout, so its minimum width is set from toolBarWidth.
QWidget* toolBar(QWidget* parent, const char* name) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setFixedHeight(49);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, Qt::white);
    bar->setPalette(p);
    return bar;
}

// Every button sits at y 14 and is 25 high, inside the 49-pixel bar.
QPushButton* button(QWidget* bar, const char* name, int x, int width, const QString& text) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 14, width, 25);
    return b;
}

void info(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon) {
    MessageBox::show(parent, text, caption, icon);
}

// A tool bar is as wide as its rightmost button and the gap in front of its first one.
int toolBarWidth(const QWidget* bar) {
    // The left gap is repeated on the right. pnl1's buttons run from 23 to 272+75 = 347, so the
    // bar needs 347+23 = 370. pnl2 needs 259+85+11 = 355.
    int left = bar->width(), right = 0;
    for (const QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        left = std::min(left, w->x());
        right = std::max(right, w->geometry().right() + 1);
    }
    return right + left;
}

// The folder is there and takes new files; otherwise the reason, for the operator.
QString folderFailure(const QString& folder) {
    // The caller runs mkpath first, so "not a directory" at the second test means the folder is
    // missing and could not be created.
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("这是一个文件，不是文件夹");
    if (!info.isDir())
        return QStringLiteral("文件夹不存在，也无法创建");
    if (!info.isWritable())
        return QStringLiteral("没有写入权限");
    return QString();
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("会议管理"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(1028, 674);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    grp1 = new QGroupBox(QStringLiteral("会议信息"), this);
    grp1->setObjectName(QStringLiteral("grp1"));
    pnl1 = toolBar(grp1, "pnl1");
    btn1 = button(pnl1, "btn1", 23, 75, QStringLiteral("新 增"));
    btn2 = button(pnl1, "btn2", 106, 75, QStringLiteral("修 改"));
    btn3 = button(pnl1, "btn3", 189, 75, QStringLiteral("删 除"));
    btnIsClose = button(pnl1, "btnIsClose", 272, 75, QStringLiteral("关 闭"));
    lv1 = NewReportView(grp1, QStringLiteral("lv1"),
                        {{QStringLiteral("编号"), 40},
                         {QStringLiteral("会议主题"), 146},
                         {QStringLiteral("开始时间"), 130},
                         {QStringLiteral("结束时间"), 130},
                         {QStringLiteral("备注信息"), 100},
                         {QStringLiteral("状态"), 0}});
    auto* left = new QVBoxLayout(grp1);
    left->setContentsMargins(2, 2, 2, 2);
    left->setSpacing(0);
    left->addWidget(pnl1);
    left->addWidget(lv1);

    grp2 = new QGroupBox(QStringLiteral("参会学员"), this);
    grp2->setObjectName(QStringLiteral("grp2"));
    pnl2 = toolBar(grp2, "pnl2");
    btn4 = button(pnl2, "btn4", 11, 75, QStringLiteral("添 加"));
    btn5 = button(pnl2, "btn5", 90, 75, QStringLiteral("删 除"));
    btn6 = button(pnl2, "btn6", 170, 85, QStringLiteral("导出二维码"));
    btn7 = button(pnl2, "btn7", 259, 85, QStringLiteral("上传二维码"));
    lv2 = NewReportView(grp2, QStringLiteral("lv2"),
                        {{QStringLiteral("编号"), 65},
                         {QStringLiteral("姓名"), 75},
                         {QStringLiteral("所在单位"), 200}});
    // Rows are ticked for the batch delete; the caption (the attendee number) can be edited in
    // place.
    lv2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
    auto* right = new QVBoxLayout(grp2);
    right->setContentsMargins(2, 2, 2, 2);
    right->setSpacing(0);
    right->addWidget(pnl2);
    right->addWidget(lv2);

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(grp1);
    // grp2 takes all the stretch, and grp1's width is set by shareWidth.
    main->addWidget(grp2, 1);
    // These are set before shareWidth, so both groups' minimumSizeHint already covers their full
    // button rows.
    pnl1->setMinimumWidth(toolBarWidth(pnl1));
    pnl2->setMinimumWidth(toolBarWidth(pnl2));
    shareWidth();

    // Cds has no parent and is deleted in the destructor.
    Cds = new TClientDataSet;
    dba = NewModuleAccessor(this);
    module = new TQBClientModule(this);
    module->setObjectName(QStringLiteral("module"));
    module->InActiveForm = false;

    connect(btn1, &QPushButton::clicked, this, &TWorkForm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TWorkForm::btn2Click);
    connect(btn3, &QPushButton::clicked, this, &TWorkForm::btn3Click);
    connect(btnIsClose, &QPushButton::clicked, this, &TWorkForm::btnIsCloseClick);
    // The mouse click alone: moving the selection with the keyboard runs nothing.
    connect(lv1, &QTableWidget::clicked, this, &TWorkForm::lv1Click);
    connect(btn4, &QPushButton::clicked, this, &TWorkForm::btn4Click);
    connect(btn5, &QPushButton::clicked, this, &TWorkForm::btn5Click);
    connect(btn6, &QPushButton::clicked, this, &TWorkForm::btn6Click);
    connect(btn7, &QPushButton::clicked, this, &TWorkForm::btn7Click);
}

TWorkForm::~TWorkForm() {
    // Cds has no parent, so it is deleted here; child widgets go with the form.
    delete Cds;
}

void TWorkForm::shareWidth() {
    // grp1 gets whatever grp2 does not minimally need, kept between grp1's own minimum and 599.
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires.
    // Example: at width 1028 with grp2 needing 380, 648 is cut to 599 and grp2's stretch takes the
    // rest.
    const int needed = grp2->minimumSizeHint().width();
    grp1->setFixedWidth(std::clamp(width() - needed, grp1->minimumSizeHint().width(),
                                   std::max(kMeetingGroupWidth, grp1->minimumSizeHint().width())));
}

void TWorkForm::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first, then the split is recomputed for the new width.
    TWorkFormBase::resizeEvent(event);
    shareWidth();
}

void TWorkForm::FormShow() {
    // With no input parcel, the database id is empty.
    AimModuleAccessor(
        dba, Connection,
        InParcel ? InParcel->GetStringGoods(QStringLiteral("DatabaseId")) : QString());
    ShowMeeting();
}

void TWorkForm::ShowMeeting() {
    // Newest first by Id. The old list is replaced and freed, so no TMeeting pointer taken from it
    // may be kept across this call.
    Meetings = TMeetingList::Load(dba, QString(), QStringLiteral("Id desc"));
    lv1->setUpdatesEnabled(false);
    lv1->setRowCount(0);
    // Rows are appended in list order, so lv1 row n is item n of Meetings. Modify, delete and
    // close/open all rely on this. With no list, lv1 stays empty.
    if (Meetings)
        for (const TMeeting* m : Meetings->Items()) AppendRow(lv1, rowTexts(*m));
    lv1->setUpdatesEnabled(true);
}

void TWorkForm::btn1Click() {
    // A parentless dialog, destroyed when dlg leaves scope. It gets the current list for the
    // duplicate-title test.
    auto dlg = std::make_unique<Tfrm_EdtMeeting>();
    dlg->List = Meetings.get();
    dlg->IsNew = 1;
    dlg->exec();
    // Cancel, or closing the window, leaves Saved false and changes nothing.
    if (!dlg->Saved)
        return;
    auto m = std::make_unique<TMeeting>();
    m->SetTitle(dlg->Title);
    m->SetBeginTime(dlg->BeginTime);
    m->SetEndTime(dlg->EndTime);
    m->SetRemark(dlg->Remark);
    // Only the columns set above are sent. On failure nothing is listed and the entries are
    // dropped.
    if (!m->Insert(dba)) {
        dlg.reset();
        info(this,
             QStringLiteral("对不起，将会议记录写入数据库时发生异常，未能正确写入，请稍后重试！"),
             QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    // The reload replaces the list, so the new meeting shows with the key the database gave it.
    if (Meetings)
        Meetings->Add(std::move(m));
    ShowMeeting();
}

void TWorkForm::btn2Click() {
    // The row test covers an empty selection; a null m covers a row with no list item.
    const int row = SelectedRow(lv1);
    TMeeting* m = Meetings ? Meetings->Get(row) : nullptr;
    if (row < 0 || !m) {
        info(this, QStringLiteral("对不起，请先选中需要修改的记录！"), QStringLiteral("操作提示"),
             MsgIcon::Error);
        return;
    }
    auto dlg = std::make_unique<Tfrm_EdtMeeting>();
    dlg->List = Meetings.get();
    dlg->IsNew = 0;
    // IsNew 0 makes the dialog copy these into its controls and remember the title as OrigTitle.
    dlg->Title = m->Title;
    dlg->BeginTime = m->BeginTime;
    dlg->EndTime = m->EndTime;
    dlg->Remark = m->Remark;
    dlg->exec();
    if (!dlg->Saved)
        return;
    m->SetTitle(dlg->Title);
    m->SetBeginTime(dlg->BeginTime);
    m->SetEndTime(dlg->EndTime);
    m->SetRemark(dlg->Remark);
    // Sends every column m holds a value for, the closed flag included.
    if (m->Update(dba, QStringLiteral("Id=") + QString::number(m->ID) + QLatin1Char(' '))) {
        ShowMeeting();  // frees m
        return;
    }
    // On failure, m keeps the dialog's values while lv1 still shows the old row, until the next
    // reload.
    dlg.reset();
    info(this,
         QStringLiteral("对不起，将会议记录更新到数据库时发生异常，未能正确写入，请稍后重试！"),
         QStringLiteral("错误"), MsgIcon::Error);
}

void TWorkForm::btn3Click() {
    int row = SelectedRow(lv1);
    if (row < 0 || !Meetings || !Meetings->Get(row)) {
        info(this, QStringLiteral("对不起，请先选中需要删除的记录！"), QStringLiteral("操作提示"),
             MsgIcon::Error);
        return;
    }
    if (MessageBox::show(this, QStringLiteral("确定删除该会议信息吗？"), QStringLiteral("提示"),
                         MsgIcon::Question, MsgButtons::OKCancel) != MsgButton::OK)
        return;
    // The row and the meeting are read again after the confirmation box, so the delete uses the
    // selection as it is when OK is pressed.
    row = SelectedRow(lv1);
    const TMeeting* m = Meetings ? Meetings->Get(row) : nullptr;
    if (!m)
        return;
    // The list item and the table row are removed at the same index, which keeps row n and item n
    // in step without a reload.
    if (TMeeting::Delete(dba, QStringLiteral("id=") + QString::number(m->ID) + QLatin1Char(' '))) {
        // The meeting's attendee rows stay; lv2 and SelectedMeetingId keep what they hold.
        Meetings->Delete(row);
        lv1->removeRow(row);
        return;
    }
    info(this, QStringLiteral("对不起，从数据库删除失败，本次操作无效！"),
         QStringLiteral("错误信息"), MsgIcon::Error);
}

void TWorkForm::lv1Click() {
    const int row = SelectedRow(lv1);
    if (row < 0)
        return;
    // The caption offers the opposite of the row's status: an open meeting offers "close".
    btnIsClose->setText(CellText(lv1, row, 5) == kOpen ? QStringLiteral("关闭")
                                                       : QStringLiteral("打开"));
    // The trimmed id becomes the meeting that the attendee delete and the QR export act on, until
    // another meeting row is clicked.
    SelectedMeetingId = TrimText(CellText(lv1, row, 0));
    ShowCHRy(SelectedMeetingId);
}

// Decided by the row's status cell, not by the button's caption, which only the next click in
// lv1 changes.
void TWorkForm::btnIsCloseClick() {
    const int row = SelectedRow(lv1);
    if (row < 0) {
        info(this, QStringLiteral("对不起，请先选中需要操作的记录！"), QStringLiteral("操作提示"),
             MsgIcon::Error);
        return;
    }
    const bool closing = CellText(lv1, row, 5) == kOpen;
    const QString id = CellText(lv1, row, 0);
    const QString question =
        closing ? QStringLiteral("您确定关闭此会议吗？") : QStringLiteral("您确定打开此会议吗？");
    if (MessageBox::show(this, question, QStringLiteral("提示"), MsgIcon::Question,
                         MsgButtons::OKCancel) != MsgButton::OK)
        return;
    // The untrimmed cell text goes into the statement, but it is sent only after isKey accepts it
    // below.
    const QString sql =
        QStringLiteral("update Meeting set IsClose=%1 where Id=").arg(closing ? 1 : 0) + id +
        QLatin1Char(' ');
    // A meeting removed meanwhile (at another desk) is neither opened nor closed.
    int changed = 0;
    // changed receives the affected row count. The command is reached only when isKey passes.
    if (!isKey(id) || !dba->ExecuteCommand(sql, &changed) || changed == 0) {
        info(this,
             closing ? QStringLiteral("对不起，关闭会议失败，请稍后再试！")
                     : QStringLiteral("对不起，打开会议失败，请稍后再试！"),
             QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    if (QTableWidgetItem* status = lv1->item(row, 5))
        status->setText(closing ? kClosed : kOpen);
    // Keep the listed meeting in step with its status cell: a later modify sends its closed flag.
    if (TMeeting* m = Meetings ? Meetings->Get(row) : nullptr) {
        m->IsClose = closing;
        m->HasIsClose = true;
    }
    info(this, closing ? QStringLiteral("关闭会议成功！") : QStringLiteral("打开会议成功！"),
         QStringLiteral("提示"), MsgIcon::Information);
}

void TWorkForm::ShowCHRy(const QString& id) {
    // Attendees of the meeting, joined to their employee and department rows and ordered by card
    // number. Only three of the five selected columns are shown.
    const QString sql =
        QStringLiteral(
            "SELECT CHRY.CardId,CHRY.ISCH,NAME,DEPNAME,Company FROM (CHRY INNER JOIN EMPLOYEE ON "
            "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=") +
        id +
        QStringLiteral(
            ") INNER JOIN DEPARTMENT ON EMPLOYEE.DEPID=DEPARTMENT.ID order by Chry.CardId");
    QList<QStringList> rows;
    // An id that isKey rejects, such as the empty id before any meeting is clicked, takes the same
    // error path as a failed read.
    bool ok = isKey(id) && dba->ReadDataset(sql, Cds);
    if (ok) {
        // Field lookups and reads can throw EQBException. Rows are collected first, so lv2 is
        // cleared only after the whole read has succeeded.
        try {
            const TField* card = Cds->FieldByName(QStringLiteral("CardId"));
            const TField* name = Cds->FieldByName(QStringLiteral("Name"));
            const TField* company = Cds->FieldByName(QStringLiteral("company"));
            for (Cds->First(); !Cds->Eof(); Cds->Next())
                rows << QStringList{card->AsString(), name->AsString(), company->AsString()};
        } catch (const EQBException&) {
            ok = false;
        }
        // Closed after both the successful read and a caught exception.
        Cds->Close();
    }
    if (!ok) {
        info(this, QStringLiteral("对不起，从数据库读取参会学员信息失败，请稍后再试！"),
             QStringLiteral("错误信息"), MsgIcon::Error);
        return;
    }
    lv2->setUpdatesEnabled(false);
    lv2->setRowCount(0);
    for (const QStringList& texts : rows) {
        const int r = AppendRow(lv2, texts);
        QTableWidgetItem* caption = lv2->item(r, 0);
        // The number cell gets an unticked check box for the batch delete and becomes editable, on
        // top of the flags AppendRow gave it.
        caption->setFlags(caption->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        caption->setCheckState(Qt::Unchecked);
    }
    lv2->setUpdatesEnabled(true);
}

bool TWorkForm::openModal(const QString& name, const std::function<void(TQBParcel*)>& fill) {
    // True only when the module opened and its out parcel reports modalresult as true.
    try {
        return ModuleOpener::OpenModal(*module, name, Connection, this, fill) &&
               module->OutParcel()->GetBooleanGoods(QStringLiteral("modalresult"));
    } catch (const EQBException& e) {
        // The opened module let an exception pass (it is unloaded already): report it as the
        // application reports any error.
        ApplicationShowException(e);
        return false;
    }
}

void TWorkForm::btn4Click() {
    const int row = SelectedRow(lv1);
    if (row < 0) {
        info(this, QStringLiteral("对不起，请先选中需要参加的会议记录！"),
             QStringLiteral("错误信息"), MsgIcon::Error);
        return;
    }
    // The highlighted row, which need not be the meeting last clicked.
    const QString id = CellText(lv1, row, 0);
    const QString databaseId =
        InParcel ? InParcel->GetStringGoods(QStringLiteral("DatabaseId")) : QString();
    // The fill is called during openModal, so capturing the locals by reference holds.
    const bool changed = openModal(QStringLiteral("Invite"), [&](TQBParcel* in) {
        in->PutStringGoods(QStringLiteral("DatabaseId"), databaseId);
        in->PutStringGoods(QStringLiteral("MeetingId"), id);
    });
    // Only a true modal result reloads lv2. It shows the meeting just invited to, which may differ
    // from SelectedMeetingId.
    if (changed)
        ShowCHRy(id);
}

void TWorkForm::btn5Click() {
    // No meeting clicked yet (lv2 may show the meeting Invite was opened for): there is no
    // meeting to delete from, so nothing is sent and nothing read.
    if (!isKey(SelectedMeetingId)) {
        info(this, QStringLiteral("对不起，请先在会议信息中单击选中需要删除参会学员的会议！"),
             QStringLiteral("操作提示"), MsgIcon::Error);
        return;
    }
    // One statement per ticked row. The card number goes through QuotedStr, and the meeting id has
    // passed isKey above.
    QStringList statements;
    for (int r = 0; r < lv2->rowCount(); ++r) {
        const QTableWidgetItem* caption = lv2->item(r, 0);
        if (!caption || caption->checkState() != Qt::Checked)
            continue;
        // The caption as it stands, edited in place or not.
        statements << QStringLiteral("delete from CHRY where CardId=") +
                          QuotedStr(caption->text()) + QStringLiteral(" and MeetingId=") +
                          SelectedMeetingId;
    }
    if (statements.isEmpty()) {
        info(this, QStringLiteral("对不起，请先勾选需要删除的参会学员！"),
             QStringLiteral("操作提示"), MsgIcon::Error);
        return;
    }
    // All statements go as one batch. Whether it succeeds or fails, lv2 is reloaded, which also
    // clears the ticks.
    if (dba->ExecuteBatchSql(statements))
        info(this, QStringLiteral("删除成功！"), QStringLiteral("提示"), MsgIcon::Information);
    else
        info(this, QStringLiteral("删除失败，请稍后再试！"), QStringLiteral("提示"),
             MsgIcon::Error);
    ShowCHRy(SelectedMeetingId);
}

void TWorkForm::btn6Click() {
    try {
        exportQrImages();
    } catch (const EQBException& e) {
        ApplicationShowException(e);
    }
}

void TWorkForm::exportQrImages() {
    // Selects every attendee of the meeting with their stored image. Rows with no image are
    // skipped below.
    const QString sql = QStringLiteral(
                            "select Employee.CardId,WXImg from Employee inner join Chry on "
                            "Chry.CardId=Employee.CardId and "
                            "MeetingId=") +
                        SelectedMeetingId + QStringLiteral(" order by Employee.CardId");
    if (!isKey(SelectedMeetingId) || !dba->ReadDataset(sql, Cds)) {
        info(this,
             QStringLiteral("从服务器读取学员二维码失败，请检查应用服务器是否正常，稍后再试！"),
             QStringLiteral("提示"), MsgIcon::Error);
        return;
    }
    // Closed on every way out, a failed write included.
    struct CloseCds {
        TClientDataSet* ds;
        ~CloseCds() { ds->Close(); }
    } closeCds{Cds};
    const QString folder = QrExportFolder();
    // The form shown to the operator: absolute, cleaned and with native separators, so a relative
    // "qr/../out" shows as the full path ending in out.
    const QString shownFolder =
        QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    // The result is ignored because folderFailure reports the outcome just after.
    QDir().mkpath(folder);
    // The folder is checked before the first file, so the operator learns what is wrong with it.
    const QString folderFault = folderFailure(folder);
    if (!folderFault.isEmpty()) {
        info(this,
             QStringLiteral("导出学员二维码失败：无法写入文件夹“%1”，%2！请检查后再试。")
                 .arg(shownFolder, folderFault),
             QStringLiteral("错误信息"), MsgIcon::Error);
        return;
    }
    const TField* card = Cds->FieldByName(QStringLiteral("CardId"));
    const TField* image = Cds->FieldByName(QStringLiteral("WXImg"));
    int written = 0;
    for (Cds->First(); !Cds->Eof(); Cds->Next()) {
        if (image->IsNull())
            continue;
        // The trimmed number names the file: " 1001 " gives 1001.jpg. Numbers that
        // QrFileNameAllowed rejects are skipped without a message.
        const QString number = TrimText(card->AsString());
        if (!QrFileNameAllowed(number))
            continue;
        const QString name = number + QStringLiteral(".jpg");
        // Replaced, never written through: a link planted under the name is replaced itself.
        QString why;
        // why receives the reason that is shown in the box.
        if (!ReplaceFile(QDir(folder).filePath(name), image->AsBytes(), &why)) {
            // The export stops here; the files written before stay.
            info(this,
                 QStringLiteral("导出学员二维码失败：无法在文件夹“%1”中写入文件“%2”，%3！"
                                "已导出%4个文件。")
                     .arg(shownFolder, name, why, QString::number(written)),
                 QStringLiteral("错误信息"), MsgIcon::Error);
            return;
        }
        // Counts only files actually written, for both closing boxes.
        ++written;
    }
    Cds->Close();
    // Zero covers several cases alike: no attendees, no images at all, or only rejected numbers.
    if (written == 0) {
        info(this, QStringLiteral("没有可导出的学员二维码，未写入任何文件！"),
             QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    // The box names the folder the files went to.
    info(this, QStringLiteral("导出学员二维码成功！在%1文件夹里面。").arg(shownFolder),
         QStringLiteral("提示"), MsgIcon::Information);
}

void TWorkForm::btn7Click() {
    // The result is ignored; nothing on this form is reloaded after QrPull closes.
    openModal(QStringLiteral("QrPull"), [](TQBParcel*) {});
}

}  // namespace Meeting
