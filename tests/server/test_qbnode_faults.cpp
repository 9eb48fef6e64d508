// Faults and refusals against a real qbnode: a server killed or frozen under a call, a server
// restarted under the reconnector, wrong keys and passwords, and malformed frames that must
// end their own session and no other.
#include <sys/socket.h>

#include <csignal>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include "ByteCodec.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TReconnector.h"
#include "TUserConnection.h"

using namespace qbwire;

namespace {
const char kSlowQuery[] =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<2000000000) SELECT "
    "count(*) AS n FROM c";

// Waits until the server ends the raw session; true when it did within the time.
bool closedByServer(Socket& s, int withinMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < withinMs) {
        QByteArray frame;
        const Socket::Result r = s.ReadFrame(&frame, 1u << 30, 200, 1000);
        if (r == Socket::Closed || r == Socket::Failed)
            return true;
    }
    return false;
}

// Stops the process and waits until the system reports it stopped: the signal takes effect
// asynchronously, and a request sent in between would still be answered.
bool freeze(qint64 pid) {
    ::kill(pid_t(pid), SIGSTOP);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const int end = line.lastIndexOf(')');  // the state follows the command name
            if (end > 0 && line.size() > end + 2 &&
                (line.at(end + 2) == 'T' || line.at(end + 2) == 't'))
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}
}  // namespace

class TestQbnodeFaults : public QObject {
    Q_OBJECT
    QbnodeFixture server;
    std::unique_ptr<TUserConnection> healthy;

