// Correct logins that arrive at once from one address (desks behind one NAT reconnecting after
// a restart), against a qbnode whose account has the hash cost that qbnode --init writes. For
// each burst size: how many logins the server accepted, how many it answered "busy" or did not
// answer, and the slowest answer, counted from the moment all logins are sent. The floor is the
// time the password checks take at the least: ceil(n / MaxPasswordChecks) checks one after the
// other, each as long as one check measured in this process.
//
//   build/bench/bench_login_burst [--sizes 30,60] [--rounds 3]
//
// Not a test: run it by hand on a quiet machine (it prints the load average it ran under).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "ByteCodec.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "RawSession.h"
#include "ServerSettings.h"

using namespace qbwire;

namespace {

struct Burst {
    int accepted = 0, busy = 0, unanswered = 0;
    qint64 slowestMs = 0;
};

// n threads connect and prove the key, then send their logins together.
Burst burst(const QbnodeFixture& server, int n) {
    std::mutex mu;
    std::condition_variable cv;
    int ready = 0;
    bool go = false;
    QElapsedTimer clock;
    Burst b;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
            Socket s;
            Cipher send, recv;
            const bool connected = RawHandshake(server, &s, &send, &recv, 10000);
            const QByteArray login =
                connected ? RawLoginFrame(&send, server.UserId(), server.Password()) : QByteArray();
            {
                std::unique_lock<std::mutex> lk(mu);
                if (++ready == n) {
                    clock.start();
                    go = true;
                    cv.notify_all();
                }
                cv.wait(lk, [&] { return go; });
            }
            QString answer;
            const bool accepted = connected && RawLoginSend(&s, &recv, login, 30000, &answer);
            const bool answered = accepted || (connected && answer != QStringLiteral("no answer"));
            const qint64 took = clock.elapsed();
            std::lock_guard<std::mutex> g(mu);
            b.slowestMs = std::max(b.slowestMs, took);
            if (accepted)
                ++b.accepted;
            else if (answered)
                ++b.busy;
            else
                ++b.unanswered;
        });
    for (auto& t : threads) t.join();
    return b;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes{30, 60};
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& v : args[i + 1].split(u',')) sizes << v.toInt();
        } else if (args[i] == QLatin1String("--rounds")) {
            rounds = std::max(1, args[i + 1].toInt());
        }
    }

    QbnodeFixture server;
    // The hash at the cost qbnode --init writes (libsodium's interactive cost).
    const QString hash = qbserver::HashPassword(server.Password());
    server.SetSetting(QStringLiteral("Accounts"),
                      QJsonArray{QJsonObject{{QStringLiteral("UserId"), server.UserId()},
                                             {QStringLiteral("PasswordHash"), hash}}});
    server.SetSetting(QStringLiteral("MaxPendingPerAddress"), 256);
    server.SetSetting(QStringLiteral("MaxPendingConnections"), 256);
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.LastError()));
        return 1;
    }
    const int checksAtOnce = 4;  // MaxPasswordChecks' default
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 5; ++i) qbserver::VerifyPassword(hash, server.Password());
    const double checkMs = t.elapsed() / 5.0;

    std::printf("qbnode %s, load average %s, one check %.0f ms\n", qPrintable(server.QbnodePath()),
                qPrintable(loadAverage()), checkMs);
    std::printf("%6s %5s %9s %5s %10s %11s %9s %6s\n", "logins", "round", "accepted", "busy",
                "unanswered", "slowest ms", "floor ms", "ratio");
    for (int n : sizes) {
        for (int round = 1; round <= rounds; ++round) {
            // A fresh server for each burst, as after a restart.
            if (!server.Restart()) {
                std::fprintf(stderr, "%s\n", qPrintable(server.LastError()));
                return 1;
            }
            const Burst b = burst(server, n);
            const double floorMs = double((n + checksAtOnce - 1) / checksAtOnce) * checkMs;
            std::printf("%6d %5d %6d/%-2d %5d %10d %11lld %9.0f %6.1f\n", n, round, b.accepted, n,
                        b.busy, b.unanswered, static_cast<long long>(b.slowestMs), floorMs,
                        double(b.slowestMs) / floorMs);
            std::fflush(stdout);
        }
    }
    return 0;
}
