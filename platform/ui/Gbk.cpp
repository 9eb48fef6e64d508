/*
 * Counts text widths in bytes: one byte for each character below U+0080 and two for any other,
 * with a surrogate pair walked as one character. GbkLength sums these widths, GbkLeft stops before
 * the first character that would pass the limit, and FillString pads on the left by what GbkLength
 * reports.
 */
#include "Gbk.h"

namespace {

// The bytes of the character at i and how many UTF-16 units it takes.
int charWidth(const QString& text, qsizetype i, qsizetype* units) {
    const QChar c = text.at(i);
    *units =
        (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    // For example, "a中" counts 1 + 2 = 3 bytes, and a surrogate pair counts 2 bytes over 2 units.
    return c.unicode() < 0x80 ? 1 : 2;
}

}  // namespace

int GbkLength(const QString& text) {
    int bytes = 0;
    for (qsizetype i = 0, units = 0; i < text.size(); i += units)
        bytes += charWidth(text, i, &units);
    return bytes;
}

QString GbkLeft(const QString& text, int maxBytes) {
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 0;
        const int width = charWidth(text, i, &units);
        // With "a中" and maxBytes 2, "a" brings bytes to 1; 中 would make 3, so i stays at 1 and the
        // result is "a". A limit of zero or less gives an empty string.
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += units;
    }
    return text.left(i);
}

QString FillString(const QString& text, int width, QChar fill) {
    const int missing = width - GbkLength(text);
    return missing > 0 ? QString(missing, fill) + text : text;
}
