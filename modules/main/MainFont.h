#pragma once
#include <QFont>

#include "HeapText.h"

namespace Main {

// The window's font, 宋体 at the given pixel size. The program maps 宋体 to the closest face the
// machine has; the name is a heap copy, as the font cache keeps it after this module is unloaded.
inline QFont SongTiFont(int pixelSize) {
    QFont font = HeapFont(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace Main
