// The global block: the named shared-memory record of one running client, its fixed layout,
// the reference-counted text fields, and what a module and another process see of it.
#include <QtTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <cerrno>
#include <cstring>

#include "FixtureModules.h"
#include "QBException.h"
#include "QbHandles.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"

namespace {
// Handles of this test run only, far from any process id.
quint32 testHandle(int k) {
    return (1u << 30) + quint32(QCoreApplication::applicationPid()) * 4 + quint32(k);
}

qint64 objectSize(quint32 handle) {
    struct stat st {};
    const QByteArray path = "/dev/shm" + GlobalVarName(handle).toLatin1();
    return stat(path.constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

int viewsMapped(quint32 handle) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count(GlobalVarName(handle).toLatin1() + '\n'));
}

QString runChild(quint32 handle, int newMasterId) {
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/globalvar_child"),
                {QString::number(handle), QString::number(newMasterId)});
    if (!child.waitForFinished(10000) || child.exitCode() != 0)
        return QStringLiteral("failed: ") + child.readAllStandardError();
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}
}  // namespace

class TestGlobalVar : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        CloseGlobalVar();
        for (int k = 0; k < 4; ++k) UnlinkGlobalVar(testHandle(k));
        UnlinkGlobalVar(quint32(QCoreApplication::applicationPid()));
    }

    void nameCarriesTheHandle() {
        QCOMPARE(GlobalVarName(4242), QStringLiteral("/GlobalMemoryVariantOf4242"));
    }

    void newBlockIsZeroOfItsSize_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("full") << kGlobalVarSize;
        QTest::newRow("without CameraIndex") << kGlobalVarShortSize;
    }
    void newBlockIsZeroOfItsSize() {
        QFETCH(int, size);
        OpenGlobalVar(testHandle(0), size);
        QVERIFY(GlobalVar);
        QCOMPARE(GlobalVarSize(), size);
        QCOMPARE(objectSize(testHandle(0)), qint64(size));
        const QByteArray zeros(size, '\0');
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(GlobalVar), size), zeros);
        QCOMPARE(GlobalString(&TGlobalVar::DataId), QString());
        QCOMPARE(GlobalObject(&TGlobalVar::Arguments), nullptr);
    }

    void openingTwiceMapsOnce() {
        OpenGlobalVar(testHandle(0));
        TGlobalVar* first = GlobalVar;
        first->MasterId = 5;
        OpenGlobalVar(testHandle(0));
        OpenGlobalVar(testHandle(1));  // still the first block: this deliverable has one open
        QCOMPARE(GlobalVar, first);
        QCOMPARE(viewsMapped(testHandle(0)), 1);
        QCOMPARE(objectSize(testHandle(1)), qint64(-1));
        // Closed and opened again: the values written before are still there.
        CloseGlobalVar();
        QCOMPARE(viewsMapped(testHandle(0)), 0);
        OpenGlobalVar(testHandle(0));
        QCOMPARE(GlobalVar->MasterId, 5);
    }

    // A 40-byte block made by SnapCheck, ExtraColumn or Attendance is grown, not overrun, when a
    // deliverable with the full record opens it.
    void shortBlockGrowsForTheFullRecord() {
        OpenGlobalVar(testHandle(0), kGlobalVarShortSize);
        GlobalVar->MasterId = 9;
        CloseGlobalVar();
        OpenGlobalVar(testHandle(0), kGlobalVarSize);
        QCOMPARE(objectSize(testHandle(0)), qint64(kGlobalVarSize));
        QCOMPARE(GlobalVar->MasterId, 9);
        QCOMPARE(GlobalVar->CameraIndex, 0);
        GlobalVar->CameraIndex = 2;
        CloseGlobalVar();
        OpenGlobalVar(testHandle(0), kGlobalVarShortSize);  // and never shrunk
        QCOMPARE(objectSize(testHandle(0)), qint64(kGlobalVarSize));
    }

    void textFieldsReleaseWhatTheyHeld() {
        OpenGlobalVar(testHandle(0));
        QVERIFY(SetGlobalString(&TGlobalVar::MasterName, QStringLiteral("张三")));
        const quint32 first = GlobalVar->MasterName;
        QCOMPARE(QbHandleRefCount(first), 1);
        QVERIFY(SetGlobalString(&TGlobalVar::MasterName, QStringLiteral("李四")));
        QCOMPARE(QbHandleRefCount(first), 0);
        QCOMPARE(QbStringHandleText(first), QString());
        QCOMPARE(GlobalString(&TGlobalVar::MasterName), QStringLiteral("李四"));
        const quint32 second = GlobalVar->MasterName;
        QVERIFY(SetGlobalString(&TGlobalVar::MasterName, QString()));
        QCOMPARE(GlobalVar->MasterName, 0u);
        QCOMPARE(QbHandleRefCount(second), 0);
        // A field holding garbage (a stale or forged handle) reads as empty text.
        GlobalVar->ShpNo = 0x7ffffff0;
        QCOMPARE(GlobalString(&TGlobalVar::ShpNo), QString());
    }

    void objectFieldHoldsALiveObjectOrNone() {
        OpenGlobalVar(testHandle(0));
        struct Settings {
            int Sys_ExitAutoDBBak = 1;
        } settings;
        QVERIFY(SetGlobalObject(&TGlobalVar::Arguments, &settings));
        QCOMPARE(GlobalObjectAs<Settings>(&TGlobalVar::Arguments)->Sys_ExitAutoDBBak, 1);
        const quint32 handle = GlobalVar->Arguments;
        QVERIFY(SetGlobalObject(&TGlobalVar::Arguments, nullptr));  // freed and cleared in one step
        QCOMPARE(GlobalVar->Arguments, 0u);
        QCOMPARE(QbObjectFromHandle(handle), nullptr);
        QCOMPARE(GlobalObject(&TGlobalVar::Arguments), nullptr);
    }

    void closedBlockAnswersEmpty() {
        QVERIFY(!GlobalVar);
        QCOMPARE(GlobalVarSize(), 0);
        QCOMPARE(GlobalString(&TGlobalVar::DataId), QString());
        QVERIFY(!SetGlobalString(&TGlobalVar::DataId, QStringLiteral("kelt")));
        QVERIFY(!SetGlobalObject(&TGlobalVar::Arguments, this));
        QCOMPARE(GlobalObject(&TGlobalVar::Arguments), nullptr);
        CloseGlobalVar();
        QVERIFY(!UnlinkGlobalVar(testHandle(3)));
    }

    // When the object cannot be opened the system's error text arrives as EOSError and nothing
    // stays half open.
    void openFailureRaisesTheSystemError() {
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit none = saved;
        none.rlim_cur = 0;  // no file descriptor can be opened
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
        QString message;
        try {
            OpenGlobalVar(testHandle(2));
        } catch (const EOSError& e) {
            message = e.Message();
        }
        setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(message, QString::fromLocal8Bit(std::strerror(EMFILE)));
        QVERIFY(!GlobalVar);
        OpenGlobalVar(testHandle(2));
        QVERIFY(GlobalVar);
    }

    // A block that cannot be opened (here a folder stands where the object should be) stops a
    // module's Mount with the system's error text, and the module is unloaded; Meeting and
    // Department do not open the block and mount all the same.
    void mountFailsWhenTheBlockCannotBeOpened_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("mounts");
        QTest::newRow("opens the block") << "FxSwipe" << false;
        QTest::newRow("without CameraIndex") << "FxAttendance" << false;
        QTest::newRow("no block") << "FxMeeting" << true;
    }
    void mountFailsWhenTheBlockCannotBeOpened() {
        QFETCH(QString, module);
        QFETCH(bool, mounts);
        const quint32 handle = testHandle(3);
        const QString folder = QStringLiteral("/dev/shm") + GlobalVarName(handle);
        QVERIFY(QDir().mkpath(folder));
        // What the system says when that name is opened.
        const int fd = shm_open(GlobalVarName(handle).toLatin1().constData(), O_RDWR, 0600);
        QCOMPARE(fd, -1);
        const QString systemText = QString::fromLocal8Bit(std::strerror(errno));
        qApp->setProperty("ApplicationHandle", handle);
        TQBClientModule m;
        m.ModuleFile = fixtureModule(module);
        bool mounted = false;
        QString message;
        try {
            mounted = m.Mount(qApp, nullptr);
        } catch (const EOSError& e) {
            message = e.Message();
        }
        qApp->setProperty("ApplicationHandle", QVariant());
        QDir().rmdir(folder);
        QCOMPARE(mounted, mounts);
        QCOMPARE(m.Mounted(), mounts);
        QCOMPARE(isMapped(m.ModuleFile), mounts);
        QCOMPARE(message, mounts ? QString() : systemText);
    }

    // Another client process has its own block; a process opening the same name shares the
    // bytes, but text handles mean nothing outside the process that made them.
    void otherProcessesHaveTheirOwnBlock() {
        OpenGlobalVar(testHandle(0));
        GlobalVar->MasterId = 11;
        SetGlobalString(&TGlobalVar::DataId, QStringLiteral("kelt"));
        QCOMPARE(runChild(testHandle(1), 22), QStringLiteral("0"));
        QCOMPARE(GlobalVar->MasterId, 11);
        QCOMPARE(runChild(testHandle(1), 23), QStringLiteral("22"));  // its block lives on
        QCOMPARE(runChild(testHandle(0), 33), QStringLiteral("11"));
        QCOMPARE(GlobalVar->MasterId, 33);
        QCOMPARE(GlobalString(&TGlobalVar::DataId), QStringLiteral("kelt"));
    }

    // The program's values are there for a module at once; what the module writes is there for
    // the program at once, and stays after the module is unloaded.
    void moduleSharesTheProgramsBlock_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("mappedByModule");
        QTest::newRow("full record") << "FxMain" << kGlobalVarSize;
        QTest::newRow("without CameraIndex") << "FxAttendance" << kGlobalVarShortSize;
    }
    void moduleSharesTheProgramsBlock() {
        QFETCH(QString, module);
        QFETCH(int, mappedByModule);
        const quint32 handle = quint32(QCoreApplication::applicationPid());
        OpenGlobalVar(handle);
        SetGlobalString(&TGlobalVar::DataId, QStringLiteral("kelt"));
        SetGlobalString(&TGlobalVar::MasterName, QStringLiteral("管理员"));
        GlobalVar->MasterId = 42;
        {
            TQBClientModule m;
            m.ModuleFile = fixtureModule(module);
            QVERIFY2(m.Mount(qApp, nullptr), qPrintable(m.LastError()));
            QCOMPARE(viewsMapped(handle), 2);
            const int id = m.FormCreate();
            m.InParcel()->PutBooleanGoods(QStringLiteral("ReadGlobal"), true);
            m.InParcel()->PutBooleanGoods(QStringLiteral("WriteMeetingId"), true);
            m.InParcel()->PutIntegerGoods(QStringLiteral("CloseAfter"), 0);
            QVERIFY(m.FormShowModal(id, nullptr));
            const TQBParcel& out = *m.OutParcel();
            QCOMPARE(out.GetStringGoods(QStringLiteral("DataId")), QStringLiteral("kelt"));
            QCOMPARE(out.GetStringGoods(QStringLiteral("MasterName")), QStringLiteral("管理员"));
            QCOMPARE(out.GetIntegerGoods(QStringLiteral("MasterId")), 42);
            QCOMPARE(out.GetIntegerGoods(QStringLiteral("MappedSize")), mappedByModule);
            QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("17号会议"));
        }
        QCOMPARE(viewsMapped(handle), 1);  // the module's view went with the module
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("17号会议"));
        QCOMPARE(objectSize(handle), qint64(kGlobalVarSize));
    }
};

QTEST_MAIN(TestGlobalVar)
#include "test_globalvar.moc"
