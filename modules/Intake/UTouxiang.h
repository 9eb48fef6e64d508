#pragma once
// The camera dialog "头像采集": a live preview of the chosen camera, a grab of what it shows, a
// portrait-shaped crop frame of three sizes dragged over the grab, and the crop written as
// "video.jpg" in the program's folder. Compiled into Intake and Badges.
//
//     Tfrm_Touxiang dialog;
//     if (dialog.exec() == 1) photo.loadFromData(dialog.PhotoJpeg, "JPG");
//
// "video.jpg" is shared by every client started from the same folder, so a caller takes the
// photo from PhotoJpeg, never by reading the file back; the file is written under a temporary
// name and renamed into place, so no reader ever sees half of it.
//
// The camera list and the preview come from platform/ui's video source (VideoSource.h); the
// chosen camera is kept in the global block's CameraIndex.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QToolButton;
class TVideoPreview;

// The frame as last drawn; Right and Bottom lie one past the frame, as a Windows rectangle.
struct TCropRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TCropRect&) const = default;
};

class Tfrm_Touxiang : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Touxiang(QWidget* parent = nullptr);
    ~Tfrm_Touxiang() override;

    // "video.jpg" in the folder of the running program.
    static QString VideoFile();

    QFrame* Panel1;
    TVideoPreview* VideoWindow;
    QFrame* Panel2;
    QLabel* Image1;
    QLabel* Image2;
    QFrame* Splitter1;
    QToolButton* btn1;
    QToolButton* btn2;
    QToolButton* btn3;
    QLabel* lbl1;
    QComboBox* ComboBox1;
    QLabel* lbl2;
    QComboBox* cbb1;
    QToolButton* btn4;

    int CropWidth = 225;
    int CropHeight = 300;
    QPoint CropCentre;
    TCropRect CropRect;
    bool Dragging = false;
    QPoint DragPoint;
    QPoint DragCentre;
    QImage FrameBitmap;    // null before the first grab
    QImage CropBitmap;     // null before the first capture
    QStringList DevEnum;   // the camera names, while the dialog is open
    QByteArray PhotoJpeg;  // the JPEG bytes "确  认" wrote; empty until then

    void DrawCropRect(int x, int y);
    void SetUsbCapture();
    // The device the preview is built from: CameraIndex when it names a listed camera, else
    // the first camera; -1 without cameras.
    int PreviewIndex() const;

    void Image1MouseDown(QPoint point);
    void Image1MouseMove(QPoint point);
    void Image1MouseUp();

public slots:
    void ComboBox1Select();
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn4Click();
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    bool writeVideoFile(const QByteArray& jpeg);
};
