// Reads the version marker that rollcall_embed_version puts into a file: a tag, then four dotted
// numbers, then, in files built since the interface number exists, ";" and that number, then a
// byte that continues none of them. The file is read in chunks; it is never loaded as a library.
#include <QFile>
#include <algorithm>

#include "QbRoutines.h"

namespace {

const QString kNoVersion = QStringLiteral("0.0.0.0");
constexpr qsizetype kChunk = 1 << 16;
constexpr int kMaxDigits = 5;  // each part is at most 65535
constexpr int kMaxInterfaceDigits = 9;
constexpr qsizetype kMaxTail = 4 * kMaxDigits + 3 + 1 + kMaxInterfaceDigits + 1;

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
// continue them; pos is left behind them.
bool parseVersion(const QByteArray& data, qsizetype& pos, QString* version) {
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

// ";" and the interface number at pos; -1 when the marker names none.
int parseInterface(const QByteArray& data, qsizetype pos) {
    if (pos >= data.size() || data[pos] != ';')
        return -1;
    const qsizetype from = ++pos;
    int number = 0;
    while (pos < data.size() && isDigit(data[pos]) && pos - from < kMaxInterfaceDigits)
        number = number * 10 + (data[pos++] - '0');
    if (pos == from || (pos < data.size() && isDigit(data[pos])))
        return -1;
    return number;
}

struct Marker {
    QString version = kNoVersion;
    int interface = -1;
};

Marker readMarker(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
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
            Marker marker;
            qsizetype pos = found + tag.size();
            if (parseVersion(window, pos, &marker.version)) {
                marker.interface = parseInterface(window, pos);
                return marker;
            }
            from = found + 1;
        }
        if (atEnd)
            return {};
        const qsizetype keepFrom =
            found >= 0 ? found : std::max(from, window.size() - (tag.size() - 1));
        window.remove(0, keepFrom);
    }
}

}  // namespace

QString GetFileVersion(const QString& path) {
    return readMarker(path).version;
}

int GetFileInterface(const QString& path, QString* version) {
    const Marker marker = readMarker(path);
    if (version)
        *version = marker.version;
    return marker.interface;
}
