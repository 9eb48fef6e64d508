/*
 * Serves clients over TCP. Start prepares keys, the database and the listening sockets. Run polls
 * those sockets, admits each accepted connection into pending_ and gives it a thread running
 * serve. serve runs the handshake and a throttled password check, then loops reading sealed
 * requests and answering them through Session::handle against the session's own database. mu_
 * guards the state shared with the session threads (pending_, sessionFds_, sessionDbs_, threads_,
 * ended_, proven_); a finished thread reports in ended_ so the accept loop joins it, and Stop
 * wakes that loop through a pipe so Run ends every session before it returns.
 */
#include "QbServer.h"

#include <netdb.h>
#include <poll.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "ByteCodec.h"
#include "QbRoutines.h"
#include "ServerDatabase.h"
#include "ServerSide.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "WireDataset.h"

using namespace qbwire;

namespace qbserver {

// Each character below 0x20, DEL, each of 0x80 to 0x9f, and the Unicode line and paragraph
// separators become \x plus at least two hex digits, and a backslash is doubled. An escaped
// backslash therefore cannot pass for an escape: "a\nb" becomes "a\x0ab", and U+2028 becomes
// "\x2028".
QString EscapeForLog(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters (line breaks above all) would let a value start a line of its own.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

// One timestamped line goes to stderr per call; the static mutex keeps lines from different
// session threads whole, and the flush puts each line out at once.
void Log(const QString& line) {
    static std::mutex mu;
    const QByteArray text =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) +
         QStringLiteral("qbnode: ") + EscapeForLog(line) + u'\n')
            .toUtf8();
    std::lock_guard<std::mutex> g(mu);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// Maps a client-given relative name to a regular file below the module folder, or below the
// upgrade folder when the first of several parts is "upgradefiles" in any case. Backslashes count
// as separators. Absolute names, a first part with a colon and "." or ".." parts are refused. Each
// part is first taken as written, else matched case-insensitively among the folder's entries, so
// "Bin\App.EXE" can find "bin/app.exe".
bool ResolveServedFile(const ServerSettings& s, const QString& name, QString* path,
                       QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString rel = name.trimmed();
    rel.replace(u'\\', u'/');
    QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    if (rel.startsWith(u'/') || parts.isEmpty() || parts.first().contains(u':'))
        return fail(QStringLiteral("invalid file name '%1'").arg(name));
    for (const QString& p : parts)
        if (p == QLatin1String("..") || p == QLatin1String("."))
            return fail(QStringLiteral("invalid file name '%1'").arg(name));
    QString root = s.Resolve(s.moduleFolder);
    if (parts.size() > 1 &&
        parts.first().compare(QLatin1String("upgradefiles"), Qt::CaseInsensitive) == 0) {
        root = s.Resolve(s.upgradeFolder);
        parts.removeFirst();
    }
    QString cur = QDir(root).absolutePath();
    for (const QString& p : parts) {
        QDir dir(cur);
        if (dir.exists(p)) {
            cur = dir.absoluteFilePath(p);
            continue;
        }
        // Hidden entries are listed too, so a name differing only in case from a dot-file still
        // resolves; among several case variants, the first one entryList gives wins.
        const QStringList match =
            dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        auto it = std::find_if(match.begin(), match.end(), [&](const QString& e) {
            return e.compare(p, Qt::CaseInsensitive) == 0;
        });
        if (it == match.end())
            return fail(QStringLiteral("file not found: %1").arg(name));
        cur = dir.absoluteFilePath(*it);
    }
    // Links are resolved here: the canonical path must lie strictly below the canonical root and
    // be a file, so a link leading outside the root, or a folder, reports the same "file not
    // found" as a missing file.
    const QFileInfo fi(cur);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!fi.isFile() || canonicalRoot.isEmpty() ||
        !fi.canonicalFilePath().startsWith(canonicalRoot + u'/'))
        return fail(QStringLiteral("file not found: %1").arg(name));
    *path = fi.canonicalFilePath();
    return true;
}

