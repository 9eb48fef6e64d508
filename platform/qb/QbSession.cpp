/*
 * Runs one client session over a qbwire socket. Open connects, handshakes and logs in on the
 * caller's thread, then hands the socket to a reader thread that alone reads frames from then on.
 * Call registers a numbered Pending slot under mu, sends under writeMu and sleeps on cv; the
 * reader fills the slot named by an answer's id and wakes all waiters. After 250 ms without data
 * the reader runs the heartbeat. Every failure goes through lose, which marks the session dead
 * once, shuts the socket and wakes every waiter.
 */
#include "QbSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "ByteCodec.h"
#include "QbWire.h"

using namespace qbwire;

namespace {
// Monotonic milliseconds, so changes of the wall clock do not affect silence and ping ages.
qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// With a request outstanding the server may be busy for long; only silence this long then
// counts as a lost server (a closed socket is still noticed at once).
constexpr qint64 kBusySilenceMs = 120000;
}  // namespace

struct QbSession::Impl {
    Socket sock;
    Cipher send, recv;
    QString nodeId;
    // Copied from Options in Open before the reader starts, so they are read without the lock.
    int heartbeatPeriodMs = 2000;
    int heartbeatTimeoutMs = 6000;

    std::mutex writeMu;  // orders the sealing counter with the bytes on the wire
    mutable std::mutex mu;
    std::condition_variable cv;
    // One caller's slot; done turns true only after the reader has stored an answer for its id.
    struct Pending {
        bool done = false;
        Reply reply;
    };
    std::unordered_map<quint32, Pending> pending;
    // Calls and pings draw ids from this one counter; id 0 is taken by the login.
    quint32 nextId = 1;
    // Counts calls and pings sent but not yet answered. Each received answer lowers it by one,
    // whether or not a slot still waits, and it never goes below zero.
    int inFlight = 0;
    qint64 lastRecv = 0;
    qint64 lastSend = 0;
    // Id of the outstanding ping; 0 when none is outstanding.
    quint32 pingId = 0;
    qint64 pingSentAt = 0;
    // Atomic, so Call, Alive and the reader loop test it without mu; once true it stays true.
    std::atomic<bool> dead{false};
    QString lostReason;
    std::function<void()> onLost;
    std::thread reader;

    // The plaintext is the id as u32, the op as u16, then the args. Seal advances the nonce
    // counter, so sealing and writing share writeMu: if two frames were sealed in one order and
    // written in the other, the server's opens would fail.
    bool write(quint32 id, quint16 op, const QByteArray& args, int timeoutMs) {
        ByteWriter w;
        w.u32(id);
        w.u16(op);
        QByteArray plain = w.take() + args;
        std::lock_guard<std::mutex> g(writeMu);
        return sock.WriteFrame(send.Seal(plain), timeoutMs) == Socket::Ok;
    }

    // Only the first caller gets past exchange, so the reason and the callback belong to the first
    // failure. The callback is taken under mu but run after the lock is released, so it may call
    // LostReason or SetOnLost. Shutdown rather than Close keeps the descriptor valid while the
    // reader may still be polling it.
    void lose(const QString& reason) {
        if (dead.exchange(true))
            return;
        std::function<void()> cb;
        {
            std::lock_guard<std::mutex> g(mu);
            lostReason = reason;
            cb = std::move(onLost);
            onLost = nullptr;
        }
        sock.Shutdown();
        cv.notify_all();
        if (cb)
            cb();
    }

