#include "BadgeCamera.h"

namespace Badges {

// The camera dialog of the attendee editor is not linked in yet: no photo is taken.
bool RunCameraDialog(QWidget*) {
    return false;
}

}  // namespace Badges
