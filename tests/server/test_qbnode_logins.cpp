// Logins that reach a real qbnode together: the first ones after a start, on several session
// threads at once, and crowds of correct logins from one address (desks behind one NAT that
// reconnect after a restart). None of them is refused or takes the server down.
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

using qbserver::LoginThrottle;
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
            QTRY_COMPARE(t.Waiting(), int(waiters.size()));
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
        QCOMPARE(t.Waiting(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQbnodeLogins)
#include "test_qbnode_logins.moc"