    // Decides under mu and sends outside it. With a ping outstanding, the server is lost once the
    // ping is older than heartbeatTimeoutMs. With calls in flight but no ping, only kBusySilenceMs
    // of silence counts. Otherwise it pings after heartbeatPeriodMs of silence: with the defaults,
    // 2000 ms of quiet brings a ping, and no answer within 6000 ms ends the session.
    void heartbeat() {
        const qint64 now = nowMs();
        quint32 id = 0;
        {
            std::lock_guard<std::mutex> g(mu);
            if (pingId != 0) {
                if (now - pingSentAt > heartbeatTimeoutMs) {
                    // fall through to lose() outside the lock
                } else {
                    return;
                }
            } else if (inFlight > 0) {
                if (now - std::max(lastRecv, lastSend) <= kBusySilenceMs)
                    return;
            } else {
                if (now - std::max(lastRecv, lastSend) < heartbeatPeriodMs)
                    return;
                id = pingId = nextId++;
                pingSentAt = now;
                ++inFlight;
                lastSend = now;
            }
        }
        // id stays 0 only in the two silence branches that did not return.
        if (id == 0) {
            lose(QStringLiteral("the application server does not answer"));
            return;
        }
        if (!write(id, OpPing, {}, heartbeatTimeoutMs))
            lose(QStringLiteral("the connection was lost"));
    }

    // An answer's plaintext is the id as u32, a status byte, then the body when the status is 0
    // and an error text otherwise.
    void readLoop() {
        while (!dead) {
            if (!sock.WaitReadable(250)) {
                heartbeat();
                continue;
            }
            if (dead)
                break;
            QByteArray frame;
            // Readiness was just seen, so there is no idle wait; the rest of the frame gets 60 s.
            const Socket::Result r = sock.ReadFrame(&frame, kDefaultMaxFrame, 0, 60000);
            if (r != Socket::Ok) {
                lose(r == Socket::Closed ? QStringLiteral("the connection was closed")
                                         : QStringLiteral("the connection failed: %1")
                                               .arg(QLatin1String(ResultText(r))));
                break;
            }
            QByteArray plain;
            // A frame that does not open ends the session; the receive counter is not advanced
            // then.
            if (!recv.Open(frame, &plain)) {
                lose(QStringLiteral("a damaged frame arrived"));
                break;
            }
            ByteReader in(plain);
            const quint32 id = in.u32();
            const quint8 status = in.u8();
            if (!in.ok()) {
                lose(QStringLiteral("a malformed answer arrived"));
                break;
            }
            // The guard lives in the loop body, so each continue releases the lock.
            std::lock_guard<std::mutex> g(mu);
            lastRecv = nowMs();
            if (inFlight > 0)
                --inFlight;
            if (id == pingId) {
                pingId = 0;
                continue;
            }
            auto it = pending.find(id);
            if (it == pending.end())
                continue;  // its caller gave up waiting
            Reply& rep = it->second.reply;
            rep.ok = status == 0;
            if (rep.ok) {
                // Dropping the head of the answer moves no bytes.
                plain.remove(0, 5);
                rep.body = std::move(plain);
            } else {
                rep.error = in.text();
                if (rep.error.isEmpty())
                    rep.error = QStringLiteral("the server refused the request");
            }
            it->second.done = true;
            cv.notify_all();
        }
    }
};

QbSession::QbSession() : d(new Impl) {}

// onLost is cleared first, so destroying a session never runs its callback; Close then joins the
// reader before d goes.
QbSession::~QbSession() {
    {
        std::lock_guard<std::mutex> g(d->mu);
        d->onLost = nullptr;
    }
    Close();
}

