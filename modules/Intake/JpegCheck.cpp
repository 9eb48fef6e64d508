#include "JpegCheck.h"

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;

// Markers that stand alone, without a length: TEM and the restart markers.
bool standsAlone(unsigned char marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

bool JpegComplete(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || b[0] != kMarker || b[1] != kStartOfImage)
        return false;
    qsizetype i = 2;
    while (i < n) {
        if (b[i] != kMarker)
            return false;
        while (i < n && b[i] == kMarker) ++i;  // fill bytes before a marker
        if (i >= n)
            return false;
        const unsigned char marker = b[i++];
        if (marker == kEndOfImage)
            return true;
        if (standsAlone(marker))
            continue;
        if (n - i < 2)
            return false;
        const qsizetype length = (qsizetype(b[i]) << 8) | b[i + 1];
        if (length < 2 || length > n - i)
            return false;
        i += length;
        if (marker != kStartOfScan)
            continue;
        // The entropy-coded data runs to the next marker that is neither a stuffed zero nor a
        // restart marker.
        while (i < n) {
            if (b[i] == kMarker && i + 1 < n && b[i + 1] != 0 && !standsAlone(b[i + 1]) &&
                b[i + 1] != kMarker)
                break;
            ++i;
        }
    }
    return false;
}
