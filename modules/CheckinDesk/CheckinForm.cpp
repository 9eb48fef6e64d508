#include "CheckinForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "CheckinChangeLog.h"
#include "CheckinText.h"
#include "Gbk.h"
#include "HeapText.h"
#include "ModuleAccessor.h"
#include "ModuleOpener.h"
#include "QBException.h"
#include "TApplication.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace Checkin {

namespace {

QLabel* newLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* newButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A radio group: a titled box with its items in columns, numbered from 0 in a button group.
QGroupBox* newRadioGroup(QWidget* parent, const char* name, const QString& title,
                         const QStringList& items, int chosen, QButtonGroup** group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(0);
    *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items.at(i), box);
        item->setChecked(i == chosen);
        // Never narrower than its caption and indicator need.
        item->setMinimumWidth(item->sizeHint().width());
        (*group)->addButton(item, i);
        grid->addWidget(item, 0, i);
    }
    return box;
}

QFont sizedFont(const QFont& base, int pixels, bool bold) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

TCheckinForm::CdsCloser::~CdsCloser() {
    cds->Close();
}

TCheckinForm::CardBoxReset::~CardBoxReset() {
    box->clear();
    box->setFocus();
}

TCheckinForm::TCheckinForm(const TListLayout& layout, bool withUndo) : layout_(layout) {
    Cds = new TClientDataSet;
    dba = NewModuleAccessor(this);
    module = new TQBClientModule(this);
    module->InActiveForm = false;
    buildForm(withUndo);
}

TCheckinForm::~TCheckinForm() {
    delete Cds;
}

void TCheckinForm::buildForm(bool withUndo) {
    setWindowTitle(QStringLiteral("人员签到"));
    QFont formFont = HeapFont(QStringLiteral("宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);
    resize(800, 526);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    pnl1 = newLabel(this, "pnl1", QStringLiteral("活动主题："));
    pnl1->setFixedHeight(49);
    pnl1->setFont(sizedFont(formFont, 27, true));
    pnl1->setAlignment(Qt::AlignCenter);
    pnl1->setAutoFillBackground(true);
    QPalette banner = pnl1->palette();
    banner.setColor(QPalette::Window, Qt::white);
    banner.setColor(QPalette::WindowText, Qt::red);
    pnl1->setPalette(banner);
    page->addWidget(pnl1);

    pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedHeight(104);
    page->addWidget(pnl2);

    lbl4 = newLabel(pnl2, "lbl4", QStringLiteral("选择会议"));
    cbbMeeting = new QComboBox(pnl2);
    cbbMeeting->setObjectName(QStringLiteral("cbbMeeting"));
    cbbMeeting->setFixedWidth(145);
    lbl5 = newLabel(pnl2, "lbl5", QStringLiteral("读卡"));
    edtCardNo = new QLineEdit(pnl2);
    edtCardNo->setObjectName(QStringLiteral("edtCardNo"));
    edtCardNo->setFixedWidth(121);
    edtCardNo->setMaxLength(std::numeric_limits<int>::max());  // the card box has no limit
    edtCardNo->installEventFilter(this);
    lblStation = newLabel(pnl2, "lblStation", QString());
    QPalette red = lblStation->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblStation->setPalette(red);
    // As wide as its longest text, on one line.
    lblStation->setMinimumWidth(
        lblStation->fontMetrics().horizontalAdvance(QStringLiteral("已经签到，不要重复签到！")) +
        4);

    btn1 = newButton(pnl2, "btn1", QStringLiteral("开始签到"));
    btn2 = newButton(pnl2, "btn2", QStringLiteral("结束签到"));
    btn2->setEnabled(false);
    btn3 = newButton(pnl2, "btn3", QStringLiteral("录入人员"));
    btn4 = withUndo ? newButton(pnl2, "btn4", QStringLiteral("撤销签到")) : nullptr;

    lbl1 = newLabel(pnl2, "lbl1", QStringLiteral("参会总人数："));
    lbl2 = newLabel(pnl2, "lbl2", QStringLiteral("已签到："));
    lbl3 = newLabel(pnl2, "lbl3", QStringLiteral("未签到："));
    lblTotal = newLabel(pnl2, "lblTotal", QStringLiteral("0"));
    lblIsSign = newLabel(pnl2, "lblIsSign", QStringLiteral("0"));
    lblNoSign = newLabel(pnl2, "lblNoSign", QStringLiteral("0"));
    for (QLabel* count : {lblTotal, lblIsSign, lblNoSign}) {
        count->setFont(sizedFont(formFont, 35, true));
        count->setPalette(red);
        // Room for five digits, so a growing count neither cuts nor pushes its neighbours.
        count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 4);
    }

    rg1 = newRadioGroup(pnl2, "rg1", QStringLiteral("显示样式"),
                        {QStringLiteral("详细信息"), QStringLiteral("列表样式"),
                         QStringLiteral("大图标"), QStringLiteral("小图标")},
                        2, &styles_);
    rg2 = newRadioGroup(
        pnl2, "rg2", QStringLiteral("显示内容"),
        {QStringLiteral("显示全部"), QStringLiteral("只显示签到"), QStringLiteral("只显示未签到")},
        0, &filters_);

    auto* grid = new QGridLayout(pnl2);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    // The card box and the status line on the first row, the counts on the second: with
    // five-digit counts in 35 px the counts alone take most of the form's 800 pixels, and the
    // status line must never wrap or be cut.
    auto* entry = new QHBoxLayout;
    entry->addWidget(lbl4);
    entry->addWidget(cbbMeeting);
    entry->addSpacing(12);
    entry->addWidget(lbl5);
    entry->addWidget(edtCardNo);
    entry->addSpacing(12);
    entry->addWidget(lblStation, 1);
    grid->addLayout(entry, 0, 0);
    // The counts on the second row, the buttons on the third and both radio groups on the
    // fourth: sharing a row leaves the radio captions too little of 800 pixels.
    auto* counts = new QHBoxLayout;
    // A gap after each count, so a five-digit number does not run into the next caption.
    for (QLabel* label : {lbl1, lblTotal, lbl2, lblIsSign, lbl3, lblNoSign}) {
        counts->addWidget(label);
        if (label == lblTotal || label == lblIsSign)
            counts->addSpacing(16);
    }
    counts->addStretch(1);
    grid->addLayout(counts, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (QPushButton* button : {btn1, btn2, btn3, btn4})
        if (button) {
            // As wide as the caption needs, not the style's usual 80 pixels.
            button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
            buttons->addWidget(button);
        }
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0);
    auto* choices = new QHBoxLayout;
    choices->addWidget(rg1);
    choices->addWidget(rg2);
    choices->addStretch(1);
    grid->addLayout(choices, 3, 0);
    grid->setColumnStretch(0, 1);
    pnl2->setFixedHeight(std::max(104, grid->sizeHint().height()));

    lv1 = new TListView(layout_.columns, layout_.widths, this);
    lv1->setObjectName(QStringLiteral("lv1"));
    page->addWidget(lv1, 1);

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(btn1); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(btn2); });
    connect(btn3, &QPushButton::clicked, this, [this] { btn3Click(btn3); });
    connect(styles_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rg1Click(rg1);
    });
    connect(filters_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rg2Click(rg2);
    });
}

