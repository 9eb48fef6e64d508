/*
 * Builds the pinyin initials of a text's non-ASCII characters. Each code point is looked up in a
 * table of ranges sorted by first code point, holding one letter per code point, where '-' means
 * none. ASCII is dropped; a character without an initial gives defaultChar, or nothing when that
 * is null.
 */
#include <QList>
#include <QStringView>
#include <algorithm>

#include "PinyinTable.h"
#include "QbRoutines.h"

namespace {

char initialOf(char32_t ucs) {
    const PinyinSegment* end = kPinyinSegments + kPinyinSegmentCount;
    // The first segment starting after ucs; only the one before it can contain ucs.
    const PinyinSegment* it = std::upper_bound(
        kPinyinSegments, end, ucs, [](char32_t c, const PinyinSegment& s) { return c < s.first; });
    if (it == kPinyinSegments)
        return 0;
    --it;
    if (ucs > it->last)
        return 0;
    const char letter = it->initials[ucs - it->first];
    return letter == '-' ? 0 : letter;
}

}  // namespace

QString GetHeadPYs(const QString& text, QChar defaultChar) {
    QString initials;
    for (const uint ucs : QStringView(text).toUcs4()) {
        if (ucs < 0x80)
            continue;
        if (const char letter = initialOf(ucs))
            initials += QLatin1Char(letter);
        else if (!defaultChar.isNull())
            initials += defaultChar;
    }
    return initials;
}
