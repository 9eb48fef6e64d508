#pragma once
// Where the test modules are, and whether a library is mapped into this process.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QWidget>

inline QString fixtureModule(const QString& name) {
    return QFileInfo(qEnvironmentVariable("ROLLCALL_TEST_MODULE_DIR") + QLatin1Char('/') + name +
                     QStringLiteral(".dll"))
        .absoluteFilePath();
}

inline bool isMapped(const QString& file) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(QFile::encodeName(QFileInfo(file).canonicalFilePath()));
}

// Every live fixture form in the process.
inline QSet<QWidget*> fixtureForms() {
    QSet<QWidget*> forms;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("FixtureForm"))
            forms.insert(w);
    return forms;
}

#include <sys/mman.h>

// Modules that map the global block create it under this process's id when the test has not;
// tests remove it again.
inline void unlinkGlobalBlockOfThisProcess() {
    shm_unlink(QStringLiteral("/GlobalMemoryVariantOf%1")
                   .arg(QCoreApplication::applicationPid())
                   .toLatin1()
                   .constData());
}
