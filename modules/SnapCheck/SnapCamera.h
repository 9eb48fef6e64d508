#pragma once
// The camera of the photo check-in: a live preview filling its panel and the single-frame save,
// the few operations of a capture component that the form uses.
#include <QImage>
#include <QString>
#include <QWidget>

namespace SnapCheck {

class TSnapCamera : public QWidget {
    Q_OBJECT
public:
    explicit TSnapCamera(QWidget* parent = nullptr);
    ~TSnapCamera() override;

    // The capture driver to connect: an index into the machine's video devices, -1 for none.
    int DriverIndex = -1;
    // Where SaveSingleImage writes.
    QString SingleImageFile;

    // Connects driver DriverIndex; false with the reason when there is no such driver or it
    // cannot be connected.
    bool OpenDriver(QString* error);
    void CloseDriver();
    bool DriverOpen() const;
    // Starts or stops the live preview of the connected driver.
    void SetVideoPreview(bool on);
    // Writes the current frame as a bitmap file to SingleImageFile, and gives it in saved; false
    // when the driver is not open, there is no frame yet, or the file cannot be written. The
    // file is written under a temporary name beside it and then renamed, so a client reading it
    // meanwhile gets the earlier file or this one, whole.
    bool SaveSingleImage(QImage* saved = nullptr);

private:
    struct Private;
    Private* d;
};

}  // namespace SnapCheck