    bool healthyStillWorks() {
        TDBAccessor dba;
        dba.SetConnection(healthy.get());
        TClientDataSet ds;
        return dba.ReadDataset(QStringLiteral("select count(*) as num from Meeting"), &ds) &&
               ds.RecordCount() == 1;
    }
    // A raw session through the handshake and the login, for sending malformed frames.
    bool authenticate(Socket& s, Cipher* send, Cipher* recv) {
        QString error, node;
        if (!s.Connect(server.Address(), server.Port(), 3000, &error))
            return false;
        if (!ClientHandshake(s, TransferKeyHash(server.TransferKey()), 3000, send, recv, &node,
                             &error))
            return false;
        ByteWriter w;
        w.u32(0);
        w.u16(OpLogin);
        w.text(server.UserId());
        w.text(server.Password());
        w.text(QString());
        if (s.WriteFrame(send->Seal(w.data()), 3000) != Socket::Ok)
            return false;
        QByteArray frame, plain;
        if (s.ReadFrame(&frame, 1u << 20, 5000, 5000) != Socket::Ok || !recv->Open(frame, &plain))
            return false;
        ByteReader r(plain);
        r.u32();
        return r.u8() == 0;
    }

private slots:
    void initTestCase() {
        server.SetSetting(QStringLiteral("IdleTimeoutSeconds"), 2);
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 2);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
    }
    void init() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        healthy = server.NewConnection(false);
        healthy->HeartbeatPeriodMs = 500;  // well inside the server's 2 s idle time-out
        QVERIFY2(healthy->Connect(), qPrintable(healthy->LastError()));
    }

    void refusedLogins_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong transfer key")
            << QStringLiteral("WrongTransferKey123456") << QString() << QString();
        QTest::newRow("wrong password")
            << QString() << QString() << QStringLiteral("NotThePassword");
        QTest::newRow("unknown user") << QString() << QStringLiteral("nobody") << QString();
        QTest::newRow("blank transfer key") << QStringLiteral(" ") << QString() << QString();
    }
    void refusedLogins() {
        QFETCH(QString, key);
        QFETCH(QString, user);
        QFETCH(QString, password);
        auto c = server.NewConnection(false);
        if (!key.isEmpty())
            c->TransferKey = key;
        if (!user.isEmpty())
            c->UserId = user;
        if (!password.isEmpty())
            c->UserPassword = password;
        QSignalSpy lost(c.get(), &TUserConnection::OnDisconnect);
        QVERIFY(!c->Connect());
        QVERIFY(!c->Connected());
        QVERIFY(!c->LastError().isEmpty());
        TDBAccessor dba;
        dba.SetConnection(c.get());
        QVERIFY(!dba.ExecuteSql(QStringLiteral("delete from Meeting")));
        QTest::qWait(50);
        QCOMPARE(lost.count(), 0);
        QVERIFY(healthyStillWorks());
    }

    void killedServerFailsTheCallAndDisconnectsOnce() {
        QSignalSpy lost(healthy.get(), &TUserConnection::OnDisconnect);
        bool onGuiThread = false;
        connect(
            healthy.get(), &TUserConnection::OnDisconnect, this,
            [&] { onGuiThread = QThread::currentThread() == qApp->thread(); },
            Qt::DirectConnection);
        TDBAccessor dba;
        dba.SetConnection(healthy.get());
        dba.TaskTimeout = 10;
        // The QProcess belongs to this thread: the killer only sends the signal.
        const qint64 pid = server.Pid();
        QVERIFY(pid > 0);
        std::thread killer([pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ::kill(pid_t(pid), SIGKILL);
        });
        QElapsedTimer t;
        t.start();
        TClientDataSet ds;
        const bool ok = dba.ReadDataset(QLatin1String(kSlowQuery), &ds);
        const qint64 took = t.elapsed();
        killer.join();
        server.Kill();
        QVERIFY(!ok);
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));
        QVERIFY(!healthy->Connected());
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().value<TUserConnection*>(), healthy.get());
        QVERIFY(onGuiThread);
        QVERIFY(!dba.ExecuteSql(QStringLiteral("delete from Meeting")));
        QTest::qWait(300);
        QCOMPARE(lost.count(), 1);
    }

    // A server that stops answering in the middle of a call: the call gives up at its time-out.
    void hungServerFailsTheCallAtItsTimeout() {
        TDBAccessor dba;
        dba.SetConnection(healthy.get());
        dba.TaskTimeout = 2;
        const qint64 serverPid = server.Pid();
        QVERIFY(serverPid > 0);
        struct Thaw {
            qint64 pid;
            ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
        } thaw{serverPid};
        QVERIFY(freeze(serverPid));
        QElapsedTimer t;
        t.start();
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(QStringLiteral("select count(*) as num from Meeting"), &ds));
        const qint64 took = t.elapsed();
        QVERIFY2(took >= 1900 && took < 10000, qPrintable(QString::number(took)));
        QVERIFY(dba.LastError().contains(QLatin1String("timed out")));
    }

    void heartbeatNoticesAFrozenServer() {
        auto c = server.NewConnection(false);
        c->HeartbeatPeriodMs = 300;
        c->HeartbeatTimeoutMs = 1000;
        QVERIFY(c->Connect());
        QSignalSpy lost(c.get(), &TUserConnection::OnDisconnect);
        // Freeze the process: the socket stays open, only the heartbeat can tell.
        const qint64 serverPid = server.Pid();
        QVERIFY(serverPid > 0);
        // Thawed whatever happens, or every later case would meet a frozen server.
        struct Thaw {
            qint64 pid;
            ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
        } thaw{serverPid};
        QVERIFY(freeze(serverPid));
        // A few seconds at most (period plus time-out, with room for a loaded machine).
        QTRY_VERIFY_WITH_TIMEOUT(lost.count() == 1, 6000);
        QVERIFY(!c->Connected());
    }

    void reconnectorIsBackAfterARestart() {
        TReconnector rc;
        rc.UserConn = healthy.get();
        rc.RetryInterval = 5000;
        int asked = 0;
        connect(healthy.get(), &TUserConnection::OnDisconnect, &rc, [&] { rc.StartupMonitor(); });
        connect(&rc, &TReconnector::OnNeedReconnect, this,
                [&](TReconnector*, bool& reconnect, bool& relogin) {
                    ++asked;
                    QVERIFY(reconnect && relogin);
                    QCOMPARE(QThread::currentThread(),
                             qApp->thread());  // retries run on the GUI thread
                });
        connect(&rc, &TReconnector::OnReconnectSuccess, &rc, [&] { rc.StopMonitor(); });
        QSignalSpy back(&rc, &TReconnector::OnReconnectSuccess);
        server.Kill();
        QTRY_VERIFY(rc.Monitoring());
        QTest::qWait(500);
        QVERIFY(server.Start());
        // Back at the first retry, 5 s after the loss (a second retry would come only at 10 s).
        QTRY_VERIFY_WITH_TIMEOUT(back.count() == 1, 8000);
        QVERIFY(!rc.Monitoring());
        QCOMPARE(asked, 1);
        QVERIFY(healthy->Connected());
        QVERIFY(healthyStillWorks());
    }

    void malformedFramesEndOnlyTheirSession_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"garbage greeting", "oversize before login", "stalled frame",
                              "cut-off frame", "oversize after login", "forged frame after login",
                              "unknown request after login", "truncated request after login"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void malformedFramesEndOnlyTheirSession() {
        QFETCH(QString, kind);
        Socket s;
        Cipher send, recv;
        QString error;
        if (kind.endsWith(QLatin1String("after login"))) {
            QVERIFY(authenticate(s, &send, &recv));
        } else {
            QVERIFY(s.Connect(server.Address(), server.Port(), 3000, &error));
            QByteArray hello;
            QCOMPARE(s.ReadFrame(&hello, kPreAuthMaxFrame, 3000, 3000), Socket::Ok);
        }
        auto frameOf = [](const QByteArray& body) {
            const quint32 n = quint32(body.size());
            return QByteArray(reinterpret_cast<const char*>(&n), 4) + body;
        };
        if (kind == QLatin1String("garbage greeting")) {
            s.WriteRaw(frameOf(QByteArray("\x00\x01garbage that is no reply at all", 33)), 1000);
        } else if (kind == QLatin1String("oversize before login")) {
            s.WriteRaw(frameOf(QByteArray(100000, 'x')), 3000);
        } else if (kind == QLatin1String("stalled frame")) {
            s.WriteRaw(QByteArray("\x64\x00\x00\x00only part", 13), 1000);
        } else if (kind == QLatin1String("cut-off frame")) {
            s.WriteRaw(QByteArray("\x64\x00\x00\x00only part", 13), 1000);
            ::shutdown(s.Fd(), SHUT_WR);
        } else if (kind == QLatin1String("oversize after login")) {
            s.WriteRaw(QByteArray("\xff\xff\xff\x7f", 4), 1000);
        } else if (kind == QLatin1String("forged frame after login")) {
            s.WriteRaw(frameOf(QByteArray(64, '\x5a')), 1000);
        } else if (kind == QLatin1String("unknown request after login")) {
            ByteWriter w;
            w.u32(1);
            w.u16(999);
            s.WriteFrame(send.Seal(w.data()), 1000);
        } else {
            ByteWriter w;
            w.u32(1);
            w.u16(OpReadDataset);
            w.u32(1000);  // a text length with nothing behind it
            s.WriteFrame(send.Seal(w.data()), 1000);
        }
        QVERIFY(closedByServer(s, 4000));
        QVERIFY(healthyStillWorks());
        QVERIFY(server.IsRunning());
    }

    void idleSessionsTimeOut() {
        Socket s;
        Cipher send, recv;
        QVERIFY(authenticate(s, &send, &recv));
        QElapsedTimer t;
        t.start();
        QVERIFY(closedByServer(s, 6000));
        QVERIFY2(t.elapsed() >= 1500, qPrintable(QString::number(t.elapsed())));
        // The heartbeat keeps a live client well inside the same limit.
        QTest::qWait(2500);
        QVERIFY(healthy->Connected());
        QVERIFY(healthyStillWorks());
    }

    void nothingSecretIsLogged() {
        auto c = server.NewConnection(false);
        c->UserPassword = QStringLiteral("TriedSecretPassword42");
        QVERIFY(!c->Connect());
        const QString log = server.ServerLog();
        QVERIFY(log.contains(QLatin1String("login refused")));
        QVERIFY(!log.contains(server.TransferKey()));
        QVERIFY(!log.contains(server.Password()));
        QVERIFY(!log.contains(QLatin1String("TriedSecretPassword42")));
        QVERIFY(!log.contains(QLatin1String("WrongTransferKey123456")));
    }
};

QTEST_GUILESS_MAIN(TestQbnodeFaults)
#include "test_qbnode_faults.moc"