bool ModuleListDataSet(const ServerSettings& s, const QString& name, TClientDataSet* out,
                       QString* error) {
    const QList<ModuleEntry>* list = s.FindModuleList(name);
    if (!list) {
        if (error)
            *error = QStringLiteral("no module list named '%1'").arg(name);
        return false;
    }
    out->ClearFields();
    out->AddField(QStringLiteral("ModuleFileName"), TFieldType::ftString);
    out->AddField(QStringLiteral("ModuleType"), TFieldType::ftInteger);
    out->AddField(QStringLiteral("ModuleVersion"), TFieldType::ftString);
    out->CreateDataSet();
    for (const ModuleEntry& e : *list) {
        QString version = e.version.trimmed();
        if (version.isEmpty() || version.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            QString path;
            version = ResolveServedFile(s, e.fileName, &path, nullptr) ? GetFileVersion(path)
                                                                       : QStringLiteral("0.0.0.0");
        }
        out->AppendRow({e.fileName, qint64(e.type), version});
    }
    out->First();
    return true;
}

namespace {

// Streams the file through SHA-256 in 64 KiB reads, so a large file is never held in memory. size
// counts the bytes actually read rather than the size the file system reports. size and sha are
// written only on success.
bool fileDigest(const QString& path, qint64* size, QByteArray* sha, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    qint64 n = 0;
    QByteArray buf(1 << 16, '\0');
    for (;;) {
        const qint64 got = f.read(buf.data(), buf.size());
        if (got < 0) {
            if (error)
                *error = f.errorString();
            return false;
        }
        if (got == 0)
            break;
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.constData()),
                                  quint64(got));
        n += got;
    }
    sha->resize(crypto_hash_sha256_BYTES);
    crypto_hash_sha256_final(&st, reinterpret_cast<unsigned char*>(sha->data()));
    *size = n;
    return true;
}

// Largest number of bytes one OpFileBlock request may ask for: 1 << 20, that is 1 MiB.
constexpr quint32 kMaxBlock = 1u << 20;

// A client moving through the handshake answers each step within a round trip; one that has
// kept the server waiting this long gives its place to a newer connection when room is short.
constexpr std::chrono::seconds kStalledAfter{1};

// State of one logged-in connection: its own database connection, plus the settings and plug-ins
// it shares with the server.
struct Session {
    const ServerSettings& s;
    const ServerSide& side;
    ServerDatabase db;
    QString user;

