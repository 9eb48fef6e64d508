// Logins that reach a real qbnode together: the first ones after a start, on several session
// threads at once, and crowds of correct logins from one address (desks behind one NAT that
// reconnect after a restart). None of them is refused or takes the server down.
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>

#include "ByteCodec.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "ServerSettings.h"

using namespace qbwire;

namespace {

// A client that has proven the key and holds its login frame ready to send.
struct LoginClient {
    Socket sock;
    Cipher send, recv;
    QByteArray frame;

    bool prepare(const QbnodeFixture& server, const QString& user, const QString& password) {
        QString error, node;
        if (!sock.Connect(server.Address(), server.Port(), 10000, &error) ||
            !ClientHandshake(sock, TransferKeyHash(server.TransferKey()), 10000, &send, &recv,
                             &node, &error)) {
            qWarning("cannot reach the server: %s", qPrintable(error));
            return false;
        }
        ByteWriter w;
        w.u32(0);
        w.u16(OpLogin);
        w.text(user);
        w.text(password);
        w.text(QString());
        frame = send.Seal(w.data());
        return true;
    }
    // Sends the login; the server's answer text, prefixed "accepted: " when it accepted it.
    QString login(int waitMs) {
        QByteArray answer, plain;
        if (sock.WriteFrame(frame, 10000) != Socket::Ok ||
            sock.ReadFrame(&answer, 1u << 20, waitMs, waitMs) != Socket::Ok ||
            !recv.Open(answer, &plain))
            return QStringLiteral("no answer");
        ByteReader r(plain);
        r.u32();
        const bool accepted = r.u8() == 0;
        const QString text = r.text();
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
};

QTEST_GUILESS_MAIN(TestQbnodeLogins)
#include "test_qbnode_logins.moc"
