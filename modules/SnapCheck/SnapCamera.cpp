/*
 * Wraps a video preview widget. The constructor builds it hidden in a margin-free layout on a
 * black background, OpenDriver connects it to device DriverIndex, and SetVideoPreview shows it
 * only while a driver is open. SaveSingleImage takes the preview's last frame. The destructor
 * closes the driver before freeing the private part.
 */
#include "SnapCamera.h"

#include <QImage>
#include <QSaveFile>
#include <QVBoxLayout>

#include "VideoSource.h"

namespace SnapCheck {

struct TSnapCamera::Private {
    TVideoPreview* preview = nullptr;
};

TSnapCamera::TSnapCamera(QWidget* parent) : QWidget(parent), d(new Private) {
    setObjectName(QStringLiteral("vdcp1"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->preview = new TVideoPreview(this);
    d->preview->setObjectName(QStringLiteral("VideoPreview"));
    d->preview->hide();
    layout->addWidget(d->preview);
}

TSnapCamera::~TSnapCamera() {
    CloseDriver();
    delete d;
}

bool TSnapCamera::OpenDriver(QString* error) {
    // The index is checked against the device list first, so Open is only called with an existing
    // device.
    if (DriverIndex < 0 || DriverIndex >= VideoDeviceNames().size() ||
        !d->preview->Open(DriverIndex)) {
        if (error)
            *error = QStringLiteral("no capture driver %1").arg(DriverIndex);
        return false;
    }
    return true;
}

void TSnapCamera::CloseDriver() {
    d->preview->Close();
    d->preview->hide();
}

bool TSnapCamera::DriverOpen() const {
    return d->preview->IsOpen();
}

void TSnapCamera::SetVideoPreview(bool on) {
    d->preview->setVisible(on && DriverOpen());
}

bool TSnapCamera::SaveSingleImage(QImage* saved) {
    if (!DriverOpen())
        return false;
    const QImage frame = d->preview->LastFrame();
    if (frame.isNull() || SingleImageFile.isEmpty())
        return false;
    QSaveFile file(SingleImageFile);
    // QSaveFile writes to a temporary file and commit renames it into place, so a failure before
    // commit leaves the earlier file untouched.
    if (!file.open(QIODevice::WriteOnly) || !frame.save(&file, "BMP") || !file.commit())
        return false;
    if (saved)
        *saved = frame;
    return true;
}

}  // namespace SnapCheck