    // Handles one request. False: the request is malformed and the session must end.
    bool handle(quint16 op, ByteReader& in, ByteWriter& out, QString* error) {
        // An empty node or the server's own node id, in any case, is accepted; any other sets
        // error, so the request gets an error answer instead of ending the session.
        auto nodeOk = [&](const QString& node) {
            if (node.isEmpty() || node.compare(s.nodeId, Qt::CaseInsensitive) == 0)
                return true;
            *error = QStringLiteral("unknown node '%1'").arg(node);
            return false;
        };
        // Each case keeps one rule: a field that cannot be read, or bytes left over, return false
        // and end the session. A failure in the work itself only sets error and returns true, so
        // the client gets an error answer and the session goes on.
        switch (op) {
            case OpPing:
                return in.atEnd();
            case OpReadDataset: {
                const QString node = in.text(), dbId = in.text(), sql = in.text();
                Q_UNUSED(dbId)
                if (!in.ok() || !in.atEnd())
                    return false;
                if (nodeOk(node))
                    db.ReadDatasetWire(sql, &out, error);
                return true;
            }
            case OpExecuteCommand: {
                const QString node = in.text(), dbId = in.text(), sql = in.text();
                Q_UNUSED(dbId)
                if (!in.ok() || !in.atEnd())
                    return false;
                qint64 rows = 0;
                if (nodeOk(node) && db.Execute(sql, &rows, error))
                    out.i64(rows);
                return true;
            }
            case OpExecuteBatch: {
                const QString node = in.text(), dbId = in.text();
                Q_UNUSED(dbId)
                const quint32 n = in.u32();
                // The count is checked against the bytes left before any text is read. For
                // example, 40 bytes left allow at most 10 texts, so a forged count cannot drive
                // the loop far past the frame.
                if (!in.ok() || n > quint32(in.remaining() / 4))
                    return false;
                // The texts are checked first and read one at a time as they run: a frame of
                // millions of short statements must not become millions of strings at once.
                ByteReader texts = in;
                for (quint32 i = 0; i < n; ++i) {
                    in.skipBytes();
                    // The budget is looked at every 4096 texts, so scanning a huge frame stops
                    // with the budget's error once its time is up.
                    if (i % 4096 == 0 && db.Budget().Expired()) {
                        *error = db.Budget().Error();
                        return true;
                    }
                }
                if (!in.ok() || !in.atEnd())
                    return false;
                if (nodeOk(node))
                    db.ExecuteBatch(
                        n, [&texts] { return texts.text(); }, error);
                return true;
            }
            case OpAppendRecord:
            case OpUpdateRecord: {
                const QString node = in.text(), dbId = in.text(), table = in.text();
                Q_UNUSED(dbId)
                const QString condition = op == OpUpdateRecord ? in.text() : QString();
                const quint8 kind = in.u8();
                const QByteArray bytes = in.bytes();
                if (!in.ok() || !in.atEnd())
                    return false;
                NamedRow row;
                if (kind == RowParcel) {
                    TQBParcel p;
                    if (!p.Deserialize(bytes))
                        return false;
                    row = RowFromParcel(p);
                } else if (kind == RowDataSet) {
                    // Only the first row is written: the others are checked, not kept.
                    switch (RowFromDataSetWire(bytes, &db.Budget(), &row)) {
                        case WireRow::Read:
                            break;
                        case WireRow::Malformed:
                            return false;
                        case WireRow::OverLimit:
                            *error = db.Budget().Error();
                            return true;
                    }
                } else {
                    return false;
                }
                qint64 rows = 0;
                // The node is checked only after the row is decoded, so a malformed row ends the
                // session even when the node is unknown.
                if (!nodeOk(node))
                    return true;
                const bool ok = op == OpAppendRecord
                                    ? db.AppendRecord(table, row, &rows, error)
                                    : db.UpdateRecord(table, condition, row, &rows, error);
                if (ok)
                    out.i64(rows);
                return true;
            }
            case OpStoredProc: {
                const QString node = in.text(), dbId = in.text(), name = in.text();
                Q_UNUSED(dbId)
                const QByteArray params = in.bytes();
                if (!in.ok() || !in.atEnd())
                    return false;
                TQBParcel p, result;
                if (!p.Deserialize(params))
                    return false;
                if (!nodeOk(node))
                    return true;
                // The only stored procedure served is PagingQuery, with or without "dbo.", in any
                // case and ignoring outer blanks; any other name gets an error answer.
                if (name.trimmed().compare(QLatin1String("PagingQuery"), Qt::CaseInsensitive) !=
                        0 &&
                    name.trimmed().compare(QLatin1String("dbo.PagingQuery"), Qt::CaseInsensitive) !=
                        0) {
                    *error = QStringLiteral("Could not find stored procedure '%1'.").arg(name);
                    return true;
                }
                std::vector<QByteArray> sets;
                if (db.PagingQuery(p, &result, &sets, error)) {
                    // The answer holds the result parcel, then the number of datasets, then each
                    // dataset's bytes in order.
                    out.bytes(result.Serialize());
                    out.u32(quint32(sets.size()));
                    for (const QByteArray& b : sets) out.bytes(b);
                }
                return true;
            }
            case OpBeginTrans:
            case OpCommitTrans:
            case OpRollbackTrans: {
                const QString node = in.text(), dbId = in.text();
                Q_UNUSED(dbId)
                if (!in.ok() || !in.atEnd())
                    return false;
                if (!nodeOk(node))
                    return true;
                if (op == OpBeginTrans)
                    db.Begin(error);
                else if (op == OpCommitTrans)
                    db.Commit(error);
                else
                    db.Rollback(error);
                return true;
            }
            case OpFetchModuleList: {
                const QString node = in.text(), name = in.text();
                if (!in.ok() || !in.atEnd())
                    return false;
                TClientDataSet ds;
                if (nodeOk(node) && ModuleListDataSet(s, name, &ds, error))
                    out.bytes(ds.Serialize());
                return true;
            }
            case OpFileInfo: {
                const QString node = in.text(), name = in.text();
                if (!in.ok() || !in.atEnd())
                    return false;
                QString path;
                qint64 size = 0;
                QByteArray sha;
                if (nodeOk(node) && ResolveServedFile(s, name, &path, error) &&
                    fileDigest(path, &size, &sha, error)) {
                    out.i64(size);
                    out.bytes(sha);
                }
                return true;
            }
            case OpFileBlock: {
                const QString node = in.text(), name = in.text();
                const qint64 offset = in.i64();
                const quint32 length = in.u32();
                if (!in.ok() || !in.atEnd())
                    return false;
                QString path;
                if (!nodeOk(node) || !ResolveServedFile(s, name, &path, error))
                    return true;
                // Only a negative offset or an overlong length is refused here; no check against
                // the file's size is made before reading.
                if (offset < 0 || length > kMaxBlock) {
                    *error =
                        QStringLiteral("a block must lie in the file and hold at most %1 bytes")
                            .arg(kMaxBlock);
                    return true;
                }
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) {
                    *error = QStringLiteral("cannot read %1").arg(name);
                    return true;
                }
                // QFile::read returns fewer than length bytes when the file ends first, so a
                // client can read a file by stepping offset until a block comes back short.
                out.bytes(f.read(length));
                return true;
            }
            case OpBinaryRpc: {
                // One database serves every database id; no plug-in has a password.
                const QString node = in.text(), dbId = in.text(), plugin = in.text(),
                              password = in.text();
                Q_UNUSED(dbId)
                Q_UNUSED(password)
                const QByteArray params = in.bytes();
                if (!in.ok() || !in.atEnd())
                    return false;
                TQBParcel p, result;
                if (!p.Deserialize(params))
                    return false;
                if (!nodeOk(node))
                    return true;
                // The plug-in is found by name and gets the session's database, the settings and
                // the decoded parcel; result is serialized only when it reports success.
                const ServerSide::Plugin* call = side.FindPlugin(plugin);
                if (!call) {
                    *error = QStringLiteral("no server plug-in named '%1'").arg(plugin);
                    return true;
                }
                if ((*call)(db, s, p, &result, error))
                    out.bytes(result.Serialize());
                return true;
            }
            default:
                // An unknown op counts as malformed and ends the session.
                return false;
        }
    }
};

}  // namespace

