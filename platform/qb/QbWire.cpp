/*
 * Builds the encrypted, framed link between a client session and a server. Socket moves
 * length-prefixed frames over TCP within deadlines. ClientHandshake and ServerHandshake exchange
 * three frames (greeting, client proof, server proof) that show both sides hold the same
 * transfer-key hash. Both ends then agree session keys by key exchange and get one Cipher per
 * direction. Each Cipher takes its nonce from a counter that both ends advance once per frame, so
 * frames must be opened in the order they were sealed.
 */
#include "QbWire.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ByteCodec.h"

namespace qbwire {
namespace {

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// sodium_init may be called repeatedly. It fails only when libsodium cannot start; no keys or
// random bytes can be made then, so the process stops.
void initSodium() {
    if (sodium_init() < 0)
        qFatal("libsodium cannot be initialised");
}

// A BLAKE2b hash of the label and then the data, keyed with the transfer-key hash and kKeyBytes
// long. The label keeps uses apart: one transcript gives unrelated client proof, server proof and
// direction keys.
QByteArray hashOf(const Key& key, const char* label, const QByteArray& data) {
    QByteArray out(kKeyBytes, '\0');
    crypto_generichash_state st;
    crypto_generichash_init(&st, key.data(), key.size(), size_t(out.size()));
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(label),
                              std::strlen(label));
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(data.constData()),
                              size_t(data.size()));
    crypto_generichash_final(&st, reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()));
    return out;
}

// Precondition: b holds at least as many bytes as a Key; callers pass hashOf results.
Key toKey(const QByteArray& b) {
    Key k;
    std::memcpy(k.data(), b.constData(), k.size());
    return k;
}

QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    randombytes_buf(b.data(), size_t(n));
    return b;
}

// The time sodium_memcmp takes does not depend on where the bytes differ; different sizes are
// simply unequal.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() &&
           sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// A fresh key-exchange pair for one handshake; the secret half is wiped when it goes out of scope.
struct KxPair {
    unsigned char pk[crypto_kx_PUBLICKEYBYTES];
    unsigned char sk[crypto_kx_SECRETKEYBYTES];
    KxPair() { crypto_kx_keypair(pk, sk); }
    ~KxPair() { sodium_memzero(sk, sizeof sk); }
    QByteArray publicKey() const {
        return QByteArray(reinterpret_cast<const char*>(pk), sizeof pk);
    }
};

}  // namespace

// An unkeyed hash of the UTF-8 text; both ends must hash the same text for the proofs to match.
Key TransferKeyHash(const QString& transferKey) {
    initSodium();
    const QByteArray utf8 = transferKey.toUtf8();
    Key k;
    crypto_generichash(k.data(), k.size(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                       size_t(utf8.size()), nullptr, 0);
    return k;
}

// The counter's bytes start the nonce and the rest is zero. Seal and Open each advance the counter
// after success, so the nth frame sealed opens only as the nth frame opened.
void Cipher::nonce(unsigned char* out) const {
    std::memset(out, 0, crypto_secretbox_NONCEBYTES);
    std::memcpy(out, &counter_, sizeof counter_);
}

// The output is the plaintext's length plus the MAC; an empty plaintext still gives a MAC-only
// frame.
QByteArray Cipher::Seal(const QByteArray& plain) {
    QByteArray out(plain.size() + qsizetype(crypto_secretbox_MACBYTES), '\0');
    unsigned char n[crypto_secretbox_NONCEBYTES];
    nonce(n);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          size_t(plain.size()), n, key_.data());
    ++counter_;
    return out;
}

bool Cipher::Open(const QByteArray& sealed, QByteArray* plain) {
    // Anything shorter than a MAC cannot be a sealed frame.
    if (sealed.size() < qsizetype(crypto_secretbox_MACBYTES))
        return false;
    QByteArray out(sealed.size() - qsizetype(crypto_secretbox_MACBYTES), '\0');
    unsigned char n[crypto_secretbox_NONCEBYTES];
    nonce(n);
    // A failed open leaves the counter and *plain as they were.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(sealed.constData()),
                                   size_t(sealed.size()), n, key_.data()) != 0)
        return false;
    ++counter_;
    *plain = std::move(out);
    return true;
}

Socket::~Socket() {
    Close();
}

