// The display goes away under the running program (the X server ends): the program ends in
// order, with its log complete and its global block removed, instead of crashing on the way out.
#include <QProcess>
#include <QtTest>

#include "StartupHarness.h"

using namespace startup;

class TestDisplayLost : public QObject {
    Q_OBJECT
private slots:
    void xServerEnds() {
        // An X server of this test alone: it picks a free display and says which.
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24")});
        if (!xvfb.waitForStarted(10000))
            QSKIP("Xvfb is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 30000);
        const QString display =
            QStringLiteral(":") + QString::fromLatin1(xvfb.readLine()).trimmed();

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
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("XAUTHORITY"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(client.program, {});
        QVERIFY(p.waitForStarted());
        const QString block = QStringLiteral("/dev/shm/GlobalMemoryVariantOf%1").arg(p.processId());
        // The log is written every 20 s; the first write shows the main window is up.
        QTRY_VERIFY_WITH_TIMEOUT(
            client.LogLines().contains(QStringLiteral("步骤j: 加载并显示主控模块...完成.")), 60000);
        QVERIFY(p.state() == QProcess::Running);

        xvfb.kill();
        QVERIFY(xvfb.waitForFinished(10000));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QStringList lines = client.LogLines();
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.at(lines.size() - 2)
                     .startsWith(QStringLiteral("*** 与显示服务器的连接中断，程序终止: ")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.last(), QStringLiteral("*** 客户端程序终止 ***"));
        QVERIFY(!QFileInfo::exists(block));
    }
};

QTEST_GUILESS_MAIN(TestDisplayLost)
#include "test_display_lost.moc"
