// The module list at start-up: every module kind, versions and updates, the login, task,
// resident and main control modules, and the program's own self-update.
#include "StartupHarness.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <stdexcept>

#include "MemoryBlock.h"
#include "MessageBoxRecorder.h"
#include "ModuleInterface.h"
#include "QbRoutines.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "upgradeprompt.h"

using namespace startup;

// Drives the client's start-up against a local server to check how it treats the server's module
// list. Each test fills server.rows with rows of file name, kind and optional version, serves
// files with Serve or ServeBytes, installs local copies, starts the server and writes the
// parameter file from SettingsFor(server.node). run(form) then carries THiddenForm through
// start-up, and stop(form) ends it. The checks read the records that StandIn::SeenBy keeps for
// each module, the form's members, GlobalVar and the log lines. The kinds are those named in
// fullStart's comment: 3 updater, 4 login, 8 COM, 6 task, 7 resident, 5 main control and 0 plain.
class TestStartupModules : public StartupTest {
    Q_OBJECT

private slots:
    // Every module kind in one list: the updater, the login with its goods, the COM server (no
    // registration tool here), the task, the resident module and the main control module.
    void fullStart() {
        Client client;
        Server server;
        // Row order matters. The updater's DownloadFileList checked below lists the missing files
        // in this order, leaving out the updater itself.
        server.rows << Row(QStringLiteral("updater.dll"), 3) << Row(QStringLiteral("login.dll"), 4)
                    << Row(QStringLiteral("com.dll"), 8) << Row(QStringLiteral("task.dll"), 6)
                    << Row(QStringLiteral("resident.dll"), 7) << Row(QStringLiteral("MainA.dll"), 5)
                    << Row(QStringLiteral("plain.dll"), 0);
        for (const QString& name : {QStringLiteral("updater.dll"), QStringLiteral("login.dll"),
                                    QStringLiteral("task.dll"), QStringLiteral("resident.dll"),
                                    QStringLiteral("MainA.dll")})
            QVERIFY(server.Serve(name, name));
        QVERIFY(
            server.ServeBytes(QStringLiteral("com.dll"), MarkerFile(QStringLiteral("1.0.0.1"))));
        QVERIFY(
            server.ServeBytes(QStringLiteral("plain.dll"), MarkerFile(QStringLiteral("1.0.0.1"))));
        // Only the updater is installed locally, so the other six files are all missing and must
        // come through the updater's download list.
        QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));

        // This system has no COM registration tool; a stand-in on the PATH shows how it is started.
        const QString tools = client.dir.filePath(QStringLiteral("tools"));
        const QString registered = client.dir.filePath(QStringLiteral("registered.txt"));
        // The script writes each argument on its own line, then its working directory. It writes
        // to a .tmp file and renames it, so the wait at the later existence check never reads a
        // half-written file.
        QVERIFY(WriteFile(tools + QStringLiteral("/RegSvr32"),
                          "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; pwd; } > "
                          "\"$RC_REGSVR_OUT.tmp\" && "
                          "mv \"$RC_REGSVR_OUT.tmp\" \"$RC_REGSVR_OUT\"\n"));
        // Owner read and execute bits are needed for a PATH lookup to start the script.
        QFile(tools + QStringLiteral("/RegSvr32"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The tools folder goes in front of the old PATH, which is put back right after run(form)
        // so no later test finds the script.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools) + ':' + path);
        qputenv("RC_REGSVR_OUT", QFile::encodeName(registered));

        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);
        qputenv("PATH", path);
        // On failure, the whole log is printed as the message so the failing step can be seen.
        QVERIFY2(!form.IsClosed(), qPrintable(client.LogLines().join(QLatin1Char('\n'))));
        // The registration tool may still be running when start-up returns, so the test polls for
        // its output for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(registered), 30000);
        // The expected lines are the module's full path, then the silent switch "/s", then the
        // tool's working directory, which is the canonical modules folder.
        QCOMPARE(QString::fromUtf8(ReadFile(registered)),
                 client.Modules() + QStringLiteral("com.dll\n/s\n") +
                     QDir(client.Modules()).canonicalPath() + QLatin1Char('\n'));
        QCOMPARE(boxes.count(), 0);
        // The updater fetched the other six files.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("updater")).shows, 1);
        // Entries are separated by "\r\n", with one after the last entry too, in row order and
        // without updater.dll.
        QCOMPARE(
            StandIn::SeenBy(QStringLiteral("updater")).Value(QStringLiteral("DownloadFileList")),
            QStringLiteral(
                "login.dll\r\ncom.dll\r\ntask.dll\r\nresident.dll\r\nMainA.dll\r\nplain.dll\r\n"));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("updater")).Value(QStringLiteral("LocalPath")),
                 client.Modules());
        // A kind-0 row is never loaded, yet its file is still downloaded.
        QVERIFY(QFileInfo::exists(client.Modules() + QStringLiteral("plain.dll")));
        // The login got "DataId" on top of the updater's goods and filled the operator fields.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("login")).Value(QStringLiteral("DataId")),
                 QStringLiteral("kelt"));
        QVERIFY(StandIn::SeenBy(QStringLiteral("login")).Has(QStringLiteral("DownloadFileList")));
        // The operator fields in GlobalVar come from the login module's answer.
        QCOMPARE(GlobalVar->MasterId, 7);
        QCOMPARE(GlobalString(&TGlobalVar::MasterName), QStringLiteral("张三"));
        QCOMPARE(GlobalString(&TGlobalVar::Authority), QStringLiteral("11110000"));
        QCOMPARE(GlobalString(&TGlobalVar::DataId), QStringLiteral("kelt"));
        // The task ran once with the connection and the handle, the login's goods still there.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("task")).shows, 1);
        // The record is copied once so that the three Has checks read the same snapshot.
        const StandIn::Seen task = StandIn::SeenBy(QStringLiteral("task"));
        QVERIFY(task.Has(QStringLiteral("UserConnAddr")));
        QVERIFY(task.Has(QStringLiteral("ApplicationHandle")));
        QVERIFY(task.Has(QStringLiteral("DataId")));
        // The resident row yields exactly one entry, and it is mounted because resident.dll is a
        // real module here.
        QCOMPARE(form.ResidentModules.size(), 1);
        QVERIFY(form.ResidentModules.first()->Mounted());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("MainA")).shows, 1);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("MainA")).operatorName, QStringLiteral("张三"));
        QVERIFY(form.MainModule.Mounted());
        QVERIFY(form.MainFormId >= 0);
        // All five system messages are registered, in this order. stopBeforeRegistration shows
        // that they are not received before step f.
        QCOMPARE(
            form.WinMsgs.RegisteredMessages(),
            (QStringList{QStringLiteral("QBClient_KeyOut"), QStringLiteral("QBClient_LogMsg"),
                         QStringLiteral("QBClient_Shutdown"), QStringLiteral("QBClient_Dismount"),
                         QStringLiteral("QBClient_Restart")}));

        stop(form);
        // The stop dismounts the main control module.
        QVERIFY(!form.MainModule.Mounted());
        const QStringList lines = client.LogLines();
        QVERIFY(client.stampsOk);
        QStringList expected{QStringLiteral("*** 客户端程序启动 ***")};
        // A full start logs the start line, every step line, the step j line and the end marker,
        // with nothing in between.
        expected << kStepLines << QStringLiteral("步骤j: 终止应用程序运行...完成.") << kEnd;
        QCOMPARE(lines, expected);
        // The newest log file is named by twelve digits followed by ".log".
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}\\.log$"))
                    .match(client.LogFiles().last())
                    .hasMatch());
    }

    // Versions compare as plain text; server names may carry a folder part.
    void moduleVersions_data() {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("serverFile");
        QTest::addColumn<QString>("localVersion");  // empty: no local file
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<bool>("updaterLocal");
        QTest::addColumn<bool>("outdated");
        QTest::addRow("1.0.0.9 here, 1.0.0.10 there") << "plain.dll"
                                                      << "plain.dll"
                                                      << "1.0.0.9"
                                                      << "1.0.0.10" << true << false;
        QTest::addRow("1.0.0.10 here, 1.0.0.9 there") << "plain.dll"
                                                      << "plain.dll"
                                                      << "1.0.0.10"
                                                      << "1.0.0.9" << true << true;
        QTest::addRow("equal") << "plain.dll"
                               << "plain.dll"
                               << "1.0.0.3"
                               << "1.0.0.3" << true << false;
        QTest::addRow("missing here") << "plain.dll"
                                      << "plain.dll"
                                      << ""
                                      << "1.0.0.3" << true << true;
        // A server name with a backslash folder part. The file is served at "sub/x.dll", but the
        // local copy sits directly in the modules folder as x.dll.
        QTest::addRow("folder part") << "sub\\x.dll"
                                     << "sub/x.dll"
                                     << ""
                                     << "1.0.0.3" << true << true;
        // With no local updater, the updater itself must be fetched first, which is the only case
        // that shows the progress window.
        QTest::addRow("updater fetched first") << "plain.dll"
                                               << "plain.dll"
                                               << ""
                                               << "1.0.0.3" << false << true;
    }

    void moduleVersions() {
        QFETCH(QString, serverName);
        QFETCH(QString, serverFile);
        QFETCH(QString, localVersion);
        QFETCH(QString, serverVersion);
        QFETCH(bool, updaterLocal);
        QFETCH(bool, outdated);

        Client client;
        Server server;
        server.rows << Row(QStringLiteral("updater.dll"), 3) << Row(serverName, 0);
        QVERIFY(server.Serve(QStringLiteral("updater.dll"), QStringLiteral("updater.dll")));
        // Marker tags "served" and "local" keep the two files apart even when their versions are
        // equal.
        const QByteArray served = MarkerFile(serverVersion, "served");
        QVERIFY(server.ServeBytes(serverFile, served));
        // Only the file name part is kept, so "sub/x.dll" is expected at Modules() + "x.dll".
        const QString local = client.Modules() + QFileInfo(serverFile).fileName();
        // Built for every row, but written only when a local version is given. An empty version
        // means no local file.
        const QByteArray before = MarkerFile(localVersion, "local");
        if (!localVersion.isEmpty())
            QVERIFY(WriteFile(local, before));
        if (updaterLocal)
            QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));

        THiddenForm form(client.program);
        // The progress window shows while the updater itself is fetched.
        QStringList progress;
        // Each progress signal records the progress window's label with " shown" when its bar
        // already holds the signalled values. When ProgressForm is null, it records "no window
        // done/max" instead.
        connect(&form.Transfer, &TFileTransfer::OnFileTransferProgress, &form,
                [&](TFileTransfer*, int max, int done) {
                    if (ProgressForm)
                        progress << ProgressForm->Label1->text() +
                                        (ProgressForm->Progress->value() == done &&
                                                 ProgressForm->Progress->maximum() == max
                                             ? QStringLiteral(" shown")
                                             : QStringLiteral(" not shown"));
                    else
                        progress << QStringLiteral("no window %1/%2").arg(done).arg(max);
                });
        run(form);
        QVERIFY(!form.IsClosed());
        // The progress window is gone once start-up finishes, whether or not it was shown.
        QVERIFY(!ProgressForm);
        if (updaterLocal) {
            QVERIFY(progress.isEmpty());
        } else {
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last(), QStringLiteral("正在下载升级模块本身，请稍等片刻... shown"));
        }
        // The updater is present locally in every row, either installed beforehand or fetched
        // first.
        QVERIFY(QFileInfo::exists(client.Modules() + QStringLiteral("updater.dll")));
        // The updater is shown only when some file is outdated. Otherwise its list would be empty
        // and it is skipped.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("updater")).shows, outdated ? 1 : 0);
        if (outdated) {
            QCOMPARE(StandIn::SeenBy(QStringLiteral("updater"))
                         .Value(QStringLiteral("DownloadFileList")),
                     serverName + QStringLiteral("\r\n"));
            QCOMPARE(ReadFile(local), served);
        } else {
            // A file that is not outdated keeps its local bytes untouched.
            QCOMPARE(ReadFile(local), before);
        }
        stop(form);
        QVERIFY(!client.LogLines().contains(QStringLiteral("*** 模块升级处理失败！")));
    }

    // A failed update run is logged and the start goes on with the old files. The updater's
    // answer counts only when its modal call succeeded: after a first start the component still
    // holds the parameter editor's "ProcessResult" True, which must not be taken for the
    // updater's. An outdated updater that cannot be fetched is not reported: the old one runs.
    void updaterFails_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("failed");
        QTest::newRow("answers False (file not on the server)") << "missing" << true;
        QTest::newRow("not a library") << "not-a-library" << true;
        QTest::newRow("modal call fails") << "abort" << true;
        QTest::newRow("modal call fails after config saved") << "abort-after-config" << true;
        QTest::newRow("new updater not fetched, old one runs") << "old-updater" << false;
    }

    void updaterFails() {
        QFETCH(QString, mode);
        QFETCH(bool, failed);
        Client client;
        Server server;
        // The updater row is up to date except for "old-updater", whose newer file the server
        // lacks.
        server.rows << Row(QStringLiteral("updater.dll"), 3,
                           mode == QLatin1String("old-updater") ? QStringLiteral("9.9.9.9")
                                                                : QStringLiteral("0.0.0.0"))
                    << Row(QStringLiteral("plain.dll"), 0, QStringLiteral("1.0.0.2"));
        // In "missing" plain.dll is not served, so the updater answers False for it.
        if (mode != QLatin1String("missing"))
            QVERIFY(server.ServeBytes(QStringLiteral("plain.dll"),
                                      MarkerFile(QStringLiteral("1.0.0.2"))));
        // A text file in place of the updater cannot be loaded, so the updater is never shown and
        // the update run counts as failed.
        if (mode == QLatin1String("not-a-library"))
            QVERIFY(WriteFile(client.Modules() + QStringLiteral("updater.dll"), "not a library"));
        else
            QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
        // The "abort" modes configure the updater's show as "free", which is the failing modal
        // call these rows describe.
        if (mode.startsWith(QLatin1String("abort")))
            StandIn::Configure(QStringLiteral("updater"), {{"show", "free"}});
        QVERIFY(server.Start());
        std::unique_ptr<ConfigClicker> clicker;
        // This row has no parameter file, so the parameter editor runs and is saved first. That
        // leaves "ProcessResult" True in the component before the updater's failing call.
        if (mode == QLatin1String("abort-after-config")) {
            QVERIFY(client.InstallConfig());
            clicker = std::make_unique<ConfigClicker>(QStringLiteral("btnSave"));
            clicker->fill = [&](QWidget* top) { fillConfig(top, server.node); };
        } else {
            QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        }

        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        if (clicker)
            QCOMPARE(clicker->clicks, 1);
        // A failed update is logged only. No message box appears.
        QCOMPARE(boxes.count(), 0);
        // The updater is shown in every mode except "not-a-library", where it never loads.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("updater")).shows,
                 mode == QLatin1String("not-a-library") ? 0 : 1);
        // plain.dll arrives only when the update run did not fail. In "old-updater" the old
        // updater still fetches it.
        QCOMPARE(QFileInfo::exists(client.Modules() + QStringLiteral("plain.dll")), !failed);
        stop(form);
        const QStringList lines = client.LogLines();
        const qsizetype at = lines.indexOf(kStepLines[3]);
        QVERIFY2(at > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.at(at - 1) == QStringLiteral("*** 模块升级处理失败！"), failed);
        QCOMPARE(lines.count(QStringLiteral("*** 模块升级处理失败！")), failed ? 1 : 0);
        QVERIFY(lines.contains(kStepLines[9]));
    }

    // A stop message posted before step f (here while the login dialog is open) is not received.
    void stopBeforeRegistration() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("login.dll"), 4);
        QVERIFY(server.Serve(QStringLiteral("login.dll"), QStringLiteral("login.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("login.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        // The login answers normally and also posts a stop message while its dialog is open,
        // before step f registers the message names.
        QJsonObject postStop = LoginAnswering(true);
        postStop.insert("post", QJsonArray{QStringLiteral("QBClient_Shutdown")});
        StandIn::Configure(QStringLiteral("login"), postStop);
        THiddenForm form(client.program);
        run(form);
        // Pending posted messages are delivered, so the stop would take effect now if it had been
        // received.
        deliver();
        QVERIFY(!form.IsClosed());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("login")).Value(QStringLiteral("DataId")),
                 QStringLiteral("kelt"));
        stop(form);
        const QStringList lines = client.LogLines();
        QCOMPARE(
            lines.mid(lines.size() - 3),
            (QStringList{kStepLines[9], QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }

    // Two rows of kind 5: the later one is the main control module.
    void twoMainRows() {
        Client client;
        Server server;
        // Both rows are kind 5, and only the later one, MainB, is shown.
        server.rows << Row(QStringLiteral("MainA.dll"), 5) << Row(QStringLiteral("MainB.dll"), 5);
        QVERIFY(server.Serve(QStringLiteral("MainA.dll"), QStringLiteral("MainA.dll")));
        QVERIFY(server.Serve(QStringLiteral("MainB.dll"), QStringLiteral("MainB.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("MainA.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("MainB.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        run(form);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("MainB")).shows, 1);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("MainA")).shows, 0);
        stop(form);
    }

    // No main control module: the sequence ends with step j and no window; a stop message ends it.
    void noMainModule() {
        Client client;
        Server server;
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        QVERIFY(!form.MainModule.Mounted());
        // Without a main control module, no top-level window stays visible. The failing check
        // names the visible widget.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // A TERM signal once the start-up is done is the orderly stop.
        form.StopRequested();
        QVERIFY(form.IsClosed());
        QVERIFY(form.Terminating);
        const QStringList lines = client.LogLines();
        // The log tail matches a normal stop even though no main window ever ran.
        QCOMPARE(
            lines.mid(lines.size() - 3),
            (QStringList{kStepLines[9], QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }

    // A failing task and a resident module that cannot be found are logged; the start goes on.
    void taskAndResidentFailures() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("task.dll"), 6) << Row(QStringLiteral("resident.dll"), 7);
        QVERIFY(server.Serve(QStringLiteral("task.dll"), QStringLiteral("task.dll")));
        QVERIFY(server.Serve(QStringLiteral("resident.dll"), QStringLiteral("resident.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("task.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("resident.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        // With show set to "raise", the task throws during its call. The start-up logs this and
        // goes on.
        StandIn::Configure(QStringLiteral("task"), {{"show", "raise"}});
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("task")).shows, 1);
        stop(form);
        const QStringList lines = client.LogLines();
        // The exception is logged as a header line holding the task's full path, followed by an
        // error-source line indented with six spaces.
        const qsizetype at = lines.indexOf(QStringLiteral("*** 调用即时加载模块") +
                                           client.Modules() + QStringLiteral("task.dll出现异常！"));
        QVERIFY2(at > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.at(at + 1), QStringLiteral("      错误来源：Exception-任务失败"));
        QVERIFY(lines.contains(kStepLines[9]));
    }

    // Module files of another build, up to date by their versions, are never loaded: the task
    // does not run, the resident module stays unmounted, and the log says why; the start goes
    // on to the main window.
    void modulesOfAnotherBuildAreRefused() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("task.dll"), 6) << Row(QStringLiteral("resident.dll"), 7)
                    << Row(QStringLiteral("MainA.dll"), 5);
        // Each pair is a fixture file and the name it is served and installed under. The task and
        // resident files come from other builds, while MainA is a matching build.
        const QList<QPair<QString, QString>> files = {
            {QStringLiteral("taskOther.dll"), QStringLiteral("task.dll")},
            {QStringLiteral("residentOld.dll"), QStringLiteral("resident.dll")},
            {QStringLiteral("MainA.dll"), QStringLiteral("MainA.dll")}};
        // The server and the local folder both hold the same file, so the versions match and
        // nothing is downloaded.
        for (const auto& [fixture, as] : files) {
            QVERIFY(server.Serve(fixture, as));
            QVERIFY(client.InstallLocal(fixture, as));
        }
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);
        QVERIFY2(!form.IsClosed(), qPrintable(client.LogLines().join(QLatin1Char('\n'))));
        // A refused file is never loaded, not just never shown.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("taskOther")).loads, 0);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("residentOld")).loads, 0);
        // The refused resident row still gets one entry, which stays unmounted.
        QCOMPARE(form.ResidentModules.size(), 1);
        QVERIFY(!form.ResidentModules.first()->Mounted());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("MainA")).shows, 1);
        QCOMPARE(boxes.count(), 0);
        stop(form);
        const QStringList lines = client.LogLines();
        // Every refusal line ends with this tail, built from this program's interface version
        // kModuleInterface.
        const QString tail =
            QStringLiteral("，与本程序的接口版本%1不符，拒绝加载！").arg(kModuleInterface);
        QStringList refusals;
        for (const QString& line : lines)
            if (line.endsWith(tail))
                refusals << line;
        QCOMPARE(
            refusals,
            (QStringList{QStringLiteral("*** 模块文件%1task.dll的接口版本为%2")
                                 .arg(client.Modules())
                                 .arg(kModuleInterface + 1) +
                             tail,
                         QStringLiteral("*** 模块文件%1resident.dll（版本1.0.0.5）未注明接口版本")
                                 .arg(client.Modules()) +
                             tail}));
        // A refusal is not logged as an exception.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("出现异常")));
        QVERIFY(lines.contains(kStepLines[9]));
    }

    // The program's own file, newer on the server: downloaded, checked, the restart script
    // written and run; Terminating is set and the connection closed before the restart.
    void selfUpdate_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("replaced");
        // The program file is offered as "upgradefiles\\rollcall" at a higher version, so it is
        // replaced.
        QTest::addRow("newer") << "1.0.0.1"
                               << "1.0.0.2"
                               << "upgradefiles\\rollcall" << true;
        QTest::addRow("same text") << "1.0.0.1"
                                   << "1.0.0.1"
                                   << "upgradefiles\\rollcall" << false;
        QTest::addRow("1.0.0.10 sorts below 1.0.0.9") << "1.0.0.9"
                                                      << "1.0.0.10"
                                                      << "upgradefiles\\rollcall" << false;
        // "Rollcall" differs in case from the program's own name, so it is treated as another file
        // and left alone.
        QTest::addRow("another file") << "1.0.0.1"
                                      << "1.0.0.2"
                                      << "upgradefiles\\Rollcall" << false;
    }

    void selfUpdate() {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(QString, fileName);
        QFETCH(bool, replaced);

        Client client;
        Server server;
        // The running program file carries the running version as a marker.
        QVERIFY(WriteFile(client.program, MarkerFile(running)));
        const QByteArray update =
            "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted.txt\"\n";
        // Both spellings exist in the upgrade folder, so only the FileName in the entry decides
        // what is taken.
        QVERIFY(WriteFile(server.node.UpgradeFolder() + QStringLiteral("/rollcall"), update));
        QVERIFY(WriteFile(server.node.UpgradeFolder() + QStringLiteral("/Rollcall"), update));
        const QJsonObject entry{{QStringLiteral("FileName"), fileName},
                                {QStringLiteral("FileType"), QStringLiteral("exe")},
                                {QStringLiteral("FileVersion"), offered}};
        // The server's upgrade list is the JSON file rollcall.uvf, holding a ModuleList with this
        // one entry.
        QVERIFY(
            WriteFile(server.node.UpgradeFolder() + QStringLiteral("/rollcall.uvf"),
                      QJsonDocument(QJsonObject{{QStringLiteral("ModuleList"), QJsonArray{entry}}})
                          .toJson()));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));

        THiddenForm form(client.program);
        // TerminateApplication is false so the restart does not end the test process itself.
        form.Upgrade.TerminateApplication = false;
        bool stateAtRestart = false;
        // At BeforeRestart, Terminating must already be set, the connection closed and the log
        // still open.
        connect(&form.Upgrade, &TQBUpgrade::BeforeRestart, &form, [&] {
            stateAtRestart = form.Terminating && !form.UserConn.Connected() && form.Log != nullptr;
        });
        run(form);
        deliver();
        QCOMPARE(form.SelfReplaced(), replaced);
        if (!replaced) {
            QVERIFY(!form.IsClosed());
            // When nothing is replaced, no downloaded copy is left in the temp folder.
            QVERIFY(!QFileInfo::exists(GetWinTempDir() + QStringLiteral("rollcall")));
            stop(form);
            return;
        }
        QVERIFY(stateAtRestart);
        QVERIFY(form.IsClosed());
        QVERIFY(!form.ProcessForm);
        // The restart script is written to the temp folder as qbapp_restart.sh.
        QCOMPARE(form.Upgrade.RestartScript(),
                 GetWinTempDir() + QStringLiteral("qbapp_restart.sh"));
        // The script replaces the program file and starts the new one.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(client.app + QStringLiteral("restarted.txt")),
                                 30000);
        // The script copied the downloaded file over the program file before starting it.
        QCOMPARE(ReadFile(client.program), update);
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{kStepLines[2], kEnd}));
    }
};

QTEST_MAIN(TestStartupModules)
#include "test_startup_modules.moc"
