#pragma once
#include <QFont>
#include <QStringList>

#include "HeapText.h"

namespace Main {

// The window's font, 宋体 at the given pixel size; where that face is missing the first CJK
// face the system has stands in for it.
inline QFont SongTiFont(int pixelSize) {
    QFont font;
    // Heap copies: the font cache keeps the families after this module is unloaded.
    font.setFamilies(
        HeapTexts({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace Main
