#include "SnapCamera.h"

namespace SnapCheck {

// No video source is linked in yet: there is no driver to connect.
struct TSnapCamera::Private {
    bool open = false;
};

TSnapCamera::TSnapCamera(QWidget* parent) : QWidget(parent), d(new Private) {
    setObjectName(QStringLiteral("vdcp1"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

TSnapCamera::~TSnapCamera() {
    delete d;
}

bool TSnapCamera::OpenDriver(QString* error) {
    if (error)
        *error = QStringLiteral("no capture driver %1").arg(DriverIndex);
    return false;
}

void TSnapCamera::CloseDriver() {
    d->open = false;
}

bool TSnapCamera::DriverOpen() const {
    return d->open;
}

void TSnapCamera::SetVideoPreview(bool) {}

bool TSnapCamera::SaveSingleImage() {
    return false;
}

}  // namespace SnapCheck
