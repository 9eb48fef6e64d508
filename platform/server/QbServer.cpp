#include "QbServer.h"

#include <netdb.h>
#include <poll.h>
#include <sodium.h>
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
#include <thread>

#include "ByteCodec.h"
#include "QbRoutines.h"
#include "ServerDatabase.h"
#include "ServerSide.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"

using namespace qbwire;

namespace qbserver {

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
        const QStringList match =
            dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        auto it = std::find_if(match.begin(), match.end(), [&](const QString& e) {
            return e.compare(p, Qt::CaseInsensitive) == 0;
        });
        if (it == match.end())
            return fail(QStringLiteral("file not found: %1").arg(name));
        cur = dir.absoluteFilePath(*it);
    }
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

constexpr quint32 kMaxBlock = 1u << 20;

struct Session {
    const ServerSettings& s;
    const ServerSide& side;
    ServerDatabase db;
    QString user;

    // Handles one request. False: the request is malformed and the session must end.
    bool handle(quint16 op, ByteReader& in, ByteWriter& out, QString* error) {
        auto nodeOk = [&](const QString& node) {
            if (node.isEmpty() || node.compare(s.nodeId, Qt::CaseInsensitive) == 0)
                return true;
            *error = QStringLiteral("unknown node '%1'").arg(node);
            return false;
        };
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
                if (!in.ok() || n > quint32(in.remaining() / 4))
                    return false;
                QStringList list;
                for (quint32 i = 0; i < n; ++i) list << in.text();
                if (!in.ok() || !in.atEnd())
                    return false;
                if (nodeOk(node))
                    db.ExecuteBatch(list, error);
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
                    TClientDataSet ds;
                    if (!ds.Deserialize(bytes, nullptr, 1))
                        return false;
                    row = RowFromDataSet(ds);
                } else {
                    return false;
                }
                qint64 rows = 0;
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
                if (name.trimmed().compare(QLatin1String("PagingQuery"), Qt::CaseInsensitive) !=
                        0 &&
                    name.trimmed().compare(QLatin1String("dbo.PagingQuery"), Qt::CaseInsensitive) !=
                        0) {
                    *error = QStringLiteral("Could not find stored procedure '%1'.").arg(name);
                    return true;
                }
                std::vector<QByteArray> sets;
                if (db.PagingQuery(p, &result, &sets, error)) {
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
                return false;
        }
    }
};

}  // namespace

QbServer::QbServer(ServerSettings settings, const ServerSide& side)
    : s_(std::move(settings)), side_(side) {}

