#include "MemoryBlock.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "TQBParcel.h"

namespace {
constexpr quint32 kMaxTextBytes = 104857600;

// What a live block was made with: its payload size and a digest of the payload, so a block
// whose bytes were changed afterwards is refused instead of read.
struct BlockInfo {
    quint32 size;
    quint64 digest;
};

// FNV-1a: each step is a bijection of the state, so any single changed byte changes the digest.
quint64 digestOf(const char* bytes, quint32 n) {
    quint64 h = 14695981039346656037ull;
    for (quint32 i = 0; i < n; ++i) {
        h ^= quint8(bytes[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Live blocks. Blocks cross threads (the log writer), so the registry is locked.
struct Registry {
    std::mutex lock;
    std::unordered_map<const void*, BlockInfo> blocks;
};
Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: blocks may be freed during exit
    return *r;
}

void* makeBlock(const QByteArray& payload) {
    const quint32 n = quint32(payload.size());
    auto* block = static_cast<char*>(std::malloc(size_t(n) + 4));
    if (!block)
        return nullptr;
    std::memcpy(block, &n, 4);
    std::memcpy(block + 4, payload.constData(), n);
    const BlockInfo info{n, digestOf(block + 4, n)};
    std::lock_guard g(registry().lock);
    registry().blocks[block] = info;
    return block;
}

// The payload of a live block, or false. The stored length must not exceed the size the block
// was made with, and the payload must be unchanged since then.
bool readBlock(const void* block, QByteArray* payload, quint32* storedLength) {
    if (!block)
        return false;
    std::lock_guard g(registry().lock);
    auto it = registry().blocks.find(block);
    if (it == registry().blocks.end())
        return false;
    quint32 n = 0;
    std::memcpy(&n, block, 4);
    if (storedLength)
        *storedLength = n;
    if (n > it->second.size)
        return false;
    const char* bytes = static_cast<const char*>(block) + 4;
    if (digestOf(bytes, it->second.size) != it->second.digest)
        return false;
    *payload = QByteArray(bytes, qsizetype(n));
    return true;
}
}  // namespace

void* Parcel2Mem(const TQBParcel* parcel) {
    return parcel ? makeBlock(parcel->Serialize()) : nullptr;
}

bool Mem2Parcel(const void* block, TQBParcel* parcel) {
    QByteArray payload;
    if (!parcel || !readBlock(block, &payload, nullptr))
        return false;
    return parcel->Deserialize(payload);
}

void* Str2Mem(const QString& text) {
    return makeBlock(text.toUtf8());
}

QString Mem2Str(const void* block) {
    QByteArray payload;
    quint32 n = 0;
    if (!readBlock(block, &payload, &n))
        return {};
    if (n < 1 || n > kMaxTextBytes)
        return {};
    return QString::fromUtf8(payload);
}

bool FreeMemory(void* block) {
    {
        std::lock_guard g(registry().lock);
        if (registry().blocks.erase(block) == 0)
            return false;
    }
    std::free(block);
    return true;
}

bool IsLiveMemory(const void* block) {
    std::lock_guard g(registry().lock);
    return registry().blocks.count(block) != 0;
}