void TCheckinForm::FormShow() {
    AimModuleAccessor(
        dba, Connection,
        InParcel ? InParcel->GetStringGoods(QStringLiteral("DatabaseId")) : QString());
    FillCbbMeeting();
}

void TCheckinForm::FillCbbMeeting() {
    CdsCloser closer{Cds};
    if (!Read(MeetingListSql())) {
        Hint(QStringLiteral("读取会议资料失败，请稍候再试！"));
        return;
    }
    cbbMeeting->clear();
    const TField* id = Cds->FieldByName(QStringLiteral("ID"));
    const TField* title = Cds->FieldByName(QStringLiteral("Title"));
    for (Cds->First(); !Cds->Eof(); Cds->Next())
        cbbMeeting->addItem(title->AsString(), id->AsInteger());
    if (cbbMeeting->count() > 0)
        cbbMeeting->setCurrentIndex(0);
}

void TCheckinForm::btn1Click(QObject*) {
    if (cbbMeeting->currentIndex() < 0)
        return;
    pnl1->setText(QStringLiteral("会议主题：") + cbbMeeting->currentText());
    CurrentMeetingId = cbbMeeting->currentData().toInt();
    SetGlobalString(&TGlobalVar::MeetingId, QString::number(CurrentMeetingId));
    CountSign();
    btn1->setEnabled(false);
    btn2->setEnabled(true);
    edtCardNo->setFocus();
    ShowIsSign();
}

void TCheckinForm::CountSign() {
    CdsCloser closer{Cds};
    if (!Read(CountsSql(CurrentMeetingId)) || Cds->IsEmpty()) {
        Hint(QStringLiteral("读取参会人员数据失败，请稍候再试！"));
        return;
    }
    Cds->First();
    const qint64 total = Cds->FieldByName(QStringLiteral("Total"))->AsLargeInt();
    const qint64 checkedIn = Cds->FieldByName(QStringLiteral("CheckedIn"))->AsLargeInt();
    lblTotal->setText(QString::number(total));
    lblIsSign->setText(QString::number(checkedIn));
    lblNoSign->setText(QString::number(total - checkedIn));
}

