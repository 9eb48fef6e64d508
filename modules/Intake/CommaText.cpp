/*
 * Splits a comma text in one forward pass. Each round reads one item, quoted or bare, then skips
 * blanks and at most one comma.
 */
#include "CommaText.h"

namespace {
bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}
}  // namespace

QStringList CommaTextItems(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        // A quoted item runs to its closing quote, or to the end when none follows; "b""c" gives
        // b"c.
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != QLatin1Char(',')) ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            // Only a trailing comma adds an empty item here. In "a,,b" the empty middle item comes
            // from the bare branch, which stops at once on the second comma.
            if (i + 1 == n)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}
