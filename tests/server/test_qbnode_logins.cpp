// Logins that reach a real qbnode together: the first ones after a start, on several session
// threads at once, crowds of correct logins from one address (desks behind one NAT that
// reconnect after a restart), connections that never log in, and a stop while logins wait.
// No correct login within the limits is refused, and none of them takes the server down.
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>

#include "ByteCodec.h"
#include "LoginThrottle.h"
#include "ProcessUsage.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "RawSession.h"
#include "ServerSettings.h"

using namespace qbwire;

namespace {

// A client that has proven the key and holds its login frame ready to send.
struct LoginClient {
    Socket sock;
    Cipher send, recv;
    QByteArray frame;

    bool prepare(const QbnodeFixture& server, const QString& user, const QString& password) {
        QString error;
        if (!RawHandshake(server, &sock, &send, &recv, 10000, &error)) {
            qWarning("cannot reach the server: %s", qPrintable(error));
            return false;
        }
        frame = RawLoginFrame(&send, user, password);
        return true;
    }
    // Sends the login; the server's answer text, prefixed "accepted: " when it accepted it.
    QString login(int waitMs) {
        QString text;
        const bool accepted = RawLoginSend(&sock, &recv, frame, waitMs, &text);
        return accepted ? QStringLiteral("accepted: ") + text : text;
    }
};

// n clients prove the key, then send their logins together; the answers, in no order.
QStringList loginTogether(const QbnodeFixture& server, int n, const QString& password, int waitMs) {
    std::mutex mu;
    std::condition_variable cv;
    int ready = 0;
    QStringList answers;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
            LoginClient c;
            const bool prepared = c.prepare(server, server.UserId(), password);
            {
                std::unique_lock<std::mutex> lk(mu);
                if (++ready == n)
                    cv.notify_all();
                cv.wait(lk, [&] { return ready == n; });
            }
            const QString answer = prepared ? c.login(waitMs) : QStringLiteral("not connected");
            std::lock_guard<std::mutex> g(mu);
            answers << answer;
        });
    for (auto& t : threads) t.join();
    return answers;
}

// n desks connect at one moment from 127.0.0.1, prove the key and log in; the answers. Each
// answers the server's greeting after a pause, as a desk on a link with some latency would.
QStringList desksAtOnce(const QbnodeFixture& server, int n, int pauseMs) {
    std::mutex mu;
    std::condition_variable cv;
    bool go = false;
    QStringList answers;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
            {
                std::unique_lock<std::mutex> lk(mu);
                cv.wait(lk, [&] { return go; });
            }
            Socket s;
            Cipher send, recv;
            QString error, answer;
            if (s.Connect(server.Address(), server.Port(), 30000, &error))
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            if (!RawHandshake(server, &s, &send, &recv, 30000, &error))
                answer = error;
            else if (RawLoginSend(&s, &recv,
                                  RawLoginFrame(&send, server.UserId(), server.Password()), 30000,
                                  &answer))
                answer = QStringLiteral("accepted");
            std::lock_guard<std::mutex> g(mu);
            answers << answer;
        });
    {
        std::lock_guard<std::mutex> g(mu);
        go = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    return answers;
}

