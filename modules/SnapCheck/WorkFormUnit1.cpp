/*
 * Builds and runs the photo-and-signature check-in window. FormShow points the accessor at the
 * database, loads the blank pad picture and reads the attendee by card number; an attendee already
 * checked in gets the stored signed pad, anyone else gets the live camera. The operator takes a
 * photo, which lands on the pad, then signs with the mouse over img1 and img2, whose events this
 * form filters into strokes on the layer above them. Confirming checks membership, grabs the pad
 * area as a JPEG and updates the CHRY row. Cds is reused by every query and closed after each.
 */
#include "WorkFormUnit1.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "DesignPlacement.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "ModuleOpener.h"
#include "QBException.h"
#include "SignStrokes.h"
#include "SnapCamera.h"
#include "TApplication.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"

namespace SnapCheck {

namespace {

// The design size; FormShow never makes the form smaller than this, and the coordinates in the
// constructor are laid out in it.
constexpr int kDesignWidth = 907;
constexpr int kDesignHeight = 576;
constexpr int kRightWidth = 237;
// The grabbed pad is scaled to this size before it is stored.
constexpr QSize kPadSize(640, 480);
// Offset of the photo inside the pad; with the pad at (30, 40) the photo lands at (270, 112), the
// constructor's first placement.
constexpr QPoint kPhotoOnPad(240, 72);
constexpr QSize kPhotoSize(400, 300);
constexpr int kPadTop = 40;
constexpr int kJpegQuality = 90;
constexpr int kMaxPenWidth = 100;

// Also serves as state: FormShow and BitBtn1Click compare lbl3's text with it to tell whether the
// attendee is already checked in.
const QString kCheckedIn = QStringLiteral("已签到");
const QString kUpdateFailed = QStringLiteral("更新签到信息失败，请稍后再试！");

// Makes an SQL string literal by doubling embedded quotes: O'Neil becomes 'O''Neil'.
QString quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// Strips only characters at or below a space, control characters included; " 12\t" gives "12".
QString trimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) <= QLatin1Char(' ')) ++from;
    while (to > from && text.at(to - 1) <= QLatin1Char(' ')) --to;
    return text.mid(from, to - from);
}

// Drops milliseconds so the stored time matches the seconds the picker shows: 10:05:07.450 becomes
// 10:05:07.
QDateTime wholeSeconds(const QDateTime& t) {
    QDateTime r = t;
    r.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return r;
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w, const QString& text) {
    QPushButton* b = PlaceControl<QPushButton>(parent, name, x, y, w, 28);
    b->setText(text);
    // Not auto-default, so Enter in a line edit does not press one of these buttons.
    b->setAutoDefault(false);
    return b;
}

// The sixteen colours of a standard colour box, in its order, named for the operator.
void fillColourBox(QComboBox* box) {
    const struct {
        const char* name;
        QColor colour;
    } colours[] = {{"黑色", Qt::black},
                   {"栗色", QColor(128, 0, 0)},
                   {"绿色", QColor(0, 128, 0)},
                   {"橄榄色", QColor(128, 128, 0)},
                   {"藏青色", QColor(0, 0, 128)},
                   {"紫色", QColor(128, 0, 128)},
                   {"蓝绿色", QColor(0, 128, 128)},
                   {"灰色", QColor(128, 128, 128)},
                   {"银色", QColor(192, 192, 192)},
                   {"红色", QColor(255, 0, 0)},
                   {"酸橙色", QColor(0, 255, 0)},
                   {"黄色", QColor(255, 255, 0)},
                   {"蓝色", QColor(0, 0, 255)},
                   {"紫红色", QColor(255, 0, 255)},
                   {"浅绿色", QColor(0, 255, 255)},
                   {"白色", Qt::white}};
    for (const auto& c : colours) {
        QPixmap swatch(16, 12);
        swatch.fill(c.colour);
        box->addItem(QIcon(swatch), QString::fromUtf8(c.name), c.colour);
    }
    // Starts on red, found by the QColor stored as each item's data.
    box->setCurrentIndex(box->findData(QColor(Qt::red)));
}

