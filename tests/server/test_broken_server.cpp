// The client against a server that proves the key and then answers with lies: counts beyond
// the bytes sent, a file too large for any block count. The client refuses each answer with an
// error and goes on; nothing is allocated for what the counts claim.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <map>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "ByteCodec.h"
#include "QbWire.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TFileTransfer.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

using namespace qbwire;

namespace {

// Runs the client's dataset, stored procedure and file download calls against a loopback server in
// this process that completes a real handshake and login, then answers every later request with a
// fixed body picked by its op code. Each test builds the body for one op, connects through
// connectTo, makes one call and checks that the call fails with a non-empty error and leaves
// nothing behind. The server thread serves a single accepted connection. The client's TransferKey
// and the server's key hash both come from kKey, so the handshake only succeeds while the two use
// the same text.
const char kKey[] = "BrokenServerKey1234567";

// Serves one connection: the handshake, an accepted login, then the canned answer for each
// request (the same body for every request of that op).
class LyingServer {
public:
    // Binding port 0 on loopback lets the kernel choose a free port, which getsockname reads back.
    // The thread starts only after port_ is set, so Port() is ready as soon as the constructor
    // returns.
    explicit LyingServer(std::map<quint16, QByteArray> answers) : answers_(std::move(answers)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down the listener makes a pending accept4 fail, so serve returns. Without that,
    // join would block forever when a test never connects.
    ~LyingServer() {
        ::shutdown(listener_, SHUT_RDWR);
        stop_ = true;
        if (conn_)
            conn_->Shutdown();
        thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

private:
    void serve() {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        conn_ = std::make_unique<Socket>(fd);
        Cipher send, recv;
        QString error;
        if (!ServerHandshake(*conn_, TransferKeyHash(QString::fromLatin1(kKey)),
                             QStringLiteral("china"), 5000, &send, &recv, &error))
            return;
        while (!stop_) {
            QByteArray frame, plain;
            // A frame is capped at 1u << 24 bytes (16 MiB). A failed read or a frame that will not
            // open ends the session.
            if (conn_->ReadFrame(&frame, 1u << 24, 30000, 5000) != Socket::Ok ||
                !recv.Open(frame, &plain))
                return;
            ByteReader in(plain);
            const quint32 id = in.u32();
            // The call-timeout flag is masked off so that a request with the flag and one without
            // it both find the same canned answer.
            const quint16 op = quint16(in.u16() & ~kOpCallTimeout);
            ByteWriter out;
            // Every reply starts with the request id and a zero byte. A login answer then adds the
            // node id "china", which matches the client's RootNodeId. A known op adds its canned
            // body, and an unknown op gets the header alone.
            out.u32(id);
            out.u8(0);
            QByteArray answer = out.take();
            if (op == OpLogin) {
                ByteWriter node;
                node.text(QStringLiteral("china"));
                answer += node.data();
            } else if (answers_.count(op)) {
                answer += answers_[op];
            }
            if (conn_->WriteFrame(send.Seal(answer), 5000) != Socket::Ok)
                return;
        }
    }
    std::map<quint16, QByteArray> answers_;
    int listener_ = -1;
    int port_ = 0;
    std::unique_ptr<Socket> conn_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Only configures the connection; the caller must call Connect. The server accepts any login, so
// the user id and password can be anything.
std::unique_ptr<TUserConnection> connectTo(const LyingServer& server) {
    auto c = std::make_unique<TUserConnection>();
    c->TransferKey = QString::fromLatin1(kKey);
    c->RootNodeId = c->UserNodeId = QStringLiteral("china");
    c->RootNodeAddress = c->UserNodeAddress = QStringLiteral("127.0.0.1");
    c->RootNodeAddressingPort = server.Port();
    c->UserId = QStringLiteral("someone");
    c->UserPassword = QStringLiteral("anything");
    return c;
}

// Wraps the payload as a single bytes field, the shape the dataset answer and the file block
// answer both use.
QByteArray bytesAnswer(const QByteArray& payload) {
    ByteWriter w;
    w.bytes(payload);
    return w.take();
}

}  // namespace

class TestBrokenServer : public QObject {
    Q_OBJECT

private slots:
    // A dataset of no fields that claims 2^32-1 rows.
    void datasetWithLyingRowCount() {
        LyingServer server(
            {{quint16(OpReadDataset),
              bytesAnswer(QByteArray("\x43\x44\x53\x31\x00\x00\x00\x00\xff\xff\xff\xff", 12))}});
        auto c = connectTo(server);
        QVERIFY2(c->Connect(), qPrintable(c->LastError()));
        TDBAccessor dba;
        dba.SetConnection(c.get());
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(QStringLiteral("select 1"), &ds));
        QVERIFY(!dba.LastError().isEmpty());
        QCOMPARE(ds.RecordCount(), 0);
    }

    // A stored procedure answer that claims 2^32-1 result sets and sends none.
    void storedProcWithLyingSetCount() {
        TQBParcel out;
        ByteWriter w;
        // An empty serialized parcel followed by the claimed set count. No result sets follow.
        w.bytes(out.Serialize());
        w.u32(0xffffffffu);
        LyingServer server({{quint16(OpStoredProc), w.take()}});
        auto c = connectTo(server);
        QVERIFY2(c->Connect(), qPrintable(c->LastError()));
        TDBAccessor dba;
        dba.SetConnection(c.get());
        TQBParcel p;
        p.PutStringGoods(QStringLiteral("@sqlstr"), QStringLiteral("select 1"));
        int sets = -1;
        QVERIFY(!dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &p, &sets));
        QVERIFY(!dba.LastError().isEmpty());
    }

    // A file size near the top of qint64 has no block count; the download is refused.
    void fileTooLargeForAnyBlockCount_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("2^63-1") << std::numeric_limits<qint64>::max();
        QTest::newRow("2^63-1000") << std::numeric_limits<qint64>::max() - 1000;
    }
    void fileTooLargeForAnyBlockCount() {
        QFETCH(qint64, size);
        ByteWriter w;
        // The file info answer is the size followed by a 32-byte bytes field. The empty
        // OpFileBlock answer is there in case a block is requested anyway.
        w.i64(size);
        w.bytes(QByteArray(32, '\x11'));
        LyingServer server(
            {{quint16(OpFileInfo), w.take()}, {quint16(OpFileBlock), bytesAnswer(QByteArray())}});
        auto c = connectTo(server);
        QVERIFY2(c->Connect(), qPrintable(c->LastError()));
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("Huge.dll"));
        TFileTransfer t;
        t.UserConnection = c.get();
        t.TargetNodeId = QStringLiteral("china");
        // Both sizes lie within 1 MiB of the qint64 maximum, so adding a further block to round up
        // to whole blocks would not fit in qint64.
        t.BlockSize = 1 << 20;
        QVERIFY(!t.DownloadFile(QStringLiteral("Huge.dll"), local));
        QVERIFY2(t.LastError().contains(QLatin1String("too large")), qPrintable(t.LastError()));
        // The refusal has to happen before the local file is created.
        QVERIFY(!QFileInfo::exists(local));
    }
};

QTEST_GUILESS_MAIN(TestBrokenServer)
#include "test_broken_server.moc"
