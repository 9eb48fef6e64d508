// A global block left behind by a client that died (kill -9) under the same process id: the
// program starts from a fresh all-zero block, while a module still opens the program's block.
#include <QtTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QProcess>

#include "UGlobalVar.h"

namespace {
// A handle of this test run only, far from any process id.
quint32 testHandle() {
    return (1u << 30) + quint32(QCoreApplication::applicationPid()) * 4 + 3;
}

// What a crashed client leaves: the named object with its operator and text handles set.
bool leaveStaleBlock(quint32 handle, TGlobalVar** view) {
    const QByteArray name = GlobalVarName(handle).toLatin1();
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, kGlobalVarSize) != 0)
        return false;
    void* mapped = mmap(nullptr, kGlobalVarSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    *view = static_cast<TGlobalVar*>(mapped);
    (*view)->DataId = 17;
    (*view)->MasterId = 42;
    (*view)->MasterName = 18;
    (*view)->Arguments = 19;
    (*view)->MeetingId = 20;
    (*view)->CameraIndex = 2;
    return true;
}
}  // namespace

class TestStaleBlock : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        CloseGlobalVar();
        UnlinkGlobalVar(testHandle());
    }

    void programStartsFromAFreshBlock() {
        TGlobalVar* stale = nullptr;
        QVERIFY(leaveStaleBlock(testHandle(), &stale));
        CreateGlobalVar(testHandle());
        QVERIFY(GlobalVar);
        QCOMPARE(GlobalVarSize(), kGlobalVarSize);
        const QByteArray zero(kGlobalVarSize, '\0');
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(GlobalVar), kGlobalVarSize), zero);
        // The old object is not shared with the new client any more.
        stale->MasterId = 43;
        QCOMPARE(GlobalVar->MasterId, 0);
        munmap(stale, kGlobalVarSize);

        // A module of the program (another process here) opens the program's block.
        GlobalVar->MasterId = 7;
        QProcess child;
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/globalvar_child"),
                    {QString::number(testHandle()), QStringLiteral("8")});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(child.readAllStandardOutput().startsWith("7 "), "the module saw another block");
        QCOMPARE(GlobalVar->MasterId, 8);
    }

    void noStaleBlock() {
        UnlinkGlobalVar(testHandle());
        CreateGlobalVar(testHandle(), kGlobalVarShortSize);
        QCOMPARE(GlobalVarSize(), kGlobalVarShortSize);
        QCOMPARE(GlobalVar->MasterId, 0);
    }
};

QTEST_GUILESS_MAIN(TestStaleBlock)
#include "test_stale_block.moc"