// Quality 90; the result is empty when encoding fails.
QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", kJpegQuality);
    return bytes;
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("拍照签字签到窗体"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(kDesignWidth, kDesignHeight);

    lbl8 = PlaceControl<QLabel>(this, "lbl8", 30, 6, 620, 30);
    lbl8->setText(QStringLiteral("步骤：1、拍照  2、签字  3、确认签到"));
    QFont steps = lbl8->font();
    steps.setPixelSize(24);
    steps.setBold(true);
    steps.setItalic(true);
    lbl8->setFont(steps);
    QPalette red = lbl8->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbl8->setPalette(red);

    // These literal positions are only initial; placePad at the end of the constructor recomputes
    // all of them from the form's width.
    img2 = PlaceControl<QLabel>(this, "img2", 30, kPadTop, kPadSize.width(), kPadSize.height());
    img2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // img1 shows the photo on the pad; pnl1 with the camera takes the same rectangle and covers it
    // while the preview runs.
    img1 = PlaceControl<QLabel>(this, "img1", 270, 112, kPhotoSize.width(), kPhotoSize.height());
    img1->setScaledContents(true);
    Strokes = new TSignStrokes(this);
    pnl1 = PlaceControl<QWidget>(this, "pnl1", 270, 112, kPhotoSize.width(), kPhotoSize.height());
    vdcp1 = new TSnapCamera(pnl1);
    vdcp1->setGeometry(pnl1->rect());
    // The capture file lies in the program folder, which every client started from there shares.
    vdcp1->SingleImageFile = ModuleOpener::ProgramFilePath(QStringLiteral("Capture.bmp"));
    // Presses and moves on either image become strokes through eventFilter; the strokes layer
    // above lets the mouse through to them.
    img1->installEventFilter(this);
    img2->installEventFilter(this);

    pnlRight = PlaceControl<QWidget>(this, "pnlRight", kDesignWidth - kRightWidth, 0, kRightWidth,
                                     kDesignHeight);
    grp1 = PlaceControl<QGroupBox>(pnlRight, "grp1", 8, 40, 221, 390);
    grp1->setTitle(QStringLiteral("签到信息"));
    auto row = [this](const char* labelName, const char* text, int y) {
        QLabel* label = PlaceLabel(grp1, labelName, 10, y + 4, QString::fromUtf8(text));
        return label;
    };
    lbl1 = row("lbl1", "签到序号", 28);
    edtNumber = PlaceControl<QLineEdit>(grp1, "edtNumber", 76, 28, 135, 24);
    // The sequence number row is hidden, though ShowInfo still fills edtNumber.
    lbl1->hide();
    edtNumber->hide();
    lbl2 = row("lbl2", "签到人", 60);
    edtName = PlaceControl<QLineEdit>(grp1, "edtName", 76, 60, 135, 24);
    lbl33 = row("lbl33", "手机号码", 92);
    edtMobile = PlaceControl<QLineEdit>(grp1, "edtMobile", 76, 92, 135, 24);
    lbl4 = row("lbl4", "卡编号", 124);
    edtCardNo = PlaceControl<QLineEdit>(grp1, "edtCardNo", 76, 124, 135, 24);
    lbl5 = row("lbl5", "签到时间", 156);
    // This time is what BitBtn1Click stores as QdTime.
    dtp1 = PlaceControl<QDateTimeEdit>(grp1, "dtp1", 68, 156, 141, 24);
    dtp1->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    dtp1->setButtonSymbols(QAbstractSpinBox::NoButtons);  // the whole time shows
    btn1 = button(grp1, "btn1", 10, 200, 96, QStringLiteral("拍 照"));
    btn2 = button(grp1, "btn2", 115, 200, 96, QStringLiteral("重 拍"));
    BitBtn1 = button(grp1, "BitBtn1", 10, 238, 96, QStringLiteral("确认签到"));
    btn4 = button(grp1, "btn4", 115, 238, 96, QStringLiteral("打印小票"));
    btn5 = button(grp1, "btn5", 10, 276, 201, QStringLiteral("退 出"));
    chk1 = PlaceControl<QCheckBox>(grp1, "chk1", 10, 316, 201, 22);
    chk1->setText(QStringLiteral("修改签名照片"));
    lbl3 = PlaceControl<QLabel>(grp1, "lbl3", 10, 344, 201, 40);
    lbl3->setWordWrap(true);
    QFont status = lbl3->font();
    status.setPixelSize(14);
    status.setBold(true);
    lbl3->setFont(status);
    lbl3->setPalette(red);

    grp2 = PlaceControl<QGroupBox>(pnlRight, "grp2", 8, 440, 221, 100);
    grp2->setTitle(QStringLiteral("签名笔设置"));
    lbl6 = PlaceLabel(grp2, "lbl6", 10, 32, QStringLiteral("笔画粗细"));
    edt1 = PlaceControl<QLineEdit>(grp2, "edt1", 76, 28, 135, 24);
    // The pen width is read and checked on every mouse move while signing, so a change takes
    // effect mid-stroke.
    edt1->setText(QStringLiteral("10"));
    lbl7 = PlaceLabel(grp2, "lbl7", 10, 66, QStringLiteral("笔画颜色"));
    cbb1 = PlaceControl<QComboBox>(grp2, "cbb1", 76, 62, 135, 24);
    fillColourBox(cbb1);

    // Cds is owned here and freed in the destructor; the widgets go with their parents.
    Cds = new TClientDataSet;
    dba = NewModuleAccessor(this);

    connect(btn1, &QPushButton::clicked, this, &TWorkForm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TWorkForm::btn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TWorkForm::BitBtn1Click);
    connect(btn5, &QPushButton::clicked, this, &TWorkForm::btn5Click);
    connect(chk1, &QCheckBox::clicked, this, &TWorkForm::chk1Click);
    placePad();
}

