#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "RcuiExport.h"

// The video input seam. Which devices exist is decided by one choice, taken from
// SetVideoSourceChoice when a test set one, else from the environment variable
// ROLLCALL_VIDEO_SOURCE:
//   unset, "" or "auto"   the machine's cameras (Qt Multimedia); one synthetic source when it
//                         has none, so a demo on a machine without a camera still shows a picture
//   "camera"              the machine's cameras only (none: no device)
//   "synthetic[:N]"       N synthetic sources (1 to 8, default 1): a moving test picture
//   "none"                no device
// Any other text counts as "auto".
RCUI_API QString VideoSourceChoice();
// Overrides the environment for this process; an empty text gives it back.
RCUI_API void SetVideoSourceChoice(const QString& choice);

// The friendly names of the video input devices, in the order of the device list (index 0 first).
RCUI_API QStringList VideoDeviceNames();

class VideoFeed;

// A live preview of one video input device, scaled to the widget in the picture's own
// proportions and centred, black around it; black while no device is open or before its first
// frame.
class RCUI_API TVideoPreview : public QWidget {
    Q_OBJECT
public:
    explicit TVideoPreview(QWidget* parent = nullptr);
    ~TVideoPreview() override;

    // Opens device number index of VideoDeviceNames(), closing the one open before. An index
    // outside the list opens nothing and answers false.
    bool Open(int index);
    void Close();
    bool IsOpen() const { return feed_ != nullptr; }
    // The index of the open device, -1 when none.
    int OpenIndex() const { return openIndex_; }

    // What the preview shows now, at the widget's size.
    QImage Grab() const;
    // The newest frame of the device as it came, null before the first.
    QImage LastFrame() const { return frame_; }
    // Shows a frame as the newest one, as the open device does with each of its frames.
    void SetFrame(const QImage& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFrame(QPainter& painter) const;
    std::unique_ptr<VideoFeed> feed_;
    QImage frame_;
    int openIndex_ = -1;
};
