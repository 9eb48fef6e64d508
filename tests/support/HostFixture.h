#pragma once
// The program's side of a module test: a real qbnode with a connection to it, and this
// process's global block, as the program has them before it opens any module. A test holds one
// (or derives from it next to QObject) and starts it from initTestCase.
//
//   QVERIFY2(StartHost(), qPrintable(HostError()));   // initTestCase
//   StopHost();                                        // cleanupTestCase
#include <QString>
#include <QStringList>
#include <memory>

#include "QbnodeFixture.h"
#include "TUserConnection.h"

class HostFixture {
public:
    HostFixture() = default;
    ~HostFixture();
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    // Starts qbnode, connects to it and opens the global block with that DataId (a null text
    // leaves DataId unset); false with the reason in HostError().
    bool StartHost(const QString& dataId = QStringLiteral("kelt"));
    // Closes and removes the global block and the modules LinkModule linked; safe to call twice.
    void StopHost();
    QString HostError() const { return hostError_; }

    // Links the built module of that name into the modules folder beside the running test,
    // where the main window and the modules that open other modules look for it.
    bool LinkModule(const QString& name);

    QbnodeFixture server;
    std::unique_ptr<TUserConnection> connection;
    quint32 handle = 0;

private:
    QString hostError_;
    QStringList linked_;
    bool globalBlockOpen_ = false;
};
