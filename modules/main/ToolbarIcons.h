#pragma once
#include <QPixmap>

namespace Main {

// The pictures of the toolbar buttons, drawn here so that the window needs no image files.
enum class ToolbarPicture {
    Categories,  // btn1
    Attendees,   // btn2
    Meetings,    // btn3
    CheckIn,     // btn13
    Report,      // btn15
    Settings,    // btn4
    Lottery,     // btn5
    BulkSms,     // btn10
    SendLog,     // btn14
    Exit,        // btn17
};

// A 64 x 64 picture on a transparent background.
QPixmap DrawToolbarPicture(ToolbarPicture picture);

}  // namespace Main
