// The program binary itself, unattended, and the log files it keeps.
#include "StartupHarness.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTreeView>
#include <stdexcept>

#include "MemoryBlock.h"
#include "MessageBoxRecorder.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "upgradeprompt.h"

using namespace startup;

class TestStartupProgram : public StartupTest {
    Q_OBJECT

private slots:
    // With 35 log files present a start leaves 30: its own and the 29 newest.
    void logRetention() {
        Client client;
        QStringList old;
        for (int i = 0; i < 35; ++i) {
            old << QStringLiteral("2001010000%1.log").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(WriteFile(client.app + QStringLiteral("logs/") + old.last(), "old\r\n"));
        }
        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);  // stop path B: no parameters, no config
        QVERIFY(form.IsClosed());
        const QStringList left = client.LogFiles();
        QCOMPARE(left.size(), 30);
        QCOMPARE(left.mid(0, 29), old.mid(6));
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{12}\\.log$")).match(left.last()).hasMatch());
        QVERIFY(!client.LogLines().contains(QStringLiteral("old")));
    }

    // The program binary itself, unattended: a stop path prints its box, and a full run ends
    // when the main control module asks it to stop.
    void programBinary() {
        Client client;
        QVERIFY(QFile::remove(client.program));
        QVERIFY(QFile::copy(
            QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR")).filePath(QStringLiteral("rollcall")),
            client.program));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ROLLCALL_UNATTENDED"), QStringLiteral("1"));
        // The main control stand-in asks the program to stop once it is shown.
        env.insert(QStringLiteral("ROLLCALL_STANDIN_MainA"),
                   QStringLiteral("{\"stopAfterMs\":200}"));
        p.setProcessEnvironment(env);
        p.start(client.program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardError())
                    .contains(QStringLiteral("错误信息|error|OK|参数配置文件及配置模块(config.dll)"
                                             "均找不到，程序无法继续运行！")));
        QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 参数配置文件及配置模块(config.dll)均找不到！"),
                              kEnd}));

        Server server;
        server.rows << Row(QStringLiteral("MainA.dll"), 5);
        QVERIFY(server.Serve(QStringLiteral("MainA.dll"), QStringLiteral("MainA.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("MainA.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        QVERIFY(QDir(client.app + QStringLiteral("logs")).removeRecursively());
        p.start(client.program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardError().count('|'), 0);  // no box
        lines = client.LogLines();
        QStringList expected{QStringLiteral("*** 客户端程序启动 ***")};
        expected << kStepLines << QStringLiteral("主控模块关闭")
                 << QStringLiteral("步骤j: 终止应用程序运行...完成.") << kEnd;
        QCOMPARE(lines, expected);

        // The stop arrives while a dialog of the main module runs its own event loop: the
        // dialog is closed first and the module freed after its loop has ended, no crash.
        env.insert(QStringLiteral("ROLLCALL_STANDIN_MainA"),
                   QStringLiteral("{\"stopAfterMs\":200,\"stopFromDialog\":true}"));
        p.setProcessEnvironment(env);
        QVERIFY(QDir(client.app + QStringLiteral("logs")).removeRecursively());
        p.start(client.program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(client.LogLines(), expected);

        // SIGTERM while config is open at the first start breaks the start-up off in order.
        QVERIFY(QFile::remove(client.ParamFile()));
        QVERIFY(client.InstallConfig());
        QVERIFY(QDir(client.app + QStringLiteral("logs")).removeRecursively());
        p.start(client.program, {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!client.LogFiles().isEmpty(), 30000);
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 启动过程被终止信号中断！"), kEnd}));
    }

    // After start-up the default locale is Chinese, so Qt's own widgets show dates in Chinese:
    // a file dialog lists a file's modified date in the Chinese short format, whole in its
    // column. What the program writes keeps its fixed format: the log's time stamps.
    void chineseAfterStartUp() {
        Client client;
        const QDateTime modified(QDate(2025, 11, 23), QTime(8, 5, 9));
        const QString dated = client.app + QStringLiteral("dated.jpg");
        QVERIFY(WriteFile(dated, "jpeg"));
        QFile file(dated);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        MessageBoxRecorder boxes;
        {
            THiddenForm form(client.program);
            run(form);  // stop path B: no parameters, no config
            QVERIFY(form.IsClosed());
        }
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().territory(), QLocale::China);

        const QStringList logs = client.LogFiles();
        QVERIFY(!logs.isEmpty());
        const QList<QByteArray> lines =
            ReadFile(client.app + QStringLiteral("logs/") + logs.last()).split('\n');
        QVERIFY(lines.size() > 1);
        for (const QByteArray& line : lines) {
            if (line.isEmpty())
                continue;
            const QString stamp = QString::fromUtf8(line.left(23));
            const QDateTime at =
                QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss zzz"));
            QVERIFY2(at.isValid() && at >= started && at <= QDateTime::currentDateTime(),
                     line.constData());
        }

        QFileDialog dialog(nullptr, QString(), client.app);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QModelIndex row;
        QTRY_VERIFY([&] {
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
                const QModelIndex name = view->model()->index(r, 0, view->rootIndex());
                if (name.data().toString() == QLatin1String("dated.jpg"))
                    row = name;
            }
            return row.isValid();
        }());
        const QModelIndex date = row.siblingAtColumn(3);
        const QString shown = date.data().toString();
        QCOMPARE(
            shown,
            QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
        QVERIFY2(!shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(shown));
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view);
        QVERIFY2(
            view->fontMetrics().horizontalAdvance(shown) + 2 * (margin + 1) <=
                view->header()->sectionSize(3),
            qPrintable(
                QStringLiteral("%1 in %2 pixels").arg(shown).arg(view->header()->sectionSize(3))));
    }

    // The program binary with the shipped main window module: it reaches step j and stays until
    // it is told to stop (SIGTERM here), then stops in order.
    void programWithMainWindow() {
        Client client;
        const QString bin = qEnvironmentVariable("ROLLCALL_BIN_DIR");
        QVERIFY(QFile::remove(client.program));
        QVERIFY(QFile::copy(QDir(bin).filePath(QStringLiteral("rollcall")), client.program));
        Server server;
        server.rows << Row(QStringLiteral("main.dll"), 5);
        QVERIFY(
            server.ServeBytes(QStringLiteral("main.dll"),
                              ReadFile(QDir(bin).filePath(QStringLiteral("modules/main.dll")))));
        QVERIFY(QFile::copy(QDir(bin).filePath(QStringLiteral("modules/main.dll")),
                            client.Modules() + QStringLiteral("main.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ROLLCALL_UNATTENDED"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(client.program, {});
        QVERIFY(p.waitForStarted());
        // The log is written every 20 s; the first write shows how far the start-up got.
        QTRY_VERIFY_WITH_TIMEOUT(client.LogLines().contains(kStepLines[9]), 60000);
        QVERIFY(p.state() == QProcess::Running);
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }
};

QTEST_MAIN(TestStartupProgram)
#include "test_startup_program.moc"
