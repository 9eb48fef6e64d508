// The host side of the module interface: loading, refusing what is no module, unloading for
// real, and task modules. Real fixture libraries, loaded through the real loader.
#include <QtTest>

#include <QTemporaryDir>

#include "FixtureModules.h"
#include "FormatSettings.h"
#include "MemoryBlock.h"
#include "MessageBoxRecorder.h"
#include "ModuleInterface.h"
#include "QBException.h"
#include "QbRoutines.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "TQBWinMessages.h"
#include "TUserConnection.h"

class TestClientModule : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // Every call on a component that holds no module answers false / -1.
    static void verifyInert(TQBClientModule& m) {
        QVERIFY(!m.Mounted());
        QCOMPARE(m.FormCreate(), -1);
        QVERIFY(!m.FormShowModal(0, nullptr));
        QVERIFY(!m.FormShow(0));
        QVERIFY(!m.FormDock(0, nullptr));
        QVERIFY(!m.FormHide(0));
        QVERIFY(!m.FormFree(0));
        QVERIFY(!m.LastError().isEmpty());
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        QFile text(tmp.filePath(QStringLiteral("NotALib.dll")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is a text file, not a library\n");
    }
    void cleanupTestCase() { unlinkGlobalBlockOfThisProcess(); }

    void mountRefusesWhatIsNoModule_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << tmp.filePath(QStringLiteral("Absent.dll"));
        QTest::newRow("not a library") << tmp.filePath(QStringLiteral("NotALib.dll"));
        QTest::newRow("no DllFormInit") << fixtureModule(QStringLiteral("FxNoInit"));
        QTest::newRow("init answers false") << fixtureModule(QStringLiteral("FxInitFalse"));
        QTest::newRow("no file name") << QString();
    }
    void mountRefusesWhatIsNoModule() {
        QFETCH(QString, file);
        TQBClientModule m;
        m.ModuleFile = file;
        QVERIFY(!m.Mount(qApp, nullptr));
        verifyInert(m);
        if (QFileInfo::exists(file))
            QVERIFY(!isMapped(file));
    }

    // Only a file whose version marker names this build's binary interface is loaded. Any
    // other is refused before its code runs (no constructor, no export), with the reason and a
    // line for the client log, sent to the host application as its log message.
    void refusesFilesOfAnotherInterface_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("task");
        QTest::addColumn<QString>("why");
        const QString next = QStringLiteral("的接口版本为%1").arg(kModuleInterface + 1);
        QTest::newRow("module for the next interface")
            << fixtureModule(QStringLiteral("FxOtherInterface")) << false << next;
        QTest::newRow("task for the next interface")
            << fixtureModule(QStringLiteral("FxTaskOtherInterface")) << true << next;
        QTest::newRow("module of an earlier build")
            << fixtureModule(QStringLiteral("FxNoInterface")) << false
            << QStringLiteral("（版本1.0.0.1）未注明接口版本");
        QTest::newRow("file without a marker") << tmp.filePath(QStringLiteral("NotALib.dll"))
                                               << false << QStringLiteral("没有版本标记");
    }
    void refusesFilesOfAnotherInterface() {
        QFETCH(QString, file);
        QFETCH(bool, task);
        QFETCH(QString, why);
        QVERIFY(GetFileInterface(file) != kModuleInterface);
        qunsetenv("ROLLCALL_FIXTURE_LOADED");
        TQBWinMessages log;
        log.RegisterMessage(QStringLiteral("QBClient_LogMsg"));
        QSignalSpy arrived(&log, &TQBWinMessages::OnMsgArrived);
        qApp->setProperty("ApplicationHandle", 4321);
        TQBClientModule m;
        if (task) {
            QVERIFY(!m.ExecuteTask(file, 8765));
            QVERIFY(!m.InParcel()->GoodsExists(QStringLiteral("ApplicationHandle")));
        } else {
            m.ModuleFile = file;
            QVERIFY(!m.Mount(qApp, nullptr));
        }
        qApp->setProperty("ApplicationHandle", QVariant());
        const QString reason = QStringLiteral("模块文件%1%2，与本程序的接口版本%3不符，拒绝加载！")
                                   .arg(file, why)
                                   .arg(kModuleInterface);
        QCOMPARE(m.LastError(), reason);
        verifyInert(m);
        QVERIFY(!isMapped(file));
        QVERIFY2(qEnvironmentVariableIsEmpty("ROLLCALL_FIXTURE_LOADED"),
                 qPrintable(qEnvironmentVariable("ROLLCALL_FIXTURE_LOADED")));
        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(arrived[0][2].toUInt(), task ? 8765u : 4321u);
        void* block = reinterpret_cast<void*>(arrived[0][3].value<quintptr>());
        QCOMPARE(Mem2Str(block), QStringLiteral("*** ") + reason);
        QVERIFY(FreeMemory(block));
    }
    // The same module built for this interface loads, and its code runs.
    void loadsFilesOfThisInterface() {
        const QString file = fixtureModule(QStringLiteral("FxProbe"));
        QCOMPARE(GetFileInterface(file), kModuleInterface);
        qunsetenv("ROLLCALL_FIXTURE_LOADED");
        TQBClientModule m;
        m.ModuleFile = file;
        QVERIFY2(m.Mount(qApp, nullptr), qPrintable(m.LastError()));
        QCOMPARE(qEnvironmentVariable("ROLLCALL_FIXTURE_LOADED"), QStringLiteral("FxProbe"));
        QCOMPARE(m.FormCreate(), 0);
        QVERIFY(m.FormFree(0));
        m.Dismount();
        QVERIFY(!isMapped(file));
    }

    void exceptionFromInitReachesMountAfterUnload() {
        const QString file = fixtureModule(QStringLiteral("FxInitThrows"));
        TQBClientModule m;
        m.ModuleFile = file;
        try {
            m.Mount(qApp, nullptr);
            QFAIL("Mount did not raise");
        } catch (const EQBException& e) {
            // The library is gone already; the copy must not need it.
            QVERIFY(!isMapped(file));
            QCOMPARE(e.Message(), QStringLiteral("init failed in the module"));
            QVERIFY2(e.ClassName().contains(QLatin1String("FixtureInitError")),
                     qPrintable(e.ClassName()));
        }
        verifyInert(m);
    }

    // Load, dock, free, unload, twice: the library really leaves the process each time, and a
    // new load starts its ids at 0 again.
    void moduleLeavesProcessAtDismount() {
        const QString file = fixtureModule(QStringLiteral("FxSwipe"));
        QVERIFY(!isMapped(file));
        QWidget panel;
        panel.resize(400, 300);
        panel.show();
        for (int round = 0; round < 2; ++round) {
            TQBClientModule m;
            m.ModuleFile = file;
            QVERIFY2(m.Mount(qApp, nullptr), qPrintable(m.LastError()));
            QVERIFY(isMapped(file));
            const int id = m.FormCreate();
            QCOMPARE(id, 0);
            QVERIFY(m.FormDock(id, &panel));
            QVERIFY(m.FormFree(id));
            m.Dismount();
            QVERIFY2(!isMapped(file), "module still mapped after Dismount");
            // Nothing of the module stays registered with Qt: a lookup would read its unmapped
            // code.
            QVERIFY(!QMetaType::fromName("Fixture::TWorkForm*").isValid());
            QVERIFY(!QMetaType::fromName("TWorkFormBase*").isValid());
            verifyInert(m);
        }
    }

    // Unloading with forms still open (hidden, shown, docked, after a modal display) frees them
    // all; the host's application and panel live on.
    void unloadFreesOpenForms() {
        const QString file = fixtureModule(QStringLiteral("FxMain"));
        QWidget panel;
        panel.show();
        {
            TQBClientModule m;
            m.ModuleFile = file;
            QVERIFY(m.Mount(qApp, nullptr));
            const int hidden = m.FormCreate();
            const int shown = m.FormCreate();
            const int docked = m.FormCreate();
            const int modal = m.FormCreate();
            QCOMPARE(QList<int>({hidden, shown, docked, modal}), QList<int>({0, 1, 2, 3}));
            QCOMPARE(fixtureForms().size(), 4);
            QVERIFY(m.FormShow(shown));
            QVERIFY(m.FormDock(docked, &panel));
            m.InParcel()->PutIntegerGoods(QStringLiteral("CloseAfter"), 0);
            m.InParcel()->PutStringGoods(QStringLiteral("PutOut"), QStringLiteral("x"));
            QVERIFY(m.FormShowModal(modal, nullptr));
            QVERIFY(!m.OutParcel()->GetStringGoods(QStringLiteral("Echo")).isEmpty());
        }  // the component's destructor dismounts
        QVERIFY(fixtureForms().isEmpty());
        QVERIFY(panel.children().isEmpty());
        QVERIFY(!isMapped(file));
        QVERIFY(QApplication::instance());
        QWidget after;  // the application still makes widgets
        after.show();
        QVERIFY(after.isVisible());
    }

    // A module registers and posts system messages with names that are literals of its own
    // code; the name table and the queued message must still read them after the unload.
    void messagesOutliveTheModuleThatSentThem() {
        const QString file = fixtureModule(QStringLiteral("FxSwipe"));
        TQBWinMessages receiver;
        QSignalSpy arrived(&receiver, &TQBWinMessages::OnMsgArrived);
        {
            TQBClientModule m;
            m.ModuleFile = file;
            QVERIFY(m.Mount(qApp, nullptr));
            const int id = m.FormCreate();
            m.InParcel()->PutBooleanGoods(QStringLiteral("PostFixtureMessage"), true);
            QVERIFY(m.FormShow(id));
            QVERIFY(m.FormFree(id));
        }
        QVERIFY(!isMapped(file));
        const QString name = QString::fromUtf8("QBClient_FixtureMsg");
        QVERIFY(receiver.RegisterMessage(name) >= 0xC000);
        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(arrived[0][1].toString(), name);
        QCOMPARE(arrived[0][2].toUInt(), 7u);
    }

    // Date formats a module sets serve the whole process, also after the module is gone; a
    // test reads the boxes a module showed after the module is gone.
    void whatAModuleLeftOutlivesIt() {
        const FormatSettings defaults = GetFormatSettings();
        const QString file = fixtureModule(QStringLiteral("FxSwipe"));
        MessageBoxRecorder boxes;
        {
            TQBClientModule m;
            m.ModuleFile = file;
            QVERIFY(m.Mount(qApp, nullptr));
            const int id = m.FormCreate();
            m.InParcel()->PutBooleanGoods(QStringLiteral("ShowBox"), true);
            m.InParcel()->PutBooleanGoods(QStringLiteral("SetFormats"), true);
            QVERIFY(m.FormShow(id));
        }
        QVERIFY(!isMapped(file));
        const QString date = DateToStr(QDate(2026, 12, 17));
        SetFormatSettings(defaults);
        QCOMPARE(date, QStringLiteral("17.12.2026"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("模块提示"));
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    }

    void mountTwiceReplacesTheModule() {
        TQBClientModule m;
        m.ModuleFile = fixtureModule(QStringLiteral("FxSwipe"));
        QVERIFY(m.Mount(qApp, nullptr));
        QCOMPARE(m.FormCreate(), 0);
        m.ModuleFile = fixtureModule(QStringLiteral("FxRoster"));
        QVERIFY(m.Mount(qApp, nullptr));
        QVERIFY(!isMapped(fixtureModule(QStringLiteral("FxSwipe"))));
        QCOMPARE(m.FormCreate(), 0);
    }

    void executeTaskPassesConnectionAndHandle() {
        const QString file = fixtureModule(QStringLiteral("FxTask"));
        TUserConnection connection;
        TQBClientModule m;
        m.UserConnection = &connection;
        m.InParcel()->PutAnsiStringGoods(QStringLiteral("DataId"),
                                         QStringLiteral("kelt"));  // left from a login
        m.InParcel()->PutBooleanGoods(QStringLiteral("TaskResult"), true);
        QVERIFY(m.ExecuteTask(file, 4321));
        QVERIFY(!isMapped(file));
        const TQBParcel& out = *m.OutParcel();
        QCOMPARE(out.GetIntegerGoods(QStringLiteral("SeenConnAddr")),
                 qint64(reinterpret_cast<quintptr>(&connection)));
        QCOMPARE(out.GetIntegerGoods(QStringLiteral("SeenHandle")), 4321);
        QCOMPARE(out.GetStringGoods(QStringLiteral("SeenDataId")), QStringLiteral("kelt"));
        QCOMPARE(m.InParcel()->GetIntegerGoods(QStringLiteral("ApplicationHandle")), 4321);
        // What the task put into the host's parcel is still readable with the task unloaded.
        QCOMPARE(m.InParcel()->GetStringGoods(QStringLiteral("TaskWasHere")),
                 QStringLiteral("任务模块"));
        QCOMPARE(m.InParcel()->GetBinaryGoods(QStringLiteral("TaskBytes")), QByteArray("\x01\x02"));

        // The task's own answer comes back; no block leaves the output parcel as it was.
        m.InParcel()->PutBooleanGoods(QStringLiteral("TaskResult"), false);
        QVERIFY(!m.ExecuteTask(file, 4321));
        m.InParcel()->PutBooleanGoods(QStringLiteral("TaskNoBlock"), true);
        QVERIFY(m.ExecuteTask(file, 1));
        QCOMPARE(m.OutParcel()->GetIntegerGoods(QStringLiteral("SeenHandle")), 4321);
        QVERIFY(!m.Mounted());
    }

    void executeTaskRefusals() {
        TQBClientModule m;
        m.OutParcel()->PutStringGoods(QStringLiteral("Keep"), QStringLiteral("1"));
        QVERIFY(!m.ExecuteTask(tmp.filePath(QStringLiteral("Absent.dll")), 1));
        QVERIFY(!m.ExecuteTask(tmp.filePath(QStringLiteral("NotALib.dll")), 1));
        // A library without "LocalProcess" is unloaded without a call: nothing is put.
        const QString plain = fixtureModule(QStringLiteral("FxSwipe"));
        QVERIFY(!m.ExecuteTask(plain, 1));
        QVERIFY(!isMapped(plain));
        QVERIFY(!m.InParcel()->GoodsExists(QStringLiteral("ApplicationHandle")));
        QCOMPARE(m.OutParcel()->GetStringGoods(QStringLiteral("Keep")), QStringLiteral("1"));
    }

    void exceptionFromTaskKeepsItsType() {
        const QString file = fixtureModule(QStringLiteral("FxTask"));
        TQBClientModule m;
        m.InParcel()->PutBooleanGoods(QStringLiteral("TaskThrow"), true);
        try {
            m.ExecuteTask(file, 1);
            QFAIL("ExecuteTask did not raise");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("task failed"));
            QCOMPARE(e.ClassName(), QStringLiteral("EDatabaseError"));
        }
        QVERIFY(!isMapped(file));
    }
};

QTEST_MAIN(TestClientModule)
#include "test_client_module.moc"
