// Reads the version marker that rollcall_embed_version puts into a file: a tag, then four dotted
// numbers, then a byte that is neither a digit nor a dot. The file is read in chunks; it is
// never loaded as a library.
#include <QFile>
#include <algorithm>

#include "QbRoutines.h"

namespace {

const QString kNoVersion = QStringLiteral("0.0.0.0");
constexpr qsizetype kChunk = 1 << 16;
constexpr int kMaxDigits = 5;  // each part is at most 65535
constexpr qsizetype kMaxTail = 4 * kMaxDigits + 3 + 1;

// Assembled at run time, so that this library holds no copy of the tag in one piece.
QByteArray markerTag() {
    QByteArray tag(1, '\0');
    tag += "RCFILE";
    tag += "VER";
    tag += '\x01';
    return tag;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Four dotted numbers starting at pos, ended by the end of the data or a byte that cannot
// continue them.
bool parseVersion(const QByteArray& data, qsizetype pos, QString* version) {
    const qsizetype start = pos;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= data.size() || data[pos] != '.')
                return false;
            ++pos;
        }
        const qsizetype digitsFrom = pos;
        while (pos < data.size() && isDigit(data[pos]) && pos - digitsFrom < kMaxDigits) ++pos;
        if (pos == digitsFrom)
            return false;
    }
    if (pos < data.size() && (isDigit(data[pos]) || data[pos] == '.'))
        return false;
    *version = QString::fromLatin1(data.mid(start, pos - start));
    return true;
}

}  // namespace

QString GetFileVersion(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return kNoVersion;
    const QByteArray tag = markerTag();
    QByteArray window;
    for (;;) {
        const QByteArray chunk = file.read(kChunk);
        const bool atEnd = chunk.isEmpty();
        window += chunk;
        qsizetype from = 0;
        qsizetype found = -1;
        while ((found = window.indexOf(tag, from)) >= 0) {
            // A marker near the end of the window may continue in the next chunk.
            if (!atEnd && window.size() - found < tag.size() + kMaxTail)
                break;
            QString version;
            if (parseVersion(window, found + tag.size(), &version))
                return version;
            from = found + 1;
        }
        if (atEnd)
            return kNoVersion;
        const qsizetype keepFrom =
            found >= 0 ? found : std::max(from, window.size() - (tag.size() - 1));
        window.remove(0, keepFrom);
    }
}
