#pragma once
#include <QChar>
#include <QString>

#include "RcuiExport.h"

// Widths counted as in the GBK code page of the original system, whose columns and layouts
// count bytes: an ASCII character is one byte, every other character two. Characters that
// GBK cannot encode (a character outside the BMP, most symbols) count two as well, so a
// character is never split and a width never depends on the code page's gaps.

RCUI_API int GbkLength(const QString& text);

// The longest head of the text that fits in maxBytes; a two-byte character that would
// straddle the limit is left out whole (a surrogate pair counts as one character).
RCUI_API QString GbkLeft(const QString& text, int maxBytes);

// The fill character repeated (width minus the text's GBK length) times, then the text:
// padding on the left, none when the text is as long as the width or longer, never cut.
RCUI_API QString FillString(const QString& text, int width, QChar fill);
