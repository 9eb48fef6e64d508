/*
 * Brings up the program's side of a module test in a fixed order: locale, server, connection, then
 * the global block. Each failure leaves its reason in hostError_. StopHost removes the linked
 * module files and closes the block, and the destructor calls it so that a test that never stops
 * the host still cleans up.
 */
#include "HostFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "ModuleUnderTest.h"
#include "ProgramLocale.h"
#include "UGlobalVar.h"

HostFixture::~HostFixture() {
    StopHost();
}

bool HostFixture::StartHost(const QString& dataId) {
    // The program's locale, as its start-up sets it before any module's window is made.
    UseChineseLocale();
    if (!server.Start()) {
        hostError_ = server.LastError();
        return false;
    }
    connection = server.NewConnection();
    if (!connection || !connection->Connected()) {
        hostError_ = QStringLiteral("no connection to qbnode");
        return false;
    }
    handle = ApplicationHandleOf(qApp);
    OpenGlobalVar(handle);
    // The flag is set only once OpenGlobalVar has run, so StopHost closes and unlinks the block
    // only when a start got this far. A second StopHost finds it false and does nothing.
    globalBlockOpen_ = true;
    if (!dataId.isNull())
        SetGlobalString(&TGlobalVar::DataId, dataId);
    return true;
}

void HostFixture::StopHost() {
    for (const QString& file : linked_) QFile::remove(file);
    linked_.clear();
    if (globalBlockOpen_) {
        CloseGlobalVar();
        UnlinkGlobalVar(handle);
        globalBlockOpen_ = false;
    }
}

bool HostFixture::LinkModule(const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/modules/");
    if (!QDir().mkpath(dir)) {
        hostError_ = QStringLiteral("cannot make ") + dir;
        return false;
    }
    const QString target = dir + name + QStringLiteral(".dll");
    // A link left from an earlier run is removed first, because QFile::link returns false when the
    // link name already exists.
    QFile::remove(target);
    if (!QFile::link(ModuleUnderTest::ProgramModuleFile(name), target)) {
        hostError_ = QStringLiteral("cannot link ") + target;
        return false;
    }
    linked_ << target;
    return true;
}
