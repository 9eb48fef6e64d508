#include "QbHandles.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Entry {
    int refs = 0;
    void* object = nullptr;  // set for object handles
    QString text;            // set for string handles
};

struct Table {
    std::mutex lock;
    std::unordered_map<quint32, Entry> entries;
    std::unordered_map<void*, quint32> byObject;
    quint32 last = 0;

    // The next free number after the last one given; skips 0 and live handles after a wrap.
    quint32 fresh() {
        do {
            ++last;
        } while (last == 0 || entries.count(last));
        return last;
    }
};

Table& table() {
    static Table* t = new Table;  // never destroyed: modules may release during exit
    return *t;
}
}  // namespace

quint32 QbStringHandleNew(const QString& text) {
    if (text.isEmpty())
        return 0;
    Table& t = table();
    std::lock_guard g(t.lock);
    const quint32 h = t.fresh();
    // Own storage: a literal made in a module points into the module's code, and the text must
    // outlive the module that stored it.
    t.entries[h] = Entry{1, nullptr, QString(text.constData(), text.size())};
    return h;
}

QString QbStringHandleText(quint32 handle) {
    Table& t = table();
    std::lock_guard g(t.lock);
    auto it = t.entries.find(handle);
    return it == t.entries.end() || it->second.object ? QString() : it->second.text;
}

quint32 QbObjectHandleFor(void* object) {
    if (!object)
        return 0;
    Table& t = table();
    std::lock_guard g(t.lock);
    auto known = t.byObject.find(object);
    if (known != t.byObject.end()) {
        ++t.entries[known->second].refs;
        return known->second;
    }
    const quint32 h = t.fresh();
    t.entries[h] = Entry{1, object, QString()};
    t.byObject[object] = h;
    return h;
}

void* QbObjectFromHandle(quint32 handle) {
    Table& t = table();
    std::lock_guard g(t.lock);
    auto it = t.entries.find(handle);
    return it == t.entries.end() ? nullptr : it->second.object;
}

void QbHandleAddRef(quint32 handle) {
    Table& t = table();
    std::lock_guard g(t.lock);
    auto it = t.entries.find(handle);
    if (it != t.entries.end())
        ++it->second.refs;
}

void QbHandleRelease(quint32 handle) {
    Table& t = table();
    std::lock_guard g(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || --it->second.refs > 0)
        return;
    if (it->second.object)
        t.byObject.erase(it->second.object);
    t.entries.erase(it);
}

int QbHandleRefCount(quint32 handle) {
    Table& t = table();
    std::lock_guard g(t.lock);
    auto it = t.entries.find(handle);
    return it == t.entries.end() ? 0 : it->second.refs;
}