std::shared_ptr<QbSession> QbSession::Open(const Options& o, QString* error) {
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<QbSession> s(new QbSession);
    Impl& d = *s->d;
    d.heartbeatPeriodMs = o.heartbeatPeriodMs;
    d.heartbeatTimeoutMs = o.heartbeatTimeoutMs;
    if (!d.sock.Connect(o.host, o.port, o.connectTimeoutMs, error))
        return nullptr;
    if (!ClientHandshake(d.sock, TransferKeyHash(o.transferKey), o.connectTimeoutMs, &d.send,
                         &d.recv, &d.nodeId, error))
        return nullptr;
    ByteWriter login;
    login.text(o.userId);
    login.text(o.password);
    login.text(o.sdkVersion);
    // The login uses id 0, which Call never hands out. The reader is not running yet, so the
    // answer is read on this thread.
    if (!d.write(0, OpLogin, login.data(), o.connectTimeoutMs)) {
        if (error)
            *error = QStringLiteral("cannot send the login");
        return nullptr;
    }
    QByteArray frame, plain;
    // Checking a password hash takes the server a moment; give it more than the connect time.
    const Socket::Result r =
        d.sock.ReadFrame(&frame, kDefaultMaxFrame, o.connectTimeoutMs * 2, o.connectTimeoutMs);
    // An Ok read whose frame does not open is reported as a refusal too.
    if (r != Socket::Ok || !d.recv.Open(frame, &plain)) {
        if (error)
            *error = r == Socket::Closed || r == Socket::Ok
                         ? QStringLiteral("login refused")
                         : QStringLiteral("login: %1").arg(QLatin1String(ResultText(r)));
        return nullptr;
    }
    ByteReader in(plain);
    in.u32();
    if (in.u8() != 0 || !in.ok()) {
        if (error)
            *error = QStringLiteral("login refused: %1").arg(in.text());
        return nullptr;
    }
    // Both times start now, so the first ping comes one period after login.
    d.lastRecv = d.lastSend = nowMs();
    d.nextId = 1;
    // The thread refers to Impl, which lives until the destructor has joined it.
    d.reader = std::thread([&d] { d.readLoop(); });
    return s;
}

QbSession::Reply QbSession::Call(quint16 op, const QByteArray& args, int timeoutMs) {
    Impl& d = *this->d;
    if (d.dead)
        return Reply{false, QStringLiteral("not connected: %1").arg(LostReason()), {}};
    quint32 id;
    {
        std::lock_guard<std::mutex> g(d.mu);
        id = d.nextId++;
        // Skips 0 when the counter wraps, keeping the login's id out of use.
        if (d.nextId == 0)
            d.nextId = 1;
        // The slot exists before the request is sent, so an answer that arrives at once still
        // finds it.
        d.pending[id] = {};
        ++d.inFlight;
        d.lastSend = nowMs();
    }
    // The server learns how long this call waits, so that it stops working on it then.
    ByteWriter withTimeout;
    withTimeout.u32(quint32(std::max(timeoutMs, 0)));
    if (!d.write(id, quint16(op | kOpCallTimeout), withTimeout.take() + args, timeoutMs))
        d.lose(QStringLiteral("the connection was lost"));
    std::unique_lock<std::mutex> lk(d.mu);
    const bool answered = d.cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                        [&] { return d.pending[id].done || d.dead.load(); });
    // The slot is erased in every outcome, so the reader drops a late answer. A stored answer wins
    // even when the session died meanwhile.
    Reply rep = std::move(d.pending[id].reply);
    const bool done = d.pending[id].done;
    d.pending.erase(id);
    if (done)
        return rep;
    if (!answered)
        return Reply{false, QStringLiteral("the request timed out"), {}};
    return Reply{false, QStringLiteral("the connection was lost: %1").arg(d.lostReason), {}};
}

bool QbSession::Alive() const {
    return !d->dead;
}
QString QbSession::NodeId() const {
    return d->nodeId;
}

QString QbSession::LostReason() const {
    std::lock_guard<std::mutex> g(d->mu);
    return d->lostReason;
}

void QbSession::SetOnLost(std::function<void()> onLost) {
    std::lock_guard<std::mutex> g(d->mu);
    d->onLost = std::move(onLost);
}

// The reader is joined unless Close runs on the reader thread itself, for example from an on-lost
// callback; a thread cannot join itself, so it is detached instead. A second Close adds nothing:
// lose returns early and the thread is no longer joinable.
void QbSession::Close() {
    d->lose(QStringLiteral("closed by the client"));
    if (d->reader.joinable() && d->reader.get_id() != std::this_thread::get_id())
        d->reader.join();
    if (d->reader.joinable())
        d->reader.detach();
}
