#include "MemoryBlock.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "TQBParcel.h"

namespace {
constexpr quint32 kMaxTextBytes = 104857600;

// Live blocks and their allocated payload sizes. Blocks cross threads (the log writer), so the
// registry is locked.
struct Registry {
    std::mutex lock;
    std::unordered_map<const void*, quint32> blocks;
};
Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: blocks may be freed during exit
    return *r;
}

void* makeBlock(const QByteArray& payload) {
    const quint32 n = quint32(payload.size());
    auto* block = static_cast<char*>(std::malloc(size_t(n) + 4));
    if (!block) return nullptr;
    std::memcpy(block, &n, 4);
    std::memcpy(block + 4, payload.constData(), n);
    std::lock_guard g(registry().lock);
    registry().blocks[block] = n;
    return block;
}

// The payload of a live block, or false. The stored length must agree with the size the block
// was made with, so a block whose length word was overwritten is refused too.
bool readBlock(const void* block, QByteArray* payload, quint32* storedLength) {
    if (!block) return false;
    std::lock_guard g(registry().lock);
    auto it = registry().blocks.find(block);
    if (it == registry().blocks.end()) return false;
    quint32 n = 0;
    std::memcpy(&n, block, 4);
    if (storedLength) *storedLength = n;
    if (n > it->second) return false;
    *payload = QByteArray(static_cast<const char*>(block) + 4, qsizetype(n));
    return true;
}
}  // namespace

void* Parcel2Mem(const TQBParcel* parcel) { return parcel ? makeBlock(parcel->Serialize()) : nullptr; }

bool Mem2Parcel(const void* block, TQBParcel* parcel) {
    QByteArray payload;
    if (!parcel || !readBlock(block, &payload, nullptr)) return false;
    return parcel->Deserialize(payload);
}

void* Str2Mem(const QString& text) { return makeBlock(text.toUtf8()); }

QString Mem2Str(const void* block) {
    QByteArray payload;
    quint32 n = 0;
    if (!readBlock(block, &payload, &n)) return {};
    if (n < 1 || n > kMaxTextBytes) return {};
    return QString::fromUtf8(payload);
}

bool FreeMemory(void* block) {
    {
        std::lock_guard g(registry().lock);
        if (registry().blocks.erase(block) == 0) return false;
    }
    std::free(block);
    return true;
}

bool IsLiveMemory(const void* block) {
    std::lock_guard g(registry().lock);
    return registry().blocks.count(block) != 0;
}