QbServer::QbServer(ServerSettings settings, const ServerSide& side)
    : s_(std::move(settings)), side_(side) {}

// Closes only the listening sockets and the wake pipe; Run has already ended and joined every
// session thread before it returns.
QbServer::~QbServer() {
    for (int fd : listeners_) ::close(fd);
    if (wakePipe_[0] >= 0)
        ::close(wakePipe_[0]);
    if (wakePipe_[1] >= 0)
        ::close(wakePipe_[1]);
}

// The order matters: the key hash and a dummy password hash come first, then one database pass
// that creates the schema and runs the start steps, then the wake pipe and the listeners. Any
// failure returns false with error set; listeners opened before it are closed by the destructor.
bool QbServer::Start(QString* error) {
    key_ = TransferKeyHash(s_.transferKey);
    // Unknown users cost the same hash check as known ones.
    dummyHash_ = HashPasswordLike(RandomKey(22), s_.accounts);
    if (dummyHash_.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot prepare the password check");
        return false;
    }
    loginThrottle_.SetLimit(s_.maxPasswordChecks);
    {
        ServerDatabase db;
        if (!db.Open(s_.Resolve(s_.databaseFile), error) || !side_.EnsureSchema(db, error) ||
            !side_.RunStartSteps(db, error))
            return false;
    }
    // The pipe is non-blocking, so Stop's write returns at once even if earlier bytes were never
    // read.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pipe");
        return false;
    }
    // A set drops repeated ports, so if all three settings are 5880 only one socket is opened, and
    // every port serves the same protocol.
    std::set<int> ports = {s_.addressingPort, s_.taskPort, s_.msgPort};
    for (int port : ports) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // AI_NUMERICHOST makes a host name fail as "invalid listen address"; an empty address
        // passes nullptr, which with AI_PASSIVE binds the wildcard address.
        hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
        addrinfo* list = nullptr;
        const QByteArray host = s_.listenAddress.toUtf8(), p = QByteArray::number(port);
        if (::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), p.constData(), &hints,
                          &list) != 0 ||
            !list) {
            if (error)
                *error = QStringLiteral("invalid listen address %1").arg(s_.listenAddress);
            return false;
        }
        // Only the first address getaddrinfo returns is used.
        const int fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const bool ok =
            fd >= 0 && ::bind(fd, list->ai_addr, list->ai_addrlen) == 0 && ::listen(fd, 128) == 0;
        ::freeaddrinfo(list);
        if (!ok) {
            if (error)
                *error = QStringLiteral("cannot listen on %1:%2: %3")
                             .arg(s_.listenAddress)
                             .arg(port)
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        listeners_.insert(fd);
    }
    return true;
}

// Only sets a flag and writes one byte to the pipe; the byte's value does not matter, only that
// the pipe becomes readable and Run's poll returns.
void QbServer::Stop() {
    stopping_ = true;
    if (wakePipe_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &c, 1);
    }
}