QbServer::~QbServer() {
    for (int fd : listeners_) ::close(fd);
    if (wakePipe_[0] >= 0)
        ::close(wakePipe_[0]);
    if (wakePipe_[1] >= 0)
        ::close(wakePipe_[1]);
}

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
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pipe");
        return false;
    }
    std::set<int> ports = {s_.addressingPort, s_.taskPort, s_.msgPort};
    for (int port : ports) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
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
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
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
            if (proven_ >= s_.maxSessions) {
                Log(QStringLiteral("refused %1: too many sessions").arg(peer));
                ::close(fd);
                continue;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard<std::mutex> g(mu_);
                sessionFds_.insert(fd);
            }
            admitPending(fd, QLatin1String(host));
            ++sessions_;
            std::thread([this, fd, host = QString::fromLatin1(host), peer, n = ++counter] {
                serve(fd, host, peer, n);
            }).detach();
        }
    }
    {
        std::lock_guard<std::mutex> g(mu_);
        for (int fd : sessionFds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (int i = 0; i < 100 && sessions_ > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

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
        --sessions_;
    };
    try {
        Cipher send, recv;
        QString error;
        const int handshakeMs = s_.handshakeTimeoutSeconds * 1000;
        if (!ServerHandshake(sock, key_, s_.nodeId, handshakeMs, &send, &recv, &error))
            return end(error);
        {
            // The key is proven: the connection leaves the half-open ones for a session slot.
            std::lock_guard<std::mutex> g(mu_);
            if (!dropPending(fd)) {
                error = QStringLiteral("dropped to make room for newer connections");
            } else if (proven_ >= s_.maxSessions) {
                error = QStringLiteral("too many sessions");
            } else {
                ++proven_;
                proven = true;
            }
        }
        if (!proven)
            return end(error);

        QByteArray frame, plain;
        Socket::Result r = sock.ReadFrame(&frame, kPreAuthMaxFrame, handshakeMs, handshakeMs);
        if (r != Socket::Ok)
            return end(QStringLiteral("login: %1").arg(QLatin1String(ResultText(r))));
        if (!recv.Open(frame, &plain))
            return end(QStringLiteral("login: damaged frame"));
        ByteReader login(plain);
        const quint32 loginId = login.u32();
        const quint16 loginOp = login.u16();
        const QString user = login.text(), password = login.text();
        login.text();
        if (!login.ok() || !login.atEnd() || loginOp != OpLogin)
            return end(QStringLiteral("login: malformed frame"));
        const Account* account = nullptr;
        for (const Account& a : s_.accounts)
            if (a.userId.compare(user, Qt::CaseInsensitive) == 0)
                account = &a;
        // An unknown user costs the same check as a known one, and the checks wait for a turn,
        // in the order the logins came.
        bool passed = false;
        bool checked = false;
        const auto deadline = LoginThrottle::Clock::now() + std::chrono::milliseconds(handshakeMs);
        if (loginThrottle_.Enter(host, deadline)) {
            try {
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
        ByteWriter reply;
        reply.u32(loginId);
        reply.u8(passed ? 0 : 1);
        reply.text(passed    ? s_.nodeId
                   : checked ? QStringLiteral("wrong user id or password")
                             : QStringLiteral("the server is busy; try again"));
        sock.WriteFrame(send.Seal(reply.data()), handshakeMs);
        if (!checked)
            return end(QStringLiteral("login of user '%1' not checked: too many logins at once")
                           .arg(user.left(64)));
        if (!passed)
            return end(QStringLiteral("login refused for user '%1'").arg(user.left(64)));

        Session session{s_, side_, {}, user};
        if (!session.db.Open(s_.Resolve(s_.databaseFile), &error, s_.maxResultBytes))
            return end(QStringLiteral("database: %1").arg(error));
        session.db.KeepOwn(&side_.Own());
        Log(QStringLiteral("%1 logged in as '%2'").arg(who, user));

        const int idleMs = s_.idleTimeoutSeconds * 1000;
        for (;;) {
            r = sock.ReadFrame(&frame, s_.maxFrameBytes, idleMs, 30000);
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
            session.db.Budget().Start(s_.maxResultBytes, timeLimitMs);
            const bool wellFormed = session.handle(op, in, body, &error);
            if (!error.isEmpty() && session.db.Budget().Exceeded())
                error = session.db.Budget().Error();
            session.db.Budget().Stop();
            if (!wellFormed)
                return end(QStringLiteral("malformed request (op %1)").arg(op));
            plain.clear();
            QByteArray answer;
            if (error.isEmpty()) {
                answer = body.take();
            } else {
                ByteWriter failed;
                failed.u32(id);
                failed.u8(1);
                failed.text(error);
                answer = failed.take();
            }
            if (quint32(answer.size()) + 64 > std::min(s_.maxFrameBytes, kDefaultMaxFrame)) {
                ByteWriter tooBig;
                tooBig.u32(id);
                tooBig.u8(1);
                tooBig.text(QStringLiteral("the answer exceeds the frame limit"));
                answer = tooBig.take();
            }
            if (sock.WriteFrame(send.Seal(answer), 30000) != Socket::Ok)
                return end(QStringLiteral("cannot answer"));
        }
    } catch (const std::exception& e) {
        // One request must not take the server with it.
        end(QStringLiteral("request failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        end(QStringLiteral("request failed"));
    }
}

bool QbServer::dropPending(int fd) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const Pending& p) { return p.fd == fd; });
    if (it == pending_.end())
        return false;
    pending_.erase(it);
    return true;
}

void QbServer::admitPending(int fd, const QString& host) {
    std::lock_guard<std::mutex> g(mu_);
    // The oldest half-open connection makes room: a client that proves the key in time always
    // gets through, however many silent connections came before it.
    auto evictOldest = [&](const QString* ofHost) {
        const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
            return !ofHost || p.host == *ofHost;
        });
        if (it == pending_.end())
            return;
        ::shutdown(it->fd, SHUT_RDWR);
        pending_.erase(it);
    };
    const auto fromHost = std::count_if(pending_.begin(), pending_.end(),
                                        [&](const Pending& p) { return p.host == host; });
    if (fromHost >= s_.maxPendingPerAddress)
        evictOldest(&host);
    if (int(pending_.size()) >= s_.maxPendingConnections)
        evictOldest(nullptr);
    pending_.push_back(Pending{fd, host});
}

}  // namespace qbserver