TWorkForm::~TWorkForm() {
    delete Cds;
}

QRect TWorkForm::PadRect() const {
    return img2->geometry();
}

void TWorkForm::placePad() {
    // Pad and photo keep their place beside the right panel.
    const int right = width() - kRightWidth;
    pnlRight->setGeometry(right, 0, kRightWidth, height());
    const QRect pad(QPoint(right - kPadSize.width(), kPadTop), kPadSize);
    img2->setGeometry(pad);
    const QRect photo(pad.topLeft() + kPhotoOnPad, kPhotoSize);
    img1->setGeometry(photo);
    pnl1->setGeometry(photo);
    Strokes->setGeometry(pad);
    // Bottom to top: pad picture, photo, strokes, camera panel; the live preview therefore covers
    // any strokes drawn over the photo.
    img2->lower();
    img1->raise();
    Strokes->raise();
    pnl1->raise();
}

void TWorkForm::resizeEvent(QResizeEvent* event) {
    TWorkFormBase::resizeEvent(event);
    placePad();
}

void TWorkForm::FormShow() {
    // The form fills the screen's work area, and is never smaller than its design.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setGeometry(QRect(area.topLeft(), QSize(qMax(area.width(), kDesignWidth),
                                                qMax(area.height(), kDesignHeight))));
    }
    // An empty database id is passed when there is no input parcel.
    AimModuleAccessor(
        dba, Connection,
        InParcel ? InParcel->GetAnsiStringGoods(QStringLiteral("DatabaseId")) : QString());
    const QString number =
        InParcel ? InParcel->GetAnsiStringGoods(QStringLiteral("CardNo")) : QString();
    lbl3->clear();
    // The blank pad must be in place before ShowInfo, which may replace it with the stored signed
    // pad.
    if (!loadBlankPad())
        throw EQBException(QStringLiteral("无法打开签名板图片 ") +
                               ModuleOpener::ProgramFilePath(QStringLiteral("001.jpg")),
                           QStringLiteral("EFOpenError"));
    ShowInfo(number);
    // The status that ShowInfo set decides: a checked-in attendee keeps the stored picture visible
    // without a camera.
    if (lbl3->text() == kCheckedIn)
        HideCamera();
    else
        StartCamera();
}

bool TWorkForm::loadBlankPad() {
    QImage pad;
    if (!pad.load(ModuleOpener::ProgramFilePath(QStringLiteral("001.jpg")), "JPEG"))
        return false;
    img2->setPixmap(QPixmap::fromImage(pad));
    return true;
}