void QbServer::Run() {
    std::vector<pollfd> fds;
    fds.push_back({wakePipe_[0], POLLIN, 0});
    for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
    int counter = 0;
    while (!stopping_) {
        // The timeout comes from expirePending: -1 when no pending connection owes a message,
        // otherwise the time to the nearest handshake deadline. An overdue handshake is therefore
        // cut off even when no new connection arrives.
        if (::poll(fds.data(), fds.size(), expirePending()) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event on the wake pipe ends the accept loop; the sessions are then shut down below.
        if (fds[0].revents)
            break;
        // Threads that reported their end are joined each round, so ended threads do not pile up.
        joinEnded();
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd =
                ::accept4(fds[i].fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            char host[NI_MAXHOST] = "?", serv[NI_MAXSERV] = "?";
            ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv,
                          sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
            const QString peer =
                QStringLiteral("%1:%2").arg(QLatin1String(host), QLatin1String(serv));
            // proven_ counts logged-in sessions; when they are at the limit, a new connection is
            // refused before it takes a pending slot.
            if (proven_ >= s_.maxSessions) {
                Log(QStringLiteral("refused %1: too many sessions").arg(peer));
                ::close(fd);
                continue;
            }
            // admitPending may end a stalled pending connection to make room; if none qualifies,
            // this one is refused.
            if (!admitPending(fd, QLatin1String(host), peer)) {
                Log(QStringLiteral("refused %1: too many connections logging in").arg(peer));
                ::close(fd);
                continue;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> g(mu_);
            try {
                // Under mu_, so that the thread is listed before it can report its end.
                std::thread t([this, fd, host = QString::fromLatin1(host), peer, n = ++counter] {
                    serve(fd, host, peer, n);
                    std::lock_guard<std::mutex> ended(mu_);
                    ended_.push_back(std::this_thread::get_id());
                    threadEnded_.notify_all();
                });
                const std::thread::id id = t.get_id();
                threads_.emplace(id, std::move(t));
                sessionFds_.insert(fd);
            } catch (const std::system_error&) {
                Log(QStringLiteral("refused %1: no thread to serve it").arg(peer));
                dropPending(fd);
                ::close(fd);
            }
        }
    }
    // Every session ends before the server goes: its socket is shut down, its running statement
    // interrupted (again until it ends: one may start after a sweep), and a login waiting for its
    // turn gets none.
    loginThrottle_.Close();
    std::map<std::thread::id, std::thread> threads;
    {
        std::unique_lock<std::mutex> lk(mu_);
        for (;;) {
            // shutdown, not close: each session thread still owns its socket and closes it in end;
            // shutdown only makes its blocking read or write return.
            for (int fd : sessionFds_) ::shutdown(fd, SHUT_RDWR);
            for (sqlite3* db : sessionDbs_) sqlite3_interrupt(db);
            // The sweep repeats every 100 ms until every listed thread has reported, because a
            // statement or socket wait can start after a sweep.
            if (threadEnded_.wait_for(lk, std::chrono::milliseconds(100),
                                      [&] { return ended_.size() == threads_.size(); }))
                break;
        }
        threads.swap(threads_);
        ended_.clear();
    }
    // Each thread has reported its end by now, so join only waits for it to return.
    for (auto& entry : threads) entry.second.join();
}

// Threads are moved out of threads_ under mu_ and joined after unlocking. Every id in ended_ is in
// threads_, because Run lists a thread under mu_ before the thread can take mu_ to report.
void QbServer::joinEnded() {
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(mu_);
        for (const std::thread::id& id : ended_) {
            const auto it = threads_.find(id);
            done.push_back(std::move(it->second));
            threads_.erase(it);
        }
        ended_.clear();
    }
    // Each has only its return left.
    for (std::thread& t : done) t.join();
}

// Runs one connection on its own thread. end logs the reason, removes the socket from the shared
// lists, gives back the session slot if this login took one, and closes the socket. Each return
// below goes through end, and so do both catch clauses.
void QbServer::serve(int fd, QString host, QString peer, int number) {
    Socket sock(fd);
    const QString who = QStringLiteral("session %1 (%2)").arg(number).arg(peer);
    bool proven = false;
    auto end = [&](const QString& why) {
        Log(QStringLiteral("%1 closed: %2").arg(who, why));
        {
            std::lock_guard<std::mutex> g(mu_);
            sessionFds_.erase(fd);
            dropPending(fd);
            if (proven)
                --proven_;
        }
        sock.Close();
    };
    try {
        Cipher send, recv;
        QString error;
        // The handshake and the login share the handshake time-out, counted from here; the
        // accept loop ends the connection when it is up while the client owes a message.
        const int handshakeMs = s_.handshakeTimeoutSeconds * 1000;
        const auto deadline = Clock::now() + std::chrono::milliseconds(handshakeMs);
        const QString dropped = QStringLiteral("ended to make room for other connections");
        // false means the accept loop already dropped this connection, to make room or because its
        // time ran out, so the thread stops without a handshake.
        if (!markPending(fd, true))
            return end(dropped);
        if (!ServerHandshake(sock, key_, s_.nodeId, handshakeMs, &send, &recv, &error))
            return end(error);
        // Marking again resets silentSince, so the wait for the login frame counts as a fresh
        // silence when room is short.
        if (!markPending(fd, true))
            return end(dropped);

        QByteArray frame, plain;
        // Before the client is known, its frame is limited to kPreAuthMaxFrame, and both waits use
        // the handshake time.
        Socket::Result r = sock.ReadFrame(&frame, kPreAuthMaxFrame, handshakeMs, handshakeMs);
        if (r != Socket::Ok)
            return end(QStringLiteral("login: %1").arg(QLatin1String(ResultText(r))));
        // From here on the server owes the answer: nothing ends the connection to make room.
        if (!markPending(fd, false))
            return end(dropped);
        if (!recv.Open(frame, &plain))
            return end(QStringLiteral("login: damaged frame"));
        ByteReader login(plain);
        const quint32 loginId = login.u32();
        const quint16 loginOp = login.u16();
        const QString user = login.text(), password = login.text();
        // A third text is read only so that atEnd can confirm the frame holds nothing more.
        login.text();
        if (!login.ok() || !login.atEnd() || loginOp != OpLogin)
            return end(QStringLiteral("login: malformed frame"));
        const Account* account = nullptr;
        // The loop does not stop at a match, so when several user ids differ only in case, the
        // last one wins.
        for (const Account& a : s_.accounts)
            if (a.userId.compare(user, Qt::CaseInsensitive) == 0)
                account = &a;
        // An unknown user costs the same check as a known one, and the checks wait for a turn,
        // in the order the logins came.
        bool passed = false;
        bool checked = false;
        // Turns are keyed by host alone, without the port, so every connection from one address
        // shares one failure count.
        if (loginThrottle_.Enter(host, deadline)) {
            try {
                // VerifyPassword runs before the account test; an unknown user is checked against
                // dummyHash_, then refused by "&& account".
                passed = VerifyPassword(account ? account->passwordHash : dummyHash_, password) &&
                         account;
            } catch (...) {
                // The turn is given back, or no later login would get it.
                loginThrottle_.Leave(host, false, false);
                throw;
            }
            checked = true;
            loginThrottle_.Leave(host, checked, passed);
        }
        bool full = false;
        if (passed) {
            // The login leaves the pending connections for a session slot.
            std::lock_guard<std::mutex> g(mu_);
            // Leaving pending_ here means a refused login is no longer pending either; end's
            // dropPending then finds nothing.
            dropPending(fd);
            if (proven_ >= s_.maxSessions) {
                full = true;
            } else {
                ++proven_;
                proven = true;
            }
        }
        ByteWriter reply;
        reply.u32(loginId);
        // Status 0 carries the node id. Status 1 carries a reason picked in this order: sessions
        // full, password checked and wrong, or no turn came before the deadline.
        reply.u8(proven ? 0 : 1);
        reply.text(proven    ? s_.nodeId
                   : full    ? QStringLiteral("too many sessions; try again later")
                   : checked ? QStringLiteral("wrong user id or password")
                             : QStringLiteral("the server is busy; try again"));
        // The reply is sent before every refusal too, so the client learns why before the socket
        // closes; a failed write surfaces at the next read or in end.
        sock.WriteFrame(send.Seal(reply.data()), handshakeMs);
        if (full)
            return end(QStringLiteral("too many sessions"));
        if (!checked)
            return end(QStringLiteral("login of user '%1' not checked: too many logins at once")
                           .arg(user.left(64)));
        if (!passed)
            return end(QStringLiteral("login refused for user '%1'").arg(user.left(64)));

        Session session{s_, side_, {}, user};
        // Each session opens its own connection to the database file, with the byte limit on
        // results.
        if (!session.db.Open(s_.Resolve(s_.databaseFile), &error, s_.maxResultBytes))
            return end(QStringLiteral("database: %1").arg(error));
        // Listed while it is open, so that a stop can interrupt its statements.
        const struct Listed {
            // Registers the sqlite3 handle in sessionDbs_ for as long as this object lives, so Run
            // can interrupt its statements on stop. Declared after session, it is destroyed first,
            // before the handle closes.
            QbServer* server;
            sqlite3* db;
            Listed(QbServer* s, sqlite3* d) : server(s), db(d) {
                std::lock_guard<std::mutex> g(server->mu_);
                server->sessionDbs_.insert(db);
            }
            ~Listed() {
                std::lock_guard<std::mutex> g(server->mu_);
                server->sessionDbs_.erase(db);
            }
        } listed(this, session.db.Handle());
        session.db.KeepOwn(&side_.Own());
        Log(QStringLiteral("%1 logged in as '%2'").arg(who, user));

        using Clock = std::chrono::steady_clock;
        auto msSince = [](Clock::time_point t) {
            return qint64(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
        };
        const qint64 idleMs = qint64(s_.idleTimeoutSeconds) * 1000;
        const qint64 idleTransactionMs = qint64(s_.idleTransactionSeconds) * 1000;
        Clock::time_point lastFrame = Clock::now(), lastCall = lastFrame;
        // A transaction that ran no statement for too long is rolled back, pings or not: it
        // holds every other writer. The session's next call is told so.
        QString rolledBack;
        for (;;) {
            // The idle time-out left since the last answer: for example, a 300 s limit with 120 s
            // already gone gives 180000 ms.
            const qint64 wait = std::max<qint64>(0, idleMs - msSince(lastFrame));
            if (session.db.InTransaction()) {
                // Measured from the last call other than a ping, so pings keep the connection open
                // but not an idle transaction.
                const qint64 left = idleTransactionMs - msSince(lastCall);
                if (left <= 0) {
                    session.db.Rollback(nullptr);
                    rolledBack = QStringLiteral(
                                     "the transaction was rolled back: it ran no statement for "
                                     "%1 s, the server's limit")
                                     .arg(s_.idleTransactionSeconds);
                    Log(QStringLiteral("%1: transaction rolled back after %2 s without a statement")
                            .arg(who)
                            .arg(s_.idleTransactionSeconds));
                    // After the rollback InTransaction is false, so the next round only waits for
                    // the idle time-out.
                    continue;
                }
                // When the transaction's limit ends before the idle time-out, the loop waits only
                // that long for data; with none, it comes back and rolls back.
                if (left < wait && !sock.WaitReadable(int(left)))
                    continue;
            }
            r = sock.ReadFrame(&frame, s_.maxFrameBytes, int(wait), 30000);
            if (r == Socket::Timeout)
                return end(QStringLiteral("idle or stalled"));
            if (r == Socket::TooLarge)
                return end(QStringLiteral("frame over the size limit"));
            if (r != Socket::Ok)
                return end(QLatin1String(ResultText(r)));
            if (!recv.Open(frame, &plain))
                return end(QStringLiteral("damaged or forged frame"));
            frame.clear();
            ByteReader in(plain);
            const quint32 id = in.u32();
            quint16 op = in.u16();
            qint64 timeLimitMs = qint64(s_.statementTimeLimitSeconds) * 1000;
            // A flag bit in op says a per-call limit in ms follows. That limit can only lower the
            // server's statement limit: a 30 s server limit with 5000 gives 5000, and 0 leaves the
            // limit unchanged.
            if (op & kOpCallTimeout) {
                op = quint16(op & ~kOpCallTimeout);
                const quint32 callMs = in.u32();
                if (callMs > 0)
                    timeLimitMs = std::min<qint64>(timeLimitMs, callMs);
            }
            if (!in.ok())
                return end(QStringLiteral("malformed request"));
            // The answer's head goes in front of the body as it is written, so a large result
            // is never copied to get its head.
            ByteWriter body;
            body.u32(id);
            body.u8(0);
            error.clear();
            bool wellFormed = true;
            // After an automatic rollback the next request other than a ping is not run: it gets
            // the rollback message as its error, and the message is cleared.
            if (op != OpPing && !rolledBack.isEmpty()) {
                error = std::exchange(rolledBack, QString());
            } else {
                session.db.Budget().Start(s_.maxResultBytes, timeLimitMs);
                wellFormed = session.handle(op, in, body, &error);
                // When the budget ran out, its own message replaces whatever the handler reported.
                if (!error.isEmpty() && session.db.Budget().Exceeded())
                    error = session.db.Budget().Error();
                session.db.Budget().Stop();
            }
            if (op != OpPing)
                lastCall = Clock::now();
            if (!wellFormed)
                return end(QStringLiteral("malformed request (op %1)").arg(op));
            plain.clear();
            QByteArray answer;
            // On an error the built body is dropped and a new answer carries status 1 and the
            // message.
            if (error.isEmpty()) {
                answer = body.take();
            } else {
                ByteWriter failed;
                failed.u32(id);
                failed.u8(1);
                failed.text(error);
                answer = failed.take();
            }
            // 64 bytes are left for sealing; an answer too large for the smaller of the configured
            // and default frame limits is replaced by an error answer, so the client still gets a
            // reply.
            if (quint32(answer.size()) + 64 > std::min(s_.maxFrameBytes, kDefaultMaxFrame)) {
                ByteWriter tooBig;
                tooBig.u32(id);
                tooBig.u8(1);
                tooBig.text(QStringLiteral("the answer exceeds the frame limit"));
                answer = tooBig.take();
            }
            if (sock.WriteFrame(send.Seal(answer), 30000) != Socket::Ok)
                return end(QStringLiteral("cannot answer"));
            // Taken after the answer is written, so idle time counts from the end of the last
            // answer.
            lastFrame = Clock::now();
        }
    } catch (const std::exception& e) {
        // One request must not take the server with it.
        end(QStringLiteral("request failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        end(QStringLiteral("request failed"));
    }
}

// Takes no lock itself: every caller already holds mu_. Returns whether fd was pending.
bool QbServer::dropPending(int fd) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const Pending& p) { return p.fd == fd; });
    if (it == pending_.end())
        return false;
    pending_.erase(it);
    return true;
}

// Finding no entry means the accept loop removed this connection. silentSince restarts on each
// call, which makeRoom uses to rank stalls.
bool QbServer::markPending(int fd, bool awaitingClient) {
    std::lock_guard<std::mutex> g(mu_);
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const Pending& p) { return p.fd == fd; });
    if (it == pending_.end())
        return false;
    it->awaitingClient = awaitingClient;
    it->silentSince = Clock::now();
    return true;
}