// Whether the server has closed the socket (without waiting).
bool closedByServer(const Socket& s) {
    char c;
    const ssize_t got = ::recv(s.Fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

namespace qbserver {
// The queue of logins waiting for their turns.
struct LoginThrottleProbe {
    static int Waiting(LoginThrottle& t) {
        std::lock_guard<std::mutex> g(t.mu_);
        return int(t.waiting_.size());
    }
};
}  // namespace qbserver

namespace {

using qbserver::LoginThrottle;
using qbserver::LoginThrottleProbe;
LoginThrottle::Clock::time_point now() {
    return LoginThrottle::Clock::now();
}
LoginThrottle::Clock::time_point inSeconds(int s) {
    return now() + std::chrono::seconds(s);
}

// A login that waits for its turn on a thread of its own and notes the order of the turns.
struct Waiter {
    std::thread thread;
    ~Waiter() {
        if (thread.joinable())
            thread.join();
    }
    void start(LoginThrottle& throttle, const QString& address, std::mutex& mu,
               QStringList& order) {
        thread = std::thread([&, address] {
            if (!throttle.Enter(address, inSeconds(20)))
                return;
            std::lock_guard<std::mutex> g(mu);
            order << address;
        });
    }
};

// qbnode run on the fixture's settings, so that its exit status can be read.
class OwnServer {
public:
    explicit OwnServer(const QbnodeFixture& f) : f_(f) {}
    bool start() {
        p_.setProgram(f_.QbnodePath());
        p_.setArguments({QStringLiteral("--config"), f_.SettingsFile()});
        p_.setStandardErrorFile(f_.Dir() + QStringLiteral("/own.log"), QIODevice::Append);
        p_.start();
        QByteArray out;
        while (!out.contains("ready") && p_.waitForReadyRead(60000))
            out += p_.readAllStandardOutput();
        return out.contains("ready");
    }
    bool running() const { return p_.state() == QProcess::Running; }
    // Stops it as a service manager would; true when it ended cleanly.
    bool stop() {
        if (p_.state() == QProcess::Running) {
            ::kill(pid_t(p_.processId()), SIGTERM);
            if (!p_.waitForFinished(30000))
                p_.kill();
        }
        p_.waitForFinished(5000);
        return p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0;
    }
    // How it ended, for a failure's message.
    QString outcome() const {
        return p_.exitStatus() == QProcess::NormalExit
                   ? QStringLiteral("exit status %1").arg(p_.exitCode())
                   : QStringLiteral("crashed");
    }
    ~OwnServer() {
        if (p_.state() == QProcess::Running) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }

private:
    const QbnodeFixture& f_;
    QProcess p_;
};

}  // namespace

class TestQbnodeLogins : public QObject {
    Q_OBJECT

private slots:
    // The first logins after a start run on several session threads at once, while the settings
    // they read are still shared with the copy the program loaded: every one of them is
    // accepted, and the server neither falls over meanwhile nor at its stop.
    void firstLoginsAfterAStartAreAccepted() {
        QbnodeFixture fixture;
        QVERIFY2(fixture.Start(), qPrintable(fixture.LastError()));
        QVERIFY(fixture.Stop());
        const int rounds = 50;
        int refused = 0, unclean = 0;
        for (int round = 0; round < rounds; ++round) {
            OwnServer server(fixture);
            QVERIFY2(server.start(), qPrintable(fixture.ServerLog()));
            const QStringList answers = loginTogether(fixture, 8, fixture.Password(), 30000);
            for (const QString& a : answers)
                if (!a.startsWith(QLatin1String("accepted"))) {
                    ++refused;
                    qWarning("round %d: %s", round, qPrintable(a));
                }
            if (!server.stop()) {
                ++unclean;
                qWarning("round %d: the server did not stop cleanly", round);
            }
        }
        QCOMPARE(refused, 0);
        QCOMPARE(unclean, 0);
    }

    // Correct logins from one address (desks behind one NAT) check their passwords side by side,
    // as logins from different addresses do: with the hash cost of qbnode --init, a crowd of
    // them takes several checks' memory at once, and every one is accepted.
    void correctLoginsOfOneAddressAreCheckedSideBySide() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("Accounts"),
                          QJsonArray{QJsonObject{{QStringLiteral("UserId"), server.UserId()},
                                                 {QStringLiteral("PasswordHash"),
                                                  qbserver::HashPassword(server.Password())}}});
        server.SetSetting(QStringLiteral("MaxPasswordChecks"), 4);
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 120);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        const QStringList answers = loginTogether(server, 12, server.Password(), 120000);
        QCOMPARE(answers.filter(QStringLiteral("accepted")).size(), 12);
        const qint64 grown = PeakMemory(server.Pid()) - before;
        // A check takes 64 MiB, and the peak holds one already (the start prepares a hash at the
        // same cost): checks one at a time leave it, four side by side add about 192 MiB.
        QVERIFY2(grown > 100ll << 20, qPrintable(QString::number(grown)));
    }

    // Desks behind one address that connect at one moment right after a start, fewer than the
    // address may bring at once, all log in: none is ended for a newer one while it moves on.
    void desksOfOneAddressLogInTogether() {
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        const int desks = 40;
        QVERIFY(desks <= qbserver::ServerSettings().maxPendingPerAddress);
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(server.Restart(), qPrintable(server.LastError()));
            const QStringList answers = desksAtOnce(server, desks, 200);
            QStringList lost = answers;
            lost.removeAll(QStringLiteral("accepted"));
            QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("round %1: %2 of %3 lost: %4")
                                                    .arg(round)
                                                    .arg(lost.size())
                                                    .arg(desks)
                                                    .arg(lost.join(QStringLiteral("; ")))));
        }
    }

    // Beyond the limit of an address, a connection that moves on keeps its place and the newest
    // is refused; one that has kept the server waiting (a second or more) gives its place up.
    void roomIsMadeOnlyByStalledConnections_data() {
        QTest::addColumn<int>("silentMs");
        QTest::addColumn<bool>("newestServed");
        QTest::newRow("moving on") << 0 << false;
        QTest::newRow("stalled") << 1500 << true;
    }
    void roomIsMadeOnlyByStalledConnections() {
        QFETCH(int, silentMs);
        QFETCH(bool, newestServed);
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("MaxPendingPerAddress"), 2);
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 30);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        LoginClient first, second, newest;
        QVERIFY(first.prepare(server, server.UserId(), server.Password()));
        // Only the first keeps the server waiting; the second has just proved the key.
        QTest::qWait(silentMs);
        QVERIFY(second.prepare(server, server.UserId(), server.Password()));
        QString error;
        const bool reached =
            RawHandshake(server, &newest.sock, &newest.send, &newest.recv, 10000, &error);
        if (newestServed) {
            QVERIFY2(reached, qPrintable(error));
            newest.frame = RawLoginFrame(&newest.send, server.UserId(), server.Password());
            QCOMPARE(newest.login(10000), QStringLiteral("accepted: china"));
            // The first, silent for a while, made the room; the second keeps its place.
            QCOMPARE(first.login(10000), QStringLiteral("no answer"));
        } else {
            QVERIFY(!reached);
            QCOMPARE(first.login(10000), QStringLiteral("accepted: china"));
        }
        QCOMPARE(second.login(10000), QStringLiteral("accepted: china"));
    }

    // Connections that prove the key (every desk's parameter file holds it) and never log in
    // hold no session slot, and one address holds at most its limit of them: a correct login
    // from another address gets in meanwhile.
    void connectionsThatNeverLogInHoldNoSessionSlots() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 60);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        const qbserver::ServerSettings defaults;
        const int crowd = defaults.maxSessions + 4;
        std::vector<std::unique_ptr<Socket>> held;
        int proven = 0;
        for (int i = 0; i < crowd; ++i) {
            auto s = std::make_unique<Socket>(RawConnectFrom("127.0.0.3", server));
            QVERIFY2(s->IsOpen(), "cannot connect from 127.0.0.3");
            Cipher send, recv;
            if (RawHandshake(server, s.get(), &send, &recv, 10000))
                ++proven;
            held.push_back(std::move(s));
        }
        const auto open = std::count_if(held.begin(), held.end(),
                                        [](const auto& h) { return !closedByServer(*h); });
        qInfo("%d of %d proved the key, %d still held", proven, crowd, int(open));
        Socket s;
        Cipher send, recv;
        QString answer;
        QVERIFY2(
            RawLogin(server, server.UserId(), server.Password(), &s, &send, &recv, 10000, &answer),
            qPrintable(answer));
        QVERIFY2(open <= defaults.maxPendingPerAddress, qPrintable(QString::number(open)));
    }

    // The handshake time-out counts from the connection to the login: a client that proved the
    // key and then spreads its login frame over time is ended when it is up, not after a wait
    // for the frame's first byte and then the frame's own time.
    void aLoginEndsAtTheHandshakeTimeOut() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 4);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        QElapsedTimer sinceConnected;
        sinceConnected.start();
        LoginClient c;
        QVERIFY(c.prepare(server, server.UserId(), server.Password()));
        QTest::qWait(3500);
        QByteArray bytes(4, '\0');
        const quint32 length = quint32(c.frame.size());
        for (int i = 0; i < 4; ++i) bytes[i] = char((length >> (8 * i)) & 0xff);
        bytes += c.frame;
        qsizetype sent = 0;
        while (!closedByServer(c.sock) && sent < bytes.size() && sinceConnected.elapsed() < 11000) {
            c.sock.WriteRaw(bytes.mid(sent++, 1), 1000);
            QTest::qWait(200);
        }
        QVERIFY(closedByServer(c.sock));
        // Frame by frame the server would have waited 3.5 s and then 4 s more; from the
        // connection it waits 4 s, and a loaded machine may add a little.
        QVERIFY2(sinceConnected.elapsed() < 6500,
                 qPrintable(QString::number(sinceConnected.elapsed())));
    }

    // A stop under load: logins from a failing address waiting for their turns, or a session's
    // statement that would run for a minute. Every session thread ends before the server goes,
    // and the process exits cleanly.
    void aStopUnderLoadExitsCleanly_data() {
        QTest::addColumn<bool>("loginsWaiting");
        QTest::newRow("logins waiting") << true;
        QTest::newRow("statement running") << false;
    }
    void aStopUnderLoadExitsCleanly() {
        QFETCH(bool, loginsWaiting);
        QbnodeFixture fixture;
        QVERIFY2(fixture.Start(), qPrintable(fixture.LastError()));
        QVERIFY(fixture.Stop());
        OwnServer server(fixture);
        QVERIFY2(server.start(), qPrintable(fixture.ServerLog()));
        std::atomic<bool> flooding{loginsWaiting};
        std::atomic<int> refused{0};
        std::vector<std::thread> flood;
        for (int i = 0; loginsWaiting && i < 24; ++i)
            flood.emplace_back([&] {
                while (flooding) {
                    Socket s(RawConnectFrom("127.0.0.5", fixture));
                    Cipher send, recv;
                    if (s.IsOpen() && !RawLogin(fixture, fixture.UserId(), QStringLiteral("wrong"),
                                                &s, &send, &recv, 30000))
                        ++refused;
                }
            });
        Socket s;
        Cipher send, recv;
        if (loginsWaiting) {
            // Five failures in a row make the address pause after each: its logins queue up.
            QTRY_VERIFY_WITH_TIMEOUT(refused >= 8, 20000);
        } else {
            QVERIFY(
                RawLogin(fixture, fixture.UserId(), fixture.Password(), &s, &send, &recv, 10000));
            ByteWriter w;
            w.u32(1);
            w.u16(OpReadDataset);
            w.text(QString());
            w.text(QString());
            w.text(
                QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                               "WHERE x<2000000000) SELECT count(*) AS n FROM c"));
            QCOMPARE(s.WriteFrame(send.Seal(w.data()), 5000), Socket::Ok);
            QTest::qWait(500);  // the statement runs
        }
        const bool clean = server.stop();
        flooding = false;
        for (auto& t : flood) t.join();
        QVERIFY2(clean, qPrintable(server.outcome()));
    }

    // Turns over all addresses: an address without failures takes as many as are free; one with
    // failures takes one at a time, and after five in a row waits a pause after the last one; a
    // passed login clears that.
    void turnsOfAnAddress() {
        LoginThrottle t;
        t.SetLimit(3);
        const QString desks = QStringLiteral("10.0.0.1"), other = QStringLiteral("10.0.0.2");
        QVERIFY(t.Enter(desks, now()));
        QVERIFY(t.Enter(desks, now()));
        QVERIFY(t.Enter(desks, now()));
        QVERIFY(!t.Enter(other, now()));  // all turns taken
        t.Leave(desks, true, true);
        t.Leave(desks, true, true);
        QVERIFY(t.Enter(other, now()));
        t.Leave(other, true, true);
        // One wrong password: the address now checks one at a time; others go on meanwhile.
        t.Leave(desks, true, false);
        QVERIFY(t.Enter(desks, now()));
        QVERIFY(!t.Enter(desks, now()));
        QVERIFY(t.Enter(other, now()));
        QVERIFY(t.Enter(other, now()));
        t.Leave(other, true, true);
        t.Leave(other, true, true);
        for (int i = 2; i < LoginThrottle::kFreeFailures; ++i) {
            t.Leave(desks, true, false);
            QVERIFY(t.Enter(desks, now()));
        }
        // The fifth failure in a row: the next check waits for the pause.
        t.Leave(desks, true, false);
        QVERIFY(!t.Enter(desks, now()));
        QVERIFY(t.Enter(desks, inSeconds(30)));
        // A passed login clears the count: side by side again.
        t.Leave(desks, true, true);
        QVERIFY(t.Enter(desks, now()));
        QVERIFY(t.Enter(desks, now()));
        // A turn given back unchecked changes no count.
        t.Leave(desks, false, false);
        QVERIFY(t.Enter(desks, now()));
    }

    // Waiters get their turns in the order they came, except that a login whose address must
    // wait lets the ones behind it go first.
    void turnsGoInTheOrderOfArrival() {
        LoginThrottle t;
        t.SetLimit(2);
        const QString failing = QStringLiteral("10.0.0.9"), holder = QStringLiteral("10.0.0.8");
        QVERIFY(t.Enter(failing, now()));
        t.Leave(failing, true, false);
        // Both turns taken, one by the failing address.
        QVERIFY(t.Enter(failing, now()));
        QVERIFY(t.Enter(holder, now()));
        std::mutex mu;
        QStringList order;
        const QStringList arrivals{failing, QStringLiteral("a"), QStringLiteral("b"),
                                   QStringLiteral("c"), QStringLiteral("d")};
        auto served = [&] {
            std::lock_guard<std::mutex> g(mu);
            return int(order.size());
        };
        std::vector<std::unique_ptr<Waiter>> waiters;
        for (const QString& address : arrivals) {
            waiters.push_back(std::make_unique<Waiter>());
            waiters.back()->start(t, address, mu, order);
            QTRY_COMPARE(LoginThrottleProbe::Waiting(t), int(waiters.size()));
        }
        // Each turn given back goes to the first in line whose address may check: the failing
        // address's second login waits for its first, so "a" goes before it.
        const QStringList leaving{holder,
                                  failing,
                                  QStringLiteral("a"),
                                  failing,
                                  QStringLiteral("b"),
                                  QStringLiteral("c")};
        for (int i = 0; i < leaving.size(); ++i) {
            t.Leave(leaving[i], true, false);
            QTRY_COMPARE(served(), std::min(i + 1, int(arrivals.size())));
        }
        for (auto& w : waiters) w->thread.join();
        QCOMPARE(order, (QStringList{QStringLiteral("a"), failing, QStringLiteral("b"),
                                     QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(LoginThrottleProbe::Waiting(t), 0);
    }
};

QTEST_GUILESS_MAIN(TestQbnodeLogins)
#include "test_qbnode_logins.moc"
