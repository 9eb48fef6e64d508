#pragma once
// The attendee number as every lookup uses it: the typed or read text without the blanks around
// it. The attendee editor and the door trim with TrimNumber, and the server's upgrade step that
// trims stored numbers builds its character set from kNumberBlanks, so all three agree.
//
// The blanks are the ASCII blanks and control characters (U+0000 to U+0020) and the Unicode
// blanks that an input method or a pasted text brings along: the full-width blank U+3000 (a
// Chinese input method in full-width mode types it for a blank), the no-break space U+00A0, the
// spaces U+2000 to U+200A, the zero-width space U+200B and the byte-order mark U+FEFF. Header
// only, so the server side uses it without the client's libraries.
#include <QString>

struct NumberBlankRange {
    char16_t First;
    char16_t Last;
};

inline constexpr NumberBlankRange kNumberBlanks[] = {
    {0x0000, 0x0020}, {0x00A0, 0x00A0}, {0x2000, 0x200B}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};

inline bool IsNumberBlank(QChar c) {
    for (const NumberBlankRange& r : kNumberBlanks)
        if (c.unicode() >= r.First && c.unicode() <= r.Last)
            return true;
    return false;
}

// The number without the blanks at both ends.
inline QString TrimNumber(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsNumberBlank(text.at(begin))) ++begin;
    while (end > begin && IsNumberBlank(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}
