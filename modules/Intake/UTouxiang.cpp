/*
 * Runs the camera dialog. The constructor places the controls, wires the buttons and, through
 * FormCreate, fills the size and camera lists and opens the preview. 拍照 grabs the preview into
 * FrameBitmap and redraws Image1 with the crop frame, which the mouse drags through the event
 * filter. 捕捉 copies the framed part into Image2 and CropBitmap, and 确认 encodes CropBitmap, writes
 * the shared file and keeps the bytes in PhotoJpeg before ending with result 1. CropRect,
 * CropWidth and CropHeight are shared by drawing, dragging and capturing, and every close passes
 * through done, which closes the preview.
 */
#include "UTouxiang.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QToolButton>

#include "DesignPlacement.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "NewFile.h"
#include "TApplication.h"
#include "UGlobalVar.h"
#include "VideoSource.h"

namespace {

// Size of the preview, of the grab panel, and of the white canvas shown before the first grab.
constexpr int kImageWidth = 400;
constexpr int kImageHeight = 300;

struct CropSize {
    const char* text;
    int width;
    int height;
};
// The item text names the larger side first; the frame is always upright.
constexpr CropSize kCropSizes[] = {
    {"160*120", 120, 160}, {"176*144", 144, 176}, {"300*225", 225, 300}};

// CameraIndex is read or written only when the global block exists and is at least kGlobalVarSize
// long; otherwise camera 0 is used and a choice is not kept.
bool hasCameraIndex() {
    return GlobalVar && GlobalVarSize() >= kGlobalVarSize;
}

int storedCameraIndex() {
    return hasCameraIndex() ? GlobalVar->CameraIndex : 0;
}

QToolButton* speedButton(QWidget* parent, const char* name, int x, int y, int w,
                         const QString& text) {
    auto* b = PlaceControl<QToolButton>(parent, name, x, y, w, 22);
    b->setText(text);
    return b;
}

// The image as JPEG at the default quality; empty when it cannot be encoded.
QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding gives empty bytes, which writeVideoFile reports instead of writing an
    // empty file.
    if (!QImageWriter(&buffer, "jpg").write(image))
        return {};
    return bytes;
}

QLabel* label(QWidget* parent, const char* name, int x, int y, const QString& text) {
    auto* l = PlaceControl<QLabel>(parent, name, x, y, 60, 16);
    l->setText(text);
    return l;
}

}  // namespace

