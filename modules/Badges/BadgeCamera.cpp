#include "BadgeCamera.h"

#include <QBuffer>
#include <QImageWriter>
#include <QWidget>

#include "UTouxiang.h"

namespace Badges {

QByteArray RunCameraDialog(QWidget* parent) {
    Tfrm_Touxiang dialog(parent ? parent->window() : nullptr);
    if (dialog.exec() != 1 || dialog.CropBitmap.isNull())
        return {};
    // Encoded as the dialog encodes "video.jpg": the JPEG writer's defaults.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    if (!writer.write(dialog.CropBitmap))
        return {};
    return bytes;
}

}  // namespace Badges