void TCheckinForm::ShowIsSign() {
    // The log's newest entry is read before the list: a change between the two reads is read
    // again after the next check-in, never missed.
    const qint64 before = timings_.databaseNs;
    const qint64 seen = changeLogTop();
    // The list's rows stay in the answer until the list is refilled, so the read goes into a
    // dataset of the list's own; Cds stays closed between operations.
    auto rows = std::make_unique<TClientDataSet>();
    const bool read = ReadInto(ListSql(ListFilter(ChosenFilter())), rows.get());
    timings_.listReadNs += timings_.databaseNs - before;
    if (!read) {
        rows_.reset();
        Hint(QStringLiteral("读取签到顾客数据失败，请稍候再试！"));
        return;
    }
    QElapsedTimer refill;
    refill.start();
    rows_ = std::make_shared<TListRows>(
        std::move(rows), TRowFields{layout_.nameField, layout_.subItemFields}, ListOrder());
    ++timings_.wholeReads;
    rowsSeen_ = seen;
    timings_.refillNs += refill.nsecsElapsed();
    showRows();
}

int TCheckinForm::MostChangedRows(int listRows) {
    // A whole read costs about kWholeRow per row of the list, a changed row merged about
    // kMergedRow (its log entries, its read by key, its place found in the list), and both pay
    // a few round trips: merge while that is the cheaper.
    constexpr qint64 kWholeRow = 1, kMergedRow = 5, kFewest = 200;
    return int(std::max<qint64>(kFewest, qint64(listRows) * kWholeRow / kMergedRow));
}

TChangeReadPieces TCheckinForm::ChangeReadPieces(int listRows) const {
    TChangeReadPieces pieces;
    pieces.mostChangedRows = MostChangedRows(listRows);
    return pieces;
}

bool TCheckinForm::refreshChanged() {
    // The rows were read for the filter and the meeting shown now: choosing either, and a
    // failed read, make a whole read.
    if (!rows_ || rowsSeen_ <= 0)
        return false;
    const qint64 before = timings_.databaseNs;
    const auto listRead = qScopeGuard([&] { timings_.listReadNs += timings_.databaseNs - before; });
    const TChangeReadPieces pieces = ChangeReadPieces(rows_->Count());
    const int logPiece = std::max(1, pieces.logEntries);
    const int rowPiece = std::max(1, pieces.rows);
    TChangeReader changes(rowsSeen_, CurrentMeetingId, pieces.mostChangedRows);
    for (bool more = true; more;) {
        TClientDataSet log;
        if (!ReadInto(changes.NextSql(logPiece), &log))
            return false;
        more = changes.Add(log, logPiece);
        if (changes.ReadAll())
            return false;
    }
    const QList<qint64>& ids = changes.ChryIds();
    if (!ids.isEmpty()) {
        // Past a few rows the view is told once, not row by row: a table moves a header
        // section for every row that comes or goes.
        constexpr int kRowByRow = 100;
        TRowEdits& edits = lv1->BeginEdits(ids.size() > kRowByRow);
        const auto told = qScopeGuard([&] { lv1->EndEdits(); });
        // The changed rows a piece at a time, each merged before the next is read.
        for (qsizetype from = 0; from < ids.size(); from += rowPiece) {
            const QList<qint64> piece = ids.mid(from, rowPiece);
            TClientDataSet changed;
            if (!ReadInto(ListSql(ListFilter(ChosenFilter()) + OnlyRowsFilter(piece)), &changed))
                return false;
            QElapsedTimer refill;
            refill.start();
            const bool merged = rows_->Merge(piece, changed, edits);
            timings_.refillNs += refill.nsecsElapsed();
            if (!merged)
                return false;
        }
        timings_.mergedRows += int(ids.size());
    }
    ++timings_.changeReads;
    rowsSeen_ = changes.Newest();
    // As after a whole read: the list shows its top, where the newest check-in stands, with
    // nothing selected.
    QElapsedTimer refill;
    refill.start();
    lv1->ShowTop();
    timings_.refillNs += refill.nsecsElapsed();
    return true;
}

qint64 TCheckinForm::changeLogTop() {
    TClientDataSet top;
    if (!ReadInto(ChangeLogTopSql(), &top) || top.IsEmpty())
        return 0;
    top.First();
    return top.Fields(0)->AsLargeInt();
}

void TCheckinForm::showRows() {
    // Shown anew: the view starts at the top with nothing selected.
    QElapsedTimer refill;
    refill.start();
    lv1->Fill(ChosenStyle(), rows_);
    timings_.refillNs += refill.nsecsElapsed();
}

