/*
 * Finds where a file is mapped in this process by reading /proc/self/maps, and can then cover
 * those exact ranges with inaccessible anonymous mappings so that nothing else is placed there.
 * Each range ends up held, counted as taken, or recorded as a fault. The destructor unmaps only
 * the held ones.
 */
#include "ModuleMappings.h"

#include <sys/mman.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

QList<AddressRange> MappedRanges(const QString& file) {
    QList<AddressRange> ranges;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return ranges;
    // The canonical path is matched against the end of each maps line. A file that does not exist
    // gives an empty path, which matches nothing, so the result is empty.
    const QByteArray canonical = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (canonical.isEmpty() || !line.endsWith(canonical))
            continue;
        // Each line starts with "start-end" in hex, so "7f00a000-7f00c000 r-xp ..." gives the pair
        // 0x7f00a000, 0x7f00c000.
        const QList<QByteArray> span = line.left(line.indexOf(' ')).split('-');
        ranges.append({span[0].toULongLong(nullptr, 16), span[1].toULongLong(nullptr, 16)});
    }
    return ranges;
}

ReservedRanges::ReservedRanges(const QList<AddressRange>& ranges) {
    for (const auto& [from, to] : ranges) {
        void* at = mmap(reinterpret_cast<void*>(from), to - from, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (at == reinterpret_cast<void*>(from)) {
            held_.append({at, to - from});
        } else if (at == MAP_FAILED && errno == EEXIST) {
            ++taken_;
        } else if (at == MAP_FAILED) {
            faults_ << QStringLiteral("%1: %2")
                           .arg(from, 0, 16)
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            // A kernel that does not know MAP_FIXED_NOREPLACE places the mapping elsewhere.
            munmap(at, to - from);
            faults_ << QStringLiteral("%1: mapped elsewhere").arg(from, 0, 16);
        }
    }
}

ReservedRanges::~ReservedRanges() {
    for (const auto& [at, size] : held_) munmap(at, size);
}
