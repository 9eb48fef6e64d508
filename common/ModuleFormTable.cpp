#include "ModuleFormTable.h"

#include <QApplication>
#include <QThread>
#include <algorithm>

namespace {
TModuleState state;
}

TModuleState& ModuleState() {
    return state;
}

TModuleState::~TModuleState() {
    // Widgets can only be deleted while the application lives and on its thread; at process
    // exit after the application is gone they are left to the end of the process.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        std::vector<TFormEntry> open;
        open.swap(FormTable);
        for (TFormEntry& entry : open) delete entry.Form.data();  // also frees its OutParcel
        // Deferred deletes posted by the forms run module code: flush them before the unmap.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    FormTable.clear();
}

TFormEntry* TModuleState::Find(int32_t id) {
    auto it = std::find_if(FormTable.begin(), FormTable.end(),
                           [id](const TFormEntry& e) { return e.Id == id; });
    return it == FormTable.end() ? nullptr : &*it;
}

void TModuleState::Remove(int32_t id) {
    auto it = std::find_if(FormTable.begin(), FormTable.end(),
                           [id](const TFormEntry& e) { return e.Id == id; });
    if (it != FormTable.end())
        FormTable.erase(it);
}
