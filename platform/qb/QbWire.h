#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "QbExport.h"

// The wire protocol between TUserConnection and the application server (qbnode).
//
// Every frame is a 4-byte little-endian length followed by that many bytes. Before the
// handshake a frame may hold at most kPreAuthMaxFrame bytes; afterwards the server's cap applies
// (kDefaultMaxFrame unless its settings say otherwise). A longer length closes the session.
//
// Handshake (plain frames):
//   server -> client  "QBN1", u16 version, server nonce[32], server kx public key[32], node id
//   client -> server  "QBC1", u16 version, client nonce[32], client kx public key[32], proof[32]
//   server -> client  "QBS1", proof[32]
// The proofs are keyed BLAKE2b hashes, under the hash of the transfer key, of the whole
// transcript (both nonces and both public keys) with a role label, so each side shows it knows
// the transfer key without sending it. A wrong proof ends the connection without an answer.
// The session keys (one per direction) are keyed hashes of the X25519 shared secret and the
// transcript, so a passive holder of the transfer key cannot read another client's session.
//
// After the handshake every frame is sealed with crypto_secretbox under its direction's key
// and a counter nonce; a frame that fails to open, or arrives out of order, closes the session.
// The first sealed request is the login (user id, password); a refused login closes it too.
namespace qbwire {

constexpr quint16 kVersion = 1;
constexpr quint32 kPreAuthMaxFrame = 4096;
constexpr quint32 kDefaultMaxFrame = 64u << 20;  // 64 MiB: large enough for a page of photos
constexpr int kNonceBytes = 32;
constexpr int kKeyBytes = 32;

// Requests. Each plain request body is: u32 request id, u16 op, then the op's arguments.
// Each response: u32 request id, u8 status (0 ok, 1 failed), then the error text when failed or
// the op's result when ok. Node and database ids travel with every database request.
enum Op : quint16 {
    OpLogin = 1,             // user, password, sdk version -> node id
    OpPing = 2,              // -> nothing
    OpReadDataset = 3,       // node, db, sql -> dataset
    OpExecuteCommand = 4,    // node, db, sql -> i64 rows affected
    OpExecuteBatch = 5,      // node, db, u32 n, n texts -> nothing
    OpAppendRecord = 6,      // node, db, table, u8 kind, bytes row -> i64 rows
    OpUpdateRecord = 7,      // node, db, table, condition, u8 kind, bytes row -> i64 rows
    OpStoredProc = 8,        // node, db, name, parcel -> parcel, u32 n, n datasets
    OpBeginTrans = 9,        // node, db
    OpCommitTrans = 10,      // node, db
    OpRollbackTrans = 11,    // node, db
    OpFetchModuleList = 12,  // node, list name -> dataset
    OpFileInfo = 13,         // node, file name -> i64 size, bytes sha256
    OpFileBlock = 14,        // node, file name, i64 offset, u32 length -> bytes
    OpBinaryRpc = 15,        // node, db, plug-in id, password, parcel -> parcel
};

// Set in a request's op when a u32 follows it: the milliseconds the caller waits for the answer.
// The server ends the request's statements when that time is up.
constexpr quint16 kOpCallTimeout = 0x8000;

enum RowKind : quint8 { RowParcel = 1, RowDataSet = 2 };

using Key = std::array<unsigned char, kKeyBytes>;

// The 32-byte key every proof is made under: a hash of the transfer key's UTF-8 bytes.
QB_API Key TransferKeyHash(const QString& transferKey);

// One direction of a sealed channel.
class QB_API Cipher {
public:
    Cipher() { key_.fill(0); }
    explicit Cipher(const Key& key) : key_(key) {}
    QByteArray Seal(const QByteArray& plain);
    // False for a frame that was forged, damaged, replayed or reordered.
    bool Open(const QByteArray& sealed, QByteArray* plain);

private:
    void nonce(unsigned char* out) const;
    Key key_;
    quint64 counter_ = 0;
};

// A blocking TCP socket with deadlines. Not thread-safe by itself: the callers serialise reads
// and writes.
class QB_API Socket {
public:
    enum Result { Ok, Closed, Timeout, TooLarge, Failed };

    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects to host:port (IPv4/IPv6 text or a name) within timeoutMs.
    bool Connect(const QString& host, int port, int timeoutMs, QString* error);
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Stops both directions; a thread blocked in a read wakes up with Closed.
    void Shutdown();
    void Close();

    Result WriteFrame(const QByteArray& payload, int timeoutMs);
    // Reads one frame; the deadline counts from the first byte of the frame on, so an idle wait
    // for a frame is bounded by idleMs and a started frame must complete within frameMs.
    Result ReadFrame(QByteArray* payload, quint32 maxBytes, int idleMs, int frameMs);
    // Waits until a frame starts or the socket closes; false on time-out.
    bool WaitReadable(int timeoutMs);
    // Raw bytes, for tests that send malformed frames.
    bool WriteRaw(const QByteArray& bytes, int timeoutMs);

private:
    Result readExact(char* p, size_t n, qint64 deadline);
    bool writeAll(const char* p, size_t n, qint64 deadline, int flags);
    int fd_ = -1;
};

QB_API const char* ResultText(Socket::Result r);

// Both ends of the handshake. On success the ciphers are ready; on failure error says why.
QB_API bool ClientHandshake(Socket& s, const Key& transferKey, int timeoutMs, Cipher* send,
                            Cipher* recv, QString* nodeId, QString* error);
QB_API bool ServerHandshake(Socket& s, const Key& transferKey, const QString& nodeId, int timeoutMs,
                            Cipher* send, Cipher* recv, QString* error);

}  // namespace qbwire