// Ends both directions but keeps the descriptor, so a thread polling or reading it wakes with end
// of stream while the number stays valid.
void Socket::Shutdown() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void Socket::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Tries each resolved address in turn under one deadline for all: with 5000 ms, a first address
// that fails after 4000 ms leaves 1000 ms for the next. Connecting non-blocking lets the wait be
// bounded; the socket kept is switched back to blocking with Nagle off. When every address fails,
// error names the last failure.
bool Socket::Connect(const QString& host, int port, int timeoutMs, QString* error) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port);
    if (int rc = ::getaddrinfo(h.constData(), p.constData(), &hints, &list); rc != 0) {
        if (error)
            *error = QStringLiteral("cannot resolve %1: %2")
                         .arg(host, QString::fromUtf8(gai_strerror(rc)));
        return false;
    }
    QString why = QStringLiteral("no address");
    const qint64 deadline = nowMs() + timeoutMs;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // Writable after poll means the attempt has finished, but not that it succeeded; SO_ERROR
        // tells which.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd pfd{fd, POLLOUT, 0};
            const int left = int(std::max<qint64>(0, deadline - nowMs()));
            rc = ::poll(&pfd, 1, left) == 1 ? 0 : -1;
            if (rc == 0) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    errno = err;
                    rc = -1;
                }
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (rc == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            break;
        }
        // Only failed attempts reach this line, so errno holds this address's failure.
        why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
    }
    ::freeaddrinfo(list);
    if (fd_ < 0 && error)
        *error = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(why);
    return fd_ >= 0;
}

