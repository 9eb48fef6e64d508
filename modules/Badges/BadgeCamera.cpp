/*
 * Runs the camera dialog over the parent's top window; only a result of 1 yields its photo bytes.
 */
#include "BadgeCamera.h"

#include <QWidget>

#include "UTouxiang.h"

namespace Badges {

QByteArray RunCameraDialog(QWidget* parent) {
    Tfrm_Touxiang dialog(parent ? parent->window() : nullptr);
    if (dialog.exec() != 1)
        return {};
    return dialog.PhotoJpeg;
}

}  // namespace Badges
