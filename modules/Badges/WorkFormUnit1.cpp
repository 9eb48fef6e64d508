/*
 * Builds the badge window by hand at fixed pixel places. It loads one attendee's name, company,
 * photo and QR image by card number, and lets the operator take and save a new photo, preview the
 * badge, and print it or write it as a PDF. FormShow must run first: it aims the module accessor
 * at the parcel's database, takes the card number and mode, and fills the widgets through
 * ShowInfo. The badge is drawn from those widgets, so preview and print show what is on screen.
 * Closing reports the choice back through the out-parcel's "excute" flag.
 */
#include "WorkFormUnit1.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include "BadgeCamera.h"
#include "BadgePdfFolder.h"
#include "DesignPlacement.h"
#include "ElidedLabel.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "NewFile.h"
#include "PageOutput.h"
#include "TApplication.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"

namespace Badges {

namespace {

// Doubles each single quote so the text becomes one SQL string literal: O'Neil gives 'O''Neil'.
QString quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const QString& text) {
    QPushButton* b = PlaceControl<QPushButton>(parent, name, x, y, w, h);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

// A panel with a single border and no bevel, its caption centred behind the image it holds.
QLabel* framedPanel(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const QString& caption) {
    QLabel* panel = PlaceControl<QLabel>(parent, name, x, y, w, h);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    panel->setAlignment(Qt::AlignCenter);
    panel->setText(caption);
    return panel;
}

// The image sits one pixel inside the panel's border, over the panel's centred caption, which
// shows while the image is empty.
QLabel* imageIn(QLabel* panel, const char* name) {
    QLabel* image =
        PlaceControl<QLabel>(panel, name, 1, 1, panel->width() - 2, panel->height() - 2);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return image;
}

// A long name or company is shown cut with "…"; the badge prints it whole (text()).
QLabel* valueLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
    // The width runs from x to four pixels short of the 331-pixel form edge.
    QLabel* label = PlaceControl<ElidedLabel>(parent, name, x, y, 331 - x - 4, 18);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setBold(true);
    label->setFont(font);
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(blue);
    return label;
}

// A cleared image label holds a null pixmap; btn3Click reads that as "store no photo".
bool holdsPicture(const QLabel* image) {
    return !image->pixmap().isNull();
}

const QString kHint = QStringLiteral("提示");

// The badge as PDF bytes, made in a folder of this process's own; empty, with the reason, when
// it cannot be made.
QByteArray pdfOf(const PageDrawing& draw, QString* why) {
    // The temporary folder and the PDF in it are removed when scratch goes out of scope, after the
    // bytes have been read.
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("badge.pdf"));
    if (!scratch.isValid() || !WritePagePdf(file, BadgePage(), draw, why))
        return {};
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        *why = FileErrorReason(pdf);
        return {};
    }
    return pdf.readAll();
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("打印制作学员证"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(331, 301);
    setAutoFillBackground(true);
    QFont formFont = HeapFont(QStringLiteral("宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);

    btn1 = button(this, "btn1", 14, 16, 65, 25, QStringLiteral("拍 照"));
    btn3 = button(this, "btn3", 83, 16, 65, 25, QStringLiteral("保 存"));
    btn2 = button(this, "btn2", 154, 16, 65, 25, QStringLiteral("清 除"));
    pnl1 = framedPanel(this, "pnl1", 20, 60, 127, 169, QStringLiteral("(照片)"));
    img1 = imageIn(pnl1, "img1");
    lbl1 = PlaceLabel(this, "lbl1", 158, 67, QStringLiteral("姓名："));
    lbl1->resize(40, 16);
    lblName = valueLabel(this, "lblName", 195, 64, QStringLiteral("lblName"));
    lbl2 = PlaceLabel(this, "lbl2", 158, 97, QStringLiteral("单位："));
    lbl2->resize(40, 16);
    lblGroup = valueLabel(this, "lblGroup", 195, 94, QStringLiteral("lblGroup"));
    pnl3 = framedPanel(this, "pnl3", 161, 120, 108, 108, QStringLiteral("(二维码"));
    img2 = imageIn(pnl3, "img2");
    lbl3 = PlaceLabel(this, "lbl3", 8, 246, QStringLiteral("注：打印按钮直接打印、签到"));
    lbl3->resize(300, 14);

    // The button bar spans the full width along the bottom 41 pixels of the fixed 301-pixel
    // height, starting at y = 260.
    pnl2 = PlaceControl<QWidget>(this, "pnl2", 0, 301 - 41, 331, 41);
    btn6 = button(pnl2, "btn6", 7, 8, 75, 25, QStringLiteral("签 到"));
    btn4 = button(pnl2, "btn4", 88, 8, 75, 25, QStringLiteral("打印预览"));
    btn7 = button(pnl2, "btn7", 168, 8, 75, 25, QStringLiteral("打 印"));
    btn5 = button(pnl2, "btn5", 249, 8, 75, 25, QStringLiteral("关 闭"));

    // Cds has no parent; the destructor deletes it.
    Cds = new TClientDataSet;
    dba = NewModuleAccessor(this);

    connect(btn1, &QPushButton::clicked, this, &TWorkForm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TWorkForm::btn2Click);
    connect(btn3, &QPushButton::clicked, this, &TWorkForm::btn3Click);
    connect(btn4, &QPushButton::clicked, this, &TWorkForm::btn4Click);
    connect(btn7, &QPushButton::clicked, this, &TWorkForm::btn7Click);
    connect(btn6, &QPushButton::clicked, this, &TWorkForm::btn6Click);
    connect(btn5, &QPushButton::clicked, this, &TWorkForm::btn5Click);
}

TWorkForm::~TWorkForm() {
    delete Cds;
}

void TWorkForm::FormShow() {
    // Without an in-parcel the form opens in print-only mode with an empty card number, so the
    // check-in button is hidden.
    const QString databaseId =
        InParcel ? InParcel->GetStringGoods(QStringLiteral("DatabaseId")) : QString();
    AimModuleAccessor(dba, Connection, databaseId);
    CurrentCardId = InParcel ? InParcel->GetStringGoods(QStringLiteral("CardId")) : QString();
    Mode = InParcel ? int(InParcel->GetIntegerGoods(QStringLiteral("mode"))) : bmPrintOnly;
    btn6->setVisible(Mode != bmPrintOnly);
    ShowInfo(CurrentCardId);
}

void TWorkForm::ShowInfo(const QString& number) {
    const QString sql =
        QStringLiteral("select Name,Photo,Company,WXImg from Employee where CardId=") +
        quoted(number);
    // On a failed read the labels and pictures keep whatever they showed before.
    if (!dba->ReadDataset(sql, Cds)) {
        MessageBox::show(this, QStringLiteral("对不起，显示学员信息失败，请稍后再试！"), kHint,
                         MsgIcon::Information);
        return;
    }
    // An unknown number clears both labels, and through ShowImage shows "(无)" in both panels.
    const bool found = Cds->RecordCount() > 0;
    lblName->setText(found ? Cds->FieldByName(QStringLiteral("Name"))->AsString() : QString());
    lblGroup->setText(found ? Cds->FieldByName(QStringLiteral("Company"))->AsString() : QString());
    ShowImage(Cds, QStringLiteral("Photo"), pnl1, img1);
    ShowImage(Cds, QStringLiteral("WXImg"), pnl3, img2);
    Cds->Close();
}

// Returns false when the column is missing or the bytes are not a JPEG; the widgets are then left
// unchanged. An empty value, or no row, clears the image and captions the panel "(无)". ShowInfo
// ignores the result.
bool TWorkForm::ShowImage(TClientDataSet* dataset, const QString& column, QLabel* panel,
                          QLabel* image) {
    QByteArray bytes;
    if (dataset->RecordCount() > 0) {
        const TField* field = dataset->FindField(column);
        if (!field)
            return false;
        bytes = field->AsBytes();
    }
    if (bytes.isEmpty()) {
        image->clear();
        panel->setText(QStringLiteral("(无)"));
        return true;
    }
    QImage picture;
    if (!picture.loadFromData(bytes, "JPEG"))
        return false;
    showPicture(image, picture);
    panel->setText(QString());
    return true;
}

void TWorkForm::showPicture(QLabel* image, const QImage& picture) {
    // A picture at least 120 pixels wide is stretched to fill the label without keeping its aspect
    // ratio. A narrower one is drawn at its own size from the top-left.
    image->setScaledContents(picture.width() >= 120);
    image->setPixmap(QPixmap::fromImage(picture));
}

// Everything comes from the widgets, so a photo just taken but not yet saved is printed too. A
// cleared image gives a null QImage, which DrawBadge leaves out.
TBadgeContent TWorkForm::frprt1GetValue() const {
    TBadgeContent content;
    content.name = lblName->text();
    content.company = lblGroup->text();
    content.code = CurrentCardId;
    content.photo = img1->pixmap().toImage();
    content.qr = img2->pixmap().toImage();
    return content;
}

void TWorkForm::btn1Click() {
    const QByteArray bytes = RunCameraDialog(this);
    if (bytes.isEmpty())
        return;
    QImage photo;
    if (!photo.loadFromData(bytes, "JPEG")) {
        ApplicationShowException(QStringLiteral("无法读取照片"));
        return;
    }
    // Every size the dialog offers is at least 120 pixels wide: stretched to the box, as a
    // stored photo of that width is.
    showPicture(img1, photo);
    pnl1->setText(QString());
    // PhotoJpeg keeps the camera's own bytes, and btn3Click stores those rather than re-encoding
    // the pixmap.
    PhotoJpeg = bytes;
}

void TWorkForm::btn2Click() {
    // Only the image is cleared. PhotoJpeg stays, but btn3Click ignores it once the image holds no
    // picture and writes an empty photo.
    img1->clear();
}

void TWorkForm::btn3Click() {
    TQBParcel row;
    // A shown photo with camera bytes stores them. A shown photo without them, such as one loaded
    // from the database, leaves the column out of the row. No photo writes an empty value, which
    // clears the stored one.
    if (holdsPicture(img1)) {
        if (!PhotoJpeg.isEmpty())
            row.PutStreamGoods(QStringLiteral("photo"), PhotoJpeg);
    } else {
        row.PutBinaryGoods(QStringLiteral("photo"), QByteArray());
    }
    const QString where = QStringLiteral("CardId=") + quoted(CurrentCardId) + QLatin1Char(' ');
    int changed = 0;
    // changed separates a failed update from one that matched no row of this card number.
    if (!dba->UpdateRecord(QStringLiteral("Employee"), where, &row, &changed))
        MessageBox::show(this, QStringLiteral("对不起，头像保存失败，请稍候再试！"),
                         QStringLiteral("操作提示"), MsgIcon::Error);
    else if (changed == 0)  // no attendee has the number (none given, or deleted meanwhile)
        MessageBox::show(this, QStringLiteral("对不起，学员资料中没有这个编号，头像没有保存！"),
                         QStringLiteral("操作提示"), MsgIcon::Error);
    else
        MessageBox::show(this, QStringLiteral("头像保存成功！"), kHint, MsgIcon::Information);
}

void TWorkForm::btn4Click() {
    const TBadgeContent content = frprt1GetValue();
    PreviewPage(this, BadgePage(), [&](QPainter& painter) { DrawBadge(painter, content); });
}

bool TWorkForm::printBadge() {
    const TBadgeContent content = frprt1GetValue();
    const PageDrawing draw = [&](QPainter& painter) { DrawBadge(painter, content); };
    QString why;
    const QString folder = BadgePdfFolder();
    // A set folder replaces the printer entirely. The badge is rendered to PDF bytes and saved
    // under a new name; either failure shows the path tried and the reason.
    if (!folder.isEmpty()) {
        QString file;
        const QByteArray pdf = pdfOf(draw, &why);
        if (!pdf.isEmpty() &&
            SaveNewBadgePdf(folder, CurrentCardId, QDateTime::currentDateTime(), pdf, &file, &why))
            return true;
        MessageBox::show(this,
                         QStringLiteral("对不起，学员证文件保存失败，请检查输出文件夹！\n") + file +
                             (why.isEmpty() ? QString() : QStringLiteral("\n") + why),
                         kHint, MsgIcon::Error);
        return false;
    }
    // A machine with no default printer gets a warning instead of a print attempt.
    if (!HasDefaultPrinter()) {
        MessageBox::show(this, QStringLiteral("对不起，没有找到可用的打印机，学员证没有打印！"),
                         kHint, MsgIcon::Warning);
        return false;
    }
    if (PrintPage(BadgePage(), draw, &why))
        return true;
    MessageBox::show(this, QStringLiteral("对不起，学员证打印失败，请检查打印机后再试！\n") + why,
                     kHint, MsgIcon::Error);
    return false;
}

void TWorkForm::btn7Click() {
    // In check-in mode a successful print also checks in, which reports true and closes the form.
    // A failed print leaves the form open and reports nothing.
    if (!printBadge())
        return;
    if (Mode == bmCheckIn)
        btn6Click();
}

void TWorkForm::btn6Click() {
    // The out-parcel's "excute" flag tells the caller which button closed the form: true for 签到,
    // false for 关闭.
    if (OutParcel)
        OutParcel->PutBooleanGoods(QStringLiteral("excute"), true);
    close();
}

void TWorkForm::btn5Click() {
    if (OutParcel)
        OutParcel->PutBooleanGoods(QStringLiteral("excute"), false);
    close();
}

}  // namespace Badges