// Polls in slices of at most one second, so the deadline is checked again even while no data
// comes. A connection reset counts as Closed, like an orderly end.
Socket::Result Socket::readExact(char* p, size_t n, qint64 deadline) {
    while (n > 0) {
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            return Timeout;
        pollfd pfd{fd_, POLLIN, 0};
        const int rc = ::poll(&pfd, 1, int(std::min<qint64>(left, 1000)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return Failed;
        if (rc == 0)
            continue;
        const ssize_t got = ::recv(fd_, p, n, 0);
        if (got == 0)
            return Closed;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return errno == ECONNRESET ? Closed : Failed;
        }
        p += got;
        n -= size_t(got);
    }
    return Ok;
}

// True when data, end of stream or an error is pending, so the next read reports it. Also true
// with no socket, so that ReadFrame answers Closed. False only on timeout.
bool Socket::WaitReadable(int timeoutMs) {
    if (fd_ < 0)
        return true;
    pollfd pfd{fd_, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc != 0;
}

// idleMs bounds the wait for a frame to begin, then frameMs bounds the whole frame. The length
// travels in this machine's byte order, as WriteFrame sends it. It is checked against maxBytes
// before any buffer is made, so a bad prefix cannot cause a large allocation.
Socket::Result Socket::ReadFrame(QByteArray* payload, quint32 maxBytes, int idleMs, int frameMs) {
    if (fd_ < 0)
        return Closed;
    if (!WaitReadable(idleMs))
        return Timeout;
    const qint64 deadline = nowMs() + frameMs;
    quint32 len = 0;
    if (Result r = readExact(reinterpret_cast<char*>(&len), 4, deadline); r != Ok)
        return r;
    if (len > maxBytes)
        return TooLarge;
    QByteArray body;
    body.resize(qsizetype(len));
    if (Result r = readExact(body.data(), len, deadline); r != Ok)
        return r;
    *payload = std::move(body);
    return Ok;
}

bool Socket::WriteRaw(const QByteArray& bytes, int timeoutMs) {
    return writeAll(bytes.constData(), size_t(bytes.size()), nowMs() + timeoutMs, 0);
}

// MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE. The poll
// slices keep the deadline checked, as in readExact.
bool Socket::writeAll(const char* p, size_t n, qint64 deadline, int flags) {
    while (n > 0) {
        if (fd_ < 0)
            return false;
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd pfd{fd_, POLLOUT, 0};
        const int rc = ::poll(&pfd, 1, int(std::min<qint64>(left, 1000)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return false;
        if (rc == 0)
            continue;
        const ssize_t put = ::send(fd_, p, n, MSG_NOSIGNAL | flags);
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        p += put;
        n -= size_t(put);
    }
    return true;
}

// An empty payload sends only the length, without MSG_MORE, so it is not held back.
Socket::Result Socket::WriteFrame(const QByteArray& payload, int timeoutMs) {
    // The length and the payload leave together (MSG_MORE) without being copied into one buffer.
    const qint64 deadline = nowMs() + timeoutMs;
    const quint32 len = quint32(payload.size());
    return writeAll(reinterpret_cast<const char*>(&len), 4, deadline,
                    payload.isEmpty() ? 0 : MSG_MORE) &&
                   writeAll(payload.constData(), size_t(payload.size()), deadline, 0)
               ? Ok
               : Failed;
}

// Text for error messages; "?" for a value outside the enum.
const char* ResultText(Socket::Result r) {
    switch (r) {
        case Socket::Ok:
            return "ok";
        case Socket::Closed:
            return "connection closed";
        case Socket::Timeout:
            return "timed out";
        case Socket::TooLarge:
            return "frame too large";
        case Socket::Failed:
            return "socket error";
    }
    return "?";
}

namespace {
// Four-byte frame tags: the server greeting, the client reply and the server proof.
constexpr char kHello[] = "QBN1";
constexpr char kClientHello[] = "QBC1";
constexpr char kServerProof[] = "QBS1";

QByteArray magic(const char* m) {
    return QByteArray(m, 4);
}

// Each direction's key hashes that direction's exchanged key with the transcript, keyed by the
// transfer-key hash. Both sides pass the client-to-server key first.
void deriveKeys(const Key& k, const unsigned char* c2sShared, const unsigned char* s2cShared,
                const QByteArray& transcript, Cipher* c2s, Cipher* s2c) {
    const QByteArray a =
        QByteArray(reinterpret_cast<const char*>(c2sShared), crypto_kx_SESSIONKEYBYTES) +
        transcript;
    const QByteArray b =
        QByteArray(reinterpret_cast<const char*>(s2cShared), crypto_kx_SESSIONKEYBYTES) +
        transcript;
    *c2s = Cipher(toKey(hashOf(k, "qbn1 c2s", a)));
    *s2c = Cipher(toKey(hashOf(k, "qbn1 s2c", b)));
}
}  // namespace

// The client half reads the greeting (tag, version, server nonce, server public key, node id). It
// answers with its own nonce, public key and a proof over the transcript, then checks the server's
// proof before making keys. On failure error gets the reason and send, recv and nodeId stay
// untouched.
bool ClientHandshake(Socket& s, const Key& k, int timeoutMs, Cipher* send, Cipher* recv,
                     QString* nodeId, QString* error) {
    initSodium();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray hello;
    Socket::Result r = s.ReadFrame(&hello, kPreAuthMaxFrame, timeoutMs, timeoutMs);
    if (r != Socket::Ok)
        return fail(QStringLiteral("handshake: %1").arg(QLatin1String(ResultText(r))));
    ByteReader in(hello);
    const QByteArray m =
        QByteArray::fromRawData(hello.constData(), std::min<qsizetype>(4, hello.size()));
    if (m != magic(kHello))
        return fail(QStringLiteral("handshake: not an application server"));
    // Skips the tag, which was checked on the raw bytes above.
    in.u32();
    if (in.u16() != kVersion)
        return fail(QStringLiteral("handshake: unsupported protocol version"));
    const QByteArray serverNonce = in.bytes(), serverPk = in.bytes();
    const QString node = in.text();
    if (!in.ok() || serverNonce.size() != kNonceBytes ||
        serverPk.size() != crypto_kx_PUBLICKEYBYTES)
        return fail(QStringLiteral("handshake: malformed greeting"));

    KxPair kx;
    const QByteArray clientNonce = randomBytes(kNonceBytes);
    // The order is server nonce, server key, client nonce, client key, as the server builds it.
    // The proofs and keys cover this transcript, so any changed field makes them differ.
    const QByteArray transcript = serverNonce + serverPk + clientNonce + kx.publicKey();
    ByteWriter out;
    // A placeholder for the four-byte tag copied over it below.
    out.u32(0);
    out.u16(kVersion);
    out.bytes(clientNonce);
    out.bytes(kx.publicKey());
    out.bytes(hashOf(k, "qbn1 client proof", transcript));
    QByteArray frame = out.take();
    std::memcpy(frame.data(), kClientHello, 4);
    if (s.WriteFrame(frame, timeoutMs) != Socket::Ok)
        return fail(QStringLiteral("handshake: cannot send"));

    QByteArray proof;
    r = s.ReadFrame(&proof, kPreAuthMaxFrame, timeoutMs, timeoutMs);
    // A link closed at this point is reported as a wrong transfer key.
    if (r != Socket::Ok)
        return fail(r == Socket::Closed
                        ? QStringLiteral("handshake refused: wrong transfer key")
                        : QStringLiteral("handshake: %1").arg(QLatin1String(ResultText(r))));
    ByteReader pin(proof);
    pin.u32();
    const QByteArray serverProof = pin.bytes();
    if (!proof.startsWith(magic(kServerProof)) || !pin.ok() ||
        !sameBytes(serverProof, hashOf(k, "qbn1 server proof", transcript)))
        return fail(QStringLiteral("handshake: the server does not know the transfer key"));

    unsigned char rx[crypto_kx_SESSIONKEYBYTES], tx[crypto_kx_SESSIONKEYBYTES];
    if (crypto_kx_client_session_keys(
            rx, tx, kx.pk, kx.sk, reinterpret_cast<const unsigned char*>(serverPk.constData())) !=
        0)
        return fail(QStringLiteral("handshake: bad server key"));
    // The client's tx from crypto_kx equals the server's rx. Passing tx as the client-to-server
    // key lets both ends derive the same pair.
    deriveKeys(k, tx, rx, transcript, send, recv);
    // The exchanged keys are wiped once the ciphers hold keys derived from them.
    sodium_memzero(rx, sizeof rx);
    sodium_memzero(tx, sizeof tx);
    if (nodeId)
        *nodeId = node;
    return true;
}

// Mirrors ClientHandshake: it greets, checks the client's proof over the same transcript, sends
// its own proof, then makes keys. The reply must end right after the proof.
bool ServerHandshake(Socket& s, const Key& k, const QString& nodeId, int timeoutMs, Cipher* send,
                     Cipher* recv, QString* error) {
    initSodium();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    KxPair kx;
    const QByteArray serverNonce = randomBytes(kNonceBytes);
    ByteWriter out;
    out.u32(0);
    out.u16(kVersion);
    out.bytes(serverNonce);
    out.bytes(kx.publicKey());
    out.text(nodeId);
    QByteArray hello = out.take();
    std::memcpy(hello.data(), kHello, 4);
    if (s.WriteFrame(hello, timeoutMs) != Socket::Ok)
        return fail(QStringLiteral("cannot send greeting"));

    QByteArray reply;
    const Socket::Result r = s.ReadFrame(&reply, kPreAuthMaxFrame, timeoutMs, timeoutMs);
    if (r != Socket::Ok)
        return fail(QStringLiteral("handshake: %1").arg(QLatin1String(ResultText(r))));
    ByteReader in(reply);
    in.u32();
    const quint16 version = in.u16();
    const QByteArray clientNonce = in.bytes(), clientPk = in.bytes(), proof = in.bytes();
    // The tag is checked on the raw reply, and the reader, which skipped the tag, checks the
    // fields.
    if (!reply.startsWith(magic(kClientHello)) || !in.ok() || !in.atEnd() || version != kVersion ||
        clientNonce.size() != kNonceBytes || clientPk.size() != crypto_kx_PUBLICKEYBYTES)
        return fail(QStringLiteral("handshake: malformed reply"));
    const QByteArray transcript = serverNonce + kx.publicKey() + clientNonce + clientPk;
    if (!sameBytes(proof, hashOf(k, "qbn1 client proof", transcript)))
        return fail(QStringLiteral("handshake: wrong transfer key"));

    ByteWriter po;
    po.u32(0);
    po.bytes(hashOf(k, "qbn1 server proof", transcript));
    QByteArray proofFrame = po.take();
    std::memcpy(proofFrame.data(), kServerProof, 4);
    if (s.WriteFrame(proofFrame, timeoutMs) != Socket::Ok)
        return fail(QStringLiteral("cannot send proof"));

    unsigned char rx[crypto_kx_SESSIONKEYBYTES], tx[crypto_kx_SESSIONKEYBYTES];
    if (crypto_kx_server_session_keys(
            rx, tx, kx.pk, kx.sk, reinterpret_cast<const unsigned char*>(clientPk.constData())) !=
        0)
        return fail(QStringLiteral("handshake: bad client key"));
    // The ciphers are built in locals and assigned only on success, with rx as the
    // client-to-server key to match the client's tx.
    Cipher c2s, s2c;
    deriveKeys(k, rx, tx, transcript, &c2s, &s2c);
    sodium_memzero(rx, sizeof rx);
    sodium_memzero(tx, sizeof tx);
    *recv = c2s;
    *send = s2c;
    return true;
}

}  // namespace qbwire