// Cuts off pending connections still owing a message after their handshake deadline, skipping
// those in the password check. Returns the milliseconds to the nearest remaining deadline, or -1
// when there is none.
int QbServer::expirePending() {
    std::lock_guard<std::mutex> g(mu_);
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!it->awaitingClient) {
            ++it;
        } else if (it->deadline <= now) {
            Log(QStringLiteral("ended %1: no login within the handshake time-out").arg(it->peer));
            ::shutdown(it->fd, SHUT_RDWR);
            it = pending_.erase(it);
        } else {
            next = std::min(next, it->deadline);
            ++it;
        }
    }
    if (next == Clock::time_point::max())
        return -1;
    // Rounded up, so that the wake finds the time up.
    return int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

bool QbServer::admitPending(int fd, const QString& host, const QString& peer) {
    std::lock_guard<std::mutex> g(mu_);
    const Clock::time_point now = Clock::now();
    // Room is made only by a connection that keeps the server waiting for its next message
    // (the longest silent first): one that moves on at a client's pace is never ended for a
    // newer one, which is refused instead and may try again.
    auto makeRoom = [&](const QString* ofHost) {
        auto stalled = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if ((!ofHost || it->host == *ofHost) && it->awaitingClient &&
                now - it->silentSince >= kStalledAfter &&
                (stalled == pending_.end() || it->silentSince < stalled->silentSince))
                stalled = it;
        if (stalled == pending_.end())
            return false;
        Log(QStringLiteral("ended %1: silent while other connections wait").arg(stalled->peer));
        ::shutdown(stalled->fd, SHUT_RDWR);
        pending_.erase(stalled);
        return true;
    };
    // The per-address limit is tested first, then the total. Each test can end at most one stalled
    // connection, and only one from the same host for the per-address limit.
    const auto fromHost = std::count_if(pending_.begin(), pending_.end(),
                                        [&](const Pending& p) { return p.host == host; });
    if (fromHost >= s_.maxPendingPerAddress && !makeRoom(&host))
        return false;
    if (int(pending_.size()) >= s_.maxPendingConnections && !makeRoom(nullptr))
        return false;
    const auto deadline = now + std::chrono::seconds(s_.handshakeTimeoutSeconds);
    // A new connection starts out owing the client's handshake, silent since now, with the full
    // handshake time.
    pending_.push_back(Pending{fd, host, peer, deadline, true, now});
    return true;
}

}  // namespace qbserver
