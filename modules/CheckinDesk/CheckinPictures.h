#pragma once
// The pictures of the large-icon style: 128 x 128, transparent around the drawing.
#include <QPixmap>

namespace Checkin {

enum class PictureIndex { Waiting = 0, CheckedIn = 1, NotCheckedIn = 2 };
constexpr int kPictureSize = 128;

// 0 a person with a clock, 1 a person with a green tick, 2 a person with a red no-entry sign.
QPixmap DrawPicture(PictureIndex index);

}  // namespace Checkin
