#pragma once
#include <QByteArray>

class QWidget;

namespace Badges {

// Shows the camera dialog modally over parent. The JPEG bytes of the photo the operator
// confirmed, the same bytes the dialog writes to "video.jpg"; empty when none was confirmed.
// Taken from the dialog itself, so another client writing "video.jpg" meanwhile changes nothing.
QByteArray RunCameraDialog(QWidget* parent);

}  // namespace Badges