qint64 TWorkForm::meetingId() const {
    bool ok = false;
    // An empty or non-numeric meeting id gives 0, so the queries then look for meeting 0.
    const qint64 id = GlobalString(&TGlobalVar::MeetingId).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

QDateTime TWorkForm::serverNow() {
    // The check-in time follows the database server's clock, as the card check-in's does.
    if (dba->ReadDataset(QStringLiteral("select convert(varchar(100),getdate(),120) as Now"),
                         Cds) &&
        Cds->RecordCount() > 0) {
        const QDateTime now =
            QDateTime::fromString(Cds->FieldByName(QStringLiteral("Now"))->AsString(),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        Cds->Close();
        if (now.isValid())
            return now;
    }
    // Reached on a failed read, an empty result or an unparsable value; the local clock is used
    // then, cut to whole seconds.
    Cds->Close();
    return wholeSeconds(QDateTime::currentDateTime());
}

void TWorkForm::ShowInfo(const QString& number) {
    // One row per card number in the current meeting, joining the attendee's details with its
    // check-in record.
    const QString sql = QStringLiteral(
                            "select Number,EmpName,Mobile,CHRY.EmpNo,QdTime,IsQd,QdPhoto from "
                            "Employee inner join CHRY "
                            "on Employee.EmpNo=CHRY.EmpNo where CHRY.EmpNo=") +
                        quoted(number) + QStringLiteral(" and CHRY.MeetingId=") +
                        QString::number(meetingId());
    if (!dba->ReadDataset(sql, Cds)) {
        MessageBox::show(this, QStringLiteral("读取参会人员信息失败，请稍后再试！"),
                         QStringLiteral("提示"), MsgIcon::Warning);
        // The picker still gets a time worth storing, not its empty value.
        dtp1->setDateTime(serverNow());
        return;
    }
    // An unknown card clears the three text boxes and falls through to the server time.
    const bool found = Cds->RecordCount() > 0;
    edtName->setText(found ? Cds->FieldByName(QStringLiteral("EmpName"))->AsString() : QString());
    edtMobile->setText(found ? Cds->FieldByName(QStringLiteral("Mobile"))->AsString() : QString());
    edtCardNo->setText(found ? Cds->FieldByName(QStringLiteral("EmpNo"))->AsString() : QString());
    // Only a checked-in row sets the status, the sequence number and the stored pad picture.
    if (found && Cds->FieldByName(QStringLiteral("IsQd"))->AsBoolean()) {
        edtNumber->setText(Cds->FieldByName(QStringLiteral("Number"))->AsString());
        const TField* stored = Cds->FieldByName(QStringLiteral("QdTime"));
        const QDateTime time = stored->IsNull() ? QDateTime() : stored->AsDateTime();
        lbl3->setText(kCheckedIn);
        QImage picture;
        const QByteArray bytes = Cds->FieldByName(QStringLiteral("QdPhoto"))->AsBytes();
        // A missing or unreadable stored photo leaves the blank pad showing.
        if (!bytes.isEmpty() && picture.loadFromData(bytes, "JPEG"))
            img2->setPixmap(QPixmap::fromImage(picture));
        Cds->Close();
        // A row checked in without a time starts from the server's clock, as a new check-in.
        dtp1->setDateTime(time.isValid() ? time : serverNow());
        return;
    }
    Cds->Close();
    dtp1->setDateTime(serverNow());
}

void TWorkForm::HideCamera() {
    pnl1->hide();
}

void TWorkForm::StartCamera() {
    // Shown before the driver is opened, so the panel covers the photo even when no camera
    // connects.
    pnl1->show();
    // vdcp1 is null once btn5Click has deleted it.
    if (!vdcp1)
        return;
    // Always the first video device of the machine.
    vdcp1->DriverIndex = 0;
    QString why;
    if (!vdcp1->OpenDriver(&why)) {
        MessageDlg(QStringLiteral("摄像头未连接！"), MsgIcon::Information, MsgButtons::OK);
        // Taking a photo is disabled when no camera could be connected.
        btn1->setEnabled(false);
        return;
    }
    vdcp1->SetVideoPreview(true);
}

void TWorkForm::btn1Click() {
    if (!vdcp1)
        return;
    // The frame this form wrote, not the file read back: another client started from the same
    // folder may have written Capture.bmp since.
    QImage frame;
    if (!vdcp1->SaveSingleImage(&frame)) {
        MessageBox::show(this, QStringLiteral("拍摄照片失败"), ApplicationTitle());
        return;
    }
    // Shown as the JPEG it will be stored as.
    QImage photo;
    // A round trip through JPEG at quality 90, so the operator sees the compression the stored pad
    // will have.
    photo.loadFromData(jpegOf(frame), "JPEG");
    img1->setScaledContents(true);
    img1->setPixmap(QPixmap::fromImage(photo));
    // Hiding the camera panel reveals img1 with the new photo.
    HideCamera();
}

void TWorkForm::btn2Click() {
    StartCamera();
}

void TWorkForm::btn5Click() {
    HideCamera();
    if (vdcp1) {
        vdcp1->CloseDriver();
        // Deleted and nulled before closing, so StartCamera and btn1Click return early from then
        // on.
        delete vdcp1;
        vdcp1 = nullptr;
    }
    close();
}

void TWorkForm::chk1Click() {
    // Unticking does nothing; ticking reloads the blank pad and wipes the strokes, while the photo
    // in img1 stays.
    if (!chk1->isChecked())
        return;
    if (!loadBlankPad()) {
        ApplicationShowException(QStringLiteral("无法打开签名板图片 ") +
                                 ModuleOpener::ProgramFilePath(QStringLiteral("001.jpg")));
        return;
    }
    Strokes->Clear();
}

void TWorkForm::GrabSignPad() {
    // What the form shows inside the pad: the pad picture, the photo on it, the strokes and the
    // camera panel when it is visible.
    QImage pad = grab(PadRect()).toImage().convertToFormat(QImage::Format_RGB32);
    // On a scaled screen the grab holds device pixels, for example 1280 by 960 at ratio 2, and is
    // brought back to 640 by 480.
    if (pad.size() != kPadSize)
        pad = pad.scaled(kPadSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // These exact bytes are what BitBtn1Click stores, and img2 then shows them decoded.
    padJpeg_ = jpegOf(pad);
    QImage stored;
    stored.loadFromData(padJpeg_, "JPEG");
    img2->setPixmap(QPixmap::fromImage(stored));
}

void TWorkForm::BitBtn1Click() {
    // Already checked in and not re-signing: the click does nothing.
    if (lbl3->text() == kCheckedIn && !chk1->isChecked())
        return;
    // The card number is taken from the edit box, so an edited number decides which row is
    // updated.
    const QString number = trimmed(edtCardNo->text());
    const QString where = QStringLiteral("EmpNo=") + quoted(number) +
                          QStringLiteral(" and MeetingId=") + QString::number(meetingId());
    // An update that selects no row would report success for a check-in that was never stored.
    if (!dba->ReadDataset(QStringLiteral("select ID from CHRY where ") + where, Cds)) {
        lbl3->setText(kUpdateFailed);
        return;
    }
    const bool member = Cds->RecordCount() > 0;
    Cds->Close();
    if (!member) {
        lbl3->setText(QStringLiteral("对不起，不是本次会议的参会人员，不能签到！"));
        return;
    }
    // Only now: a refused confirmation leaves the pad, the photo and the strokes as they were.
    GrabSignPad();
    TQBParcel row;
    row.PutBooleanGoods(QStringLiteral("IsQd"), true);
    // Stored to the second, whatever the picker holds.
    row.PutDateTimeGoods(QStringLiteral("QdTime"), wholeSeconds(dtp1->dateTime()));
    row.PutStreamGoods(QStringLiteral("Qdphoto"), padJpeg_);
    if (!dba->UpdateRecord(QStringLiteral("CHRY"), where, &row)) {
        lbl3->setText(kUpdateFailed);
        return;
    }
    // Tells the caller that the check-in was stored; a refused or failed update leaves OutParcel
    // untouched and the form open.
    if (OutParcel)
        OutParcel->PutBooleanGoods(QStringLiteral("execute"), true);
    close();
}

void TWorkForm::strokeDown(QWidget* image, const QPoint& at) {
    Drawing = true;
    // Maps a point on img1 or img2 into layer coordinates: a press at (10, 20) on img1 at (270,
    // 112), with the pad at (30, 40), gives (250, 92).
    Strokes->MoveTo(image->pos() + at - PadRect().topLeft());
}

void TWorkForm::strokeMove(QWidget* image, const QPoint& at) {
    // Moves arrive only while a button is held, as mouse tracking is not turned on, and only
    // strokes begun by a press draw.
    if (!Drawing)
        return;
    bool whole = false;
    const int width = edt1->text().trimmed().toInt(&whole);
    // A width outside 1 to 100, or not a whole number, ends the stroke instead of drawing.
    if (!whole || width < 1 || width > kMaxPenWidth) {
        // Reported once for the stroke, not at every move of the mouse.
        Drawing = false;
        MessageBox::show(
            this, QStringLiteral("笔画粗细应为1到%1之间的整数，请重新输入！").arg(kMaxPenWidth),
            QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    // The colour is the QColor stored as data on the selected colour box item.
    Strokes->LineTo(image->pos() + at - PadRect().topLeft(), cbb1->currentData().value<QColor>(),
                    width);
}

void TWorkForm::strokeUp() {
    Drawing = false;
}

bool TWorkForm::eventFilter(QObject* watched, QEvent* event) {
    // Only the two images are handled here; every other watched object goes to the base class.
    if (watched != img1 && watched != img2)
        return TWorkFormBase::eventFilter(watched, event);
    auto* image = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            strokeDown(image, static_cast<QMouseEvent*>(event)->position().toPoint());
            // Mouse events on the images are consumed, so they reach nothing else.
            return true;
        case QEvent::MouseMove:
            strokeMove(image, static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            strokeUp();
            return true;
        default:
            return TWorkFormBase::eventFilter(watched, event);
    }
}

}  // namespace SnapCheck