TSignResult TCheckinForm::SignNumber(const QString& number) {
    int rows = 0;
    if (!Execute(SignSql(number, CurrentMeetingId), &rows))
        return TSignResult::Failed;
    return rows > 0 ? TSignResult::Stored : TSignResult::NoRow;
}

bool TCheckinForm::Sign(const QString& number) {
    return SignNumber(number) == TSignResult::Stored;
}

bool TCheckinForm::IsSign(const QString& number) {
    CdsCloser closer{Cds};
    return Read(RepeatSql(number, CurrentMeetingId)) && Cds->RecordCount() > 0;
}

void TCheckinForm::rg1Click(QObject*) {
    ShowIsSign();
}

QString TCheckinForm::FillString(const QString& text, int width, QChar fill) const {
    return ::FillString(text, width, fill);
}

void TCheckinForm::rg2Click(QObject*) {
    ShowIsSign();
}

void TCheckinForm::edt1KeyPress(QObject*, QChar& key) {
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    if (!digit && key != QChar(8))
        key = QChar(0);
}

void TCheckinForm::btn2Click(QObject*) {
    btn1->setEnabled(true);
    btn2->setEnabled(false);
}

void TCheckinForm::DirectSign(const QString& number) {
    if (Sign(number))
        MessageBox::show(this, QStringLiteral("签到完成！"), QStringLiteral("提示"), MsgIcon::None);
    Refresh();
}

void TCheckinForm::SnapCheck(const QString& number) {
    const bool done = OpenModal(
        QStringLiteral("SnapCheck"),
        [&](TQBParcel* goods) {
            goods->PutStringGoods(QStringLiteral("DatabaseId"), GlobalString(&TGlobalVar::DataId));
            goods->PutStringGoods(QStringLiteral("CardNo"), number);
        },
        QStringLiteral("execute"));
    if (!done)
        return;
    Refresh();
    Hint(QStringLiteral("签到完成！"), MsgIcon::Warning);
}

void TCheckinForm::btn3Click(QObject*) {
    const bool done = OpenModal(
        QStringLiteral("Intake"),
        [](TQBParcel* goods) {
            goods->PutStringGoods(QStringLiteral("DatabaseId"), GlobalString(&TGlobalVar::DataId));
            goods->PutIntegerGoods(QStringLiteral("mode"), 3);  // imEnrol
        },
        QStringLiteral("execute"));
    if (done)
        Refresh();
}

bool TCheckinForm::Read(const QString& sql) {
    return ReadInto(sql, Cds);
}

bool TCheckinForm::ReadInto(const QString& sql, TClientDataSet* dataset) {
    QElapsedTimer timer;
    timer.start();
    const bool ok = dba->ReadDataset(sql, dataset);
    timings_.databaseNs += timer.nsecsElapsed();
    ++timings_.roundTrips;
    return ok;
}

bool TCheckinForm::Execute(const QString& sql, int* rowsAffected) {
    QElapsedTimer timer;
    timer.start();
    const bool ok = dba->ExecuteCommand(sql, rowsAffected);
    timings_.databaseNs += timer.nsecsElapsed();
    ++timings_.roundTrips;
    return ok;
}

bool TCheckinForm::OpenModal(const QString& name, const std::function<void(TQBParcel*)>& put,
                             const QString& answer) {
    return ModuleOpener::OpenModal(*module, name, Connection, this, put) &&
           module->OutParcel()->GetBooleanGoods(answer);
}

void TCheckinForm::Hint(const QString& text, MsgIcon icon) {
    MessageBox::show(this, text, QStringLiteral("提示"), icon, MsgButtons::OK);
}

void TCheckinForm::Refresh() {
    if (!refreshChanged())
        ShowIsSign();
    CountSign();
}

ViewStyle TCheckinForm::ChosenStyle() const {
    return ViewStyle(std::max(0, styles_->checkedId()));
}

int TCheckinForm::ChosenFilter() const {
    return std::max(0, filters_->checkedId());
}

bool TCheckinForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edtCardNo || event->type() != QEvent::KeyPress)
        return TWorkFormBase::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    QChar key;
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (!press->text().isEmpty())
        key = press->text().at(0);
    else
        return TWorkFormBase::eventFilter(watched, event);
    const QChar pressed = key;
    // What the rule raises is reported like any error of an event handler; the rule has
    // already put the card box right.
    try {
        edtCardNoKeyPress(edtCardNo, key);
    } catch (const EQBException& error) {
        ApplicationShowException(error);
    } catch (const std::exception& error) {
        ApplicationShowException(error);
    } catch (...) {
        ApplicationShowException(QStringLiteral("未知异常"));
    }
    return pressed == QChar(13) || key.isNull();
}

}  // namespace Checkin
