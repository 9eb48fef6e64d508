#pragma once
// The state of one loaded module: its open forms, the next id and the module lock. It lives
// in a static object of the module library, so loading the library starts it empty and
// unloading it frees every form that is still open.
#include <QPointer>
#include <cstdint>
#include <mutex>
#include <vector>

#include "TWorkFormBase.h"

class QCoreApplication;
class QScreen;
class TUserConnection;

struct TFormEntry {
    int32_t Id;
    // Guarded: a docked form dies with its panel when a host deletes the panel first.
    QPointer<TWorkFormBase> Form;
};

class TModuleState {
public:
    TModuleState() = default;
    ~TModuleState();  // the library's unload work
    TModuleState(const TModuleState&) = delete;
    TModuleState& operator=(const TModuleState&) = delete;

    std::recursive_mutex Lock;
    std::vector<TFormEntry> FormTable;
    int32_t NextId = 0;
    QCoreApplication* Application = nullptr;
    QScreen* Screen = nullptr;
    TUserConnection* Connection = nullptr;

    // The entry of the id (first match, searched from the start), or nullptr.
    TFormEntry* Find(int32_t id);
    // Removes the entry of the id; the entries behind it keep their order.
    void Remove(int32_t id);
};

TModuleState& ModuleState();
