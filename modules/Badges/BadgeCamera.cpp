#include "BadgeCamera.h"

#include <QWidget>

#include "UTouxiang.h"

namespace Badges {

bool RunCameraDialog(QWidget* parent) {
    Tfrm_Touxiang dialog(parent ? parent->window() : nullptr);
    return dialog.exec() == 1;
}

}  // namespace Badges
