#pragma once
class QWidget;

namespace Badges {

// Shows the camera dialog modally over parent; true when the operator confirmed a photo, which
// the dialog has then written to "video.jpg" in the program's folder.
bool RunCameraDialog(QWidget* parent);

}  // namespace Badges