Tfrm_Touxiang::Tfrm_Touxiang(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_Touxiang"));
    setWindowTitle(QStringLiteral("头像采集"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(684, 630);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    Panel1 = PlaceControl<QFrame>(this, "Panel1", 8, 8, kImageWidth, kImageHeight);
    VideoWindow =
        PlaceControl<TVideoPreview>(Panel1, "VideoWindow", 0, 0, kImageWidth, kImageHeight);
    Panel2 = PlaceControl<QFrame>(this, "Panel2", 8, 320, kImageWidth, kImageHeight);
    Image1 = PlaceControl<QLabel>(Panel2, "Image1", 0, 0, kImageWidth, kImageHeight);
    Image1->setScaledContents(true);
    // Image1's mouse events go to eventFilter, which turns them into the drag of the crop frame.
    Image1->installEventFilter(this);
    Image2 = PlaceControl<QLabel>(this, "Image2", 440, 8, 225, 300);
    Image2->setScaledContents(true);
    Splitter1 = PlaceControl<QFrame>(this, "Splitter1", 416, 0, 9, 630);
    Splitter1->setAutoFillBackground(true);
    QPalette white = Splitter1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Splitter1->setPalette(white);

    btn1 = speedButton(this, "btn1", 440, 344, 65, QStringLiteral("拍  照"));
    btn2 = speedButton(this, "btn2", 520, 344, 65, QStringLiteral("捕  捉"));
    btn3 = speedButton(this, "btn3", 600, 344, 65, QStringLiteral("确  认"));
    lbl1 = label(this, "lbl1", 440, 459, QStringLiteral("大小："));
    ComboBox1 = PlaceControl<QComboBox>(this, "ComboBox1", 488, 456, 145, 22);
    lbl2 = label(this, "lbl2", 434, 500, QStringLiteral("摄像头："));
    cbb1 = PlaceControl<QComboBox>(this, "cbb1", 487, 496, 145, 22);
    btn4 = speedButton(this, "btn4", 487, 530, 89, QStringLiteral("设定"));

    // activated fires only on a user's choice, not on the setCurrentIndex in FormCreate, which
    // draws the frame itself.
    connect(ComboBox1, &QComboBox::activated, this, &Tfrm_Touxiang::ComboBox1Select);
    connect(btn1, &QToolButton::clicked, this, &Tfrm_Touxiang::btn1Click);
    connect(btn2, &QToolButton::clicked, this, &Tfrm_Touxiang::btn2Click);
    connect(btn3, &QToolButton::clicked, this, &Tfrm_Touxiang::btn3Click);
    connect(btn4, &QToolButton::clicked, this, &Tfrm_Touxiang::btn4Click);

    FormCreate();
}

Tfrm_Touxiang::~Tfrm_Touxiang() = default;

QString Tfrm_Touxiang::VideoFile() {
    // The path follows the executable's folder, not the working directory, so every client started
    // from that folder uses the same file.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("video.jpg"));
}

void Tfrm_Touxiang::FormCreate() {
    Dragging = false;
    for (const CropSize& s : kCropSizes) ComboBox1->addItem(QLatin1String(s.text));
    // Index 2 is "300*225", matching the 225 by 300 frame the fields start with.
    ComboBox1->setCurrentIndex(2);
    // Before any grab this draws the frame on a blank white canvas, centred at (200, 150).
    DrawCropRect(Image1->width() / 2, Image1->height() / 2);

    DevEnum = VideoDeviceNames();
    // Without cameras the box and the preview stay empty, but the dialog still opens.
    if (DevEnum.isEmpty()) {
        MessageBox::show(this, QStringLiteral("对不起，没有找到摄像头连接！"),
                         QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    cbb1->addItems(DevEnum);
    cbb1->setCurrentIndex(PreviewIndex());
    SetUsbCapture();
}

// Example: with three cameras, a stored 5 is out of range and camera 0 is used, while a stored 1
// is used as it is.
int Tfrm_Touxiang::PreviewIndex() const {
    const int stored = storedCameraIndex();
    if (stored >= 0 && stored < DevEnum.size())
        return stored;
    return DevEnum.isEmpty() ? -1 : 0;
}

void Tfrm_Touxiang::SetUsbCapture() {
    // The previous preview is closed before another is opened.
    VideoWindow->Close();
    const int index = PreviewIndex();
    if (index >= 0)
        VideoWindow->Open(index);
}

void Tfrm_Touxiang::DrawCropRect(int x, int y) {
    // FrameBitmap never receives the outline, so each redraw starts from the plain grab.
    QImage shown = FrameBitmap.isNull() ? QImage() : FrameBitmap.copy();
    if (shown.isNull()) {
        shown = QImage(kImageWidth, kImageHeight, QImage::Format_RGB32);
        shown.fill(Qt::white);
    }
    const QString size = ComboBox1->currentText();
    // A text matching no listed size leaves the last size in place; "300*225" sets 225 wide and
    // 300 tall.
    for (const CropSize& s : kCropSizes) {
        if (size == QLatin1String(s.text)) {
            CropWidth = s.width;
            CropHeight = s.height;
        }
    }
    CropCentre = QPoint(x, y);
    // Example: centre (200, 150) with 225 by 300 gives Left 88, Top 0, Right 312, Bottom 300, a
    // width of 224 because of integer halving.
    CropRect = {x - CropWidth / 2, y - CropHeight / 2, x + CropWidth / 2, y + CropHeight / 2};

    // A 2-pixel blue outline along the rectangle's lines, on the shown copy only.
    QPainter p(&shown);
    const QColor blue(0, 0, 255);
    const TCropRect& r = CropRect;
    // Each edge is a 2-pixel band straddling its line; the top band covers rows Top-1 and Top.
    p.fillRect(QRect(r.Left - 1, r.Top - 1, r.Width() + 2, 2), blue);
    p.fillRect(QRect(r.Left - 1, r.Bottom - 1, r.Width() + 2, 2), blue);
    p.fillRect(QRect(r.Left - 1, r.Top - 1, 2, r.Height() + 2), blue);
    p.fillRect(QRect(r.Right - 1, r.Top - 1, 2, r.Height() + 2), blue);
    p.end();
    Image1->setPixmap(QPixmap::fromImage(shown));
}

void Tfrm_Touxiang::Image1MouseDown(QPoint point) {
    const TCropRect& r = CropRect;
    // A press counts only inside the frame, Right and Bottom excluded; elsewhere it starts no
    // drag.
    if (point.x() < r.Left || point.x() >= r.Right || point.y() < r.Top || point.y() >= r.Bottom)
        return;
    Dragging = true;
    // The press point and the centre at that moment are kept, so each move places the centre by
    // the whole offset since the press.
    DragPoint = point;
    DragCentre = CropCentre;
}

void Tfrm_Touxiang::Image1MouseMove(QPoint point) {
    if (!Dragging)
        return;
    // Keeps the centre at least half a frame from each edge. A 300-tall frame on the 300-tall
    // image always gets centre y 150, and a 225-wide one gets x between 112 and 288.
    auto clamp = [](int v, int half, int extent) {
        if (v <= half)
            return half;
        if (v >= extent - half)
            return extent - half;
        return v;
    };
    const int x = clamp(DragCentre.x() + point.x() - DragPoint.x(), CropWidth / 2, Image1->width());
    const int y =
        clamp(DragCentre.y() + point.y() - DragPoint.y(), CropHeight / 2, Image1->height());
    DrawCropRect(x, y);
}

void Tfrm_Touxiang::Image1MouseUp() {
    Dragging = false;
}

bool Tfrm_Touxiang::eventFilter(QObject* watched, QEvent* event) {
    // Press, move and release on Image1 are consumed here, and any mouse button starts a drag.
    if (watched == Image1) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                Image1MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            case QEvent::MouseMove:
                Image1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            case QEvent::MouseButtonRelease:
                Image1MouseUp();
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_Touxiang::ComboBox1Select() {
    // A new size redraws the frame centred again, dropping where it had been dragged.
    DrawCropRect(Image1->width() / 2, Image1->height() / 2);
}

// Written under a temporary name in the same folder and renamed into place: another client
// started from this folder reads the old file or the new one, never part of one.
bool Tfrm_Touxiang::writeVideoFile(const QByteArray& jpeg) {
    const QString path = VideoFile();
    QSaveFile file(path);
    QString reason;
    // Empty bytes mean the encoding failed; no file is opened and the old file stays.
    if (jpeg.isEmpty())
        reason = QStringLiteral("无法把图像编码为 JPEG");
    else if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        reason = FileErrorReason(file, true);
    if (reason.isEmpty())
        return true;
    ApplicationShowException(
        QStringLiteral("无法创建文件 %1：%2").arg(QDir::toNativeSeparators(path), reason));
    return false;
}

void Tfrm_Touxiang::btn1Click() {
    // Each grab rewrites the shared file with the whole frame; a failed write shows its box but
    // the grab stays on screen.
    FrameBitmap = VideoWindow->Grab().convertToFormat(QImage::Format_RGB32);
    DrawCropRect(Image1->width() / 2, Image1->height() / 2);
    writeVideoFile(jpegOf(FrameBitmap));
}

void Tfrm_Touxiang::btn2Click() {
    // The crop is cut from the shown pixmap, in the same coordinates as CropRect.
    const QImage shown = Image1->pixmap().toImage();
    const QRect area(CropRect.Left, CropRect.Top, CropRect.Width(), CropRect.Height());
    const QImage part = shown.copy(area);
    Image2->setPixmap(QPixmap::fromImage(
        part.scaled(Image2->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Scaled to the nominal frame size: the 224 by 300 part cut for "300*225" becomes 225 by 300,
    // while the other two sizes already match.
    CropBitmap =
        part.scaled(CropWidth, CropHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void Tfrm_Touxiang::btn3Click() {
    // Confirming before any capture is refused and the dialog stays open.
    if (CropBitmap.isNull()) {
        ApplicationShowException(QStringLiteral("还没有捕捉头像，请先拍照并捕捉。"));
        return;
    }
    const QByteArray jpeg = jpegOf(CropBitmap);
    // A failed write keeps the dialog open and PhotoJpeg unchanged.
    if (!writeVideoFile(jpeg))
        return;
    // PhotoJpeg holds the very bytes written, and result 1 is what callers test for a confirmed
    // photo.
    PhotoJpeg = jpeg;
    done(1);
}

void Tfrm_Touxiang::btn4Click() {
    // Without CameraIndex in the global block the choice is not kept, and the preview reopens on
    // camera 0 whatever was chosen.
    if (hasCameraIndex())
        GlobalVar->CameraIndex = cbb1->currentIndex();
    SetUsbCapture();
}

void Tfrm_Touxiang::FormCloseQuery() {
    DevEnum.clear();
    VideoWindow->Close();
}

void Tfrm_Touxiang::done(int result) {
    // Confirming, Escape and the close button all end through done, so the preview is closed
    // before the dialog ends.
    FormCloseQuery();
    QDialog::done(result);
}
