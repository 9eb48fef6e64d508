// What one request or one crowd of connections may take from a real qbnode: the rows a result
// collects, the time a statement runs, the memory a decoded row costs, the session slots silent
// connections hold, the memory and time of password checks and the checks a failing address
// may take. A client that was connected all
// along keeps being served meanwhile.
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <QtTest>

#include "ByteCodec.h"
#include "ProcessUsage.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "RawSession.h"
#include "ServerSettings.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TUserConnection.h"

using namespace qbwire;

namespace {
const char kSlowQuery[] =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<2000000000) SELECT "
    "count(*) AS n FROM c";

// The account of the fixture with a hash at libsodium's interactive cost (64 MiB), as
// qbnode --init writes it.
QJsonArray costlyAccount(const QbnodeFixture& server) {
    return QJsonArray{
        QJsonObject{{QStringLiteral("UserId"), server.UserId()},
                    {QStringLiteral("PasswordHash"), qbserver::HashPassword(server.Password())}}};
}
// A server started with one setting changed, a client connected all along and the client that
// sends the request under test, on which dba is set.
struct ServerUnderLimit {
    QbnodeFixture server;
    std::unique_ptr<TUserConnection> healthy, client;
    TDBAccessor dba;

    bool start(const QString& key, const QJsonValue& value) {
        server.SetSetting(key, value);
        if (!server.Start()) {
            qWarning("%s", qPrintable(server.LastError()));
            return false;
        }
        healthy = server.NewConnection();
        client = server.NewConnection();
        dba.SetConnection(client.get());
        dba.TaskTimeout = 60;
        return healthy && healthy->Connected() && client && client->Connected();
    }
};
// A request's body that names no node and no database id, then the texts.
QByteArray onDefaultDatabase(const QStringList& texts = {}) {
    ByteWriter w;
    w.text(QString());
    w.text(QString());
    for (const QString& t : texts) w.text(t);
    return w.take();
}
}  // namespace

class TestQbnodeLimits : public QObject {
    Q_OBJECT

private slots:
    // A transaction that runs no statement for longer than IdleTransactionSeconds is rolled back
    // while its session only pings: the writer that waited for it goes on, and the session's
    // next call, a commit, fails and says why. The session is then served as before.
    void idleTransactionIsRolledBack() {
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("IdleTransactionSeconds"), 1));
        RawSession idle, other;
        QVERIFY(idle.Open(s.server));
        QVERIFY(other.Open(s.server));
        bool failed = true;
        QString why;
        QVERIFY(idle.Call(OpBeginTrans, onDefaultDatabase(), 10000, 10000, &failed, &why));
        QVERIFY2(!failed, qPrintable(why));
        QVERIFY(idle.Call(OpExecuteCommand,
                          onDefaultDatabase({QStringLiteral(
                              "insert into SysLog(Detail) values ('in the idle transaction')")}),
                          10000, 10000, &failed, &why));
        QVERIFY2(!failed, qPrintable(why));
        std::atomic<bool> done{false};
        bool answered = false, refused = true;
        QString writeError;
        std::thread writer([&] {
            answered = other.Call(OpExecuteCommand,
                                  onDefaultDatabase({QStringLiteral(
                                      "insert into SysLog(Detail) values ('by another writer')")}),
                                  30000, 30000, &refused, &writeError);
            done = true;
        });
        bool pinged = true;
        while (!done && pinged) {
            bool pingFailed = true;
            QString pingWhy;
            pinged = idle.Call(OpPing, {}, 10000, 10000, &pingFailed, &pingWhy) && !pingFailed;
            QThread::msleep(100);
        }
        writer.join();
        QVERIFY(pinged);
        QVERIFY(answered);
        QVERIFY2(!refused, qPrintable(writeError));
        QVERIFY(idle.Call(OpCommitTrans, onDefaultDatabase(), 10000, 10000, &failed, &why));
        QVERIFY(failed);
        QVERIFY2(why.contains(QLatin1String("rolled back")), qPrintable(why));
        QCOMPARE(s.server
                     .Scalar(QStringLiteral("select count(*) from SysLog where Detail in ('in the "
                                            "idle transaction', 'by another writer')"))
                     .toInt(),
                 1);
        QVERIFY(idle.Read(QStringLiteral("select count(*) as num from Meeting"), 10000, 10000,
                          &failed, &why));
        QVERIFY2(!failed, qPrintable(why));

        // Through the client library: the commit after the roll-back reports the failure.
        TDBAccessor& dba = s.dba;
        QVERIFY2(dba.BeginTrans(), qPrintable(dba.LastError()));
        QVERIFY(dba.ExecuteSql(QStringLiteral("insert into SysLog(Detail) values ('lost')")));
        QTest::qWait(1500);
        QVERIFY(!dba.CommitTrans());
        QVERIFY2(dba.LastError().contains(QLatin1String("rolled back")),
                 qPrintable(dba.LastError()));
        QCOMPARE(s.server.Scalar(QStringLiteral("select count(*) from SysLog where Detail='lost'"))
                     .toInt(),
                 0);
        QVERIFY(ServedMeanwhile(s.client.get()));
    }

    // A sort that would spill without end into temporary files stops at the temporary storage
    // a session may hold (as much as its memory: twice MaxResultBytes and 16 MiB) with a clear
    // error, long before its time is up; a sort that spills less still runs.
    void temporaryStorageIsCapped() {
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("MaxResultBytes"), 4 << 20));
        TDBAccessor& dba = s.dba;
        dba.TaskTimeout = 5;
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(
            QStringLiteral("select count(*) as n from (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                           "SELECT x+1 FROM c) SELECT randomblob(30000) r FROM c ORDER BY r)"),
            &ds));
        QVERIFY2(dba.LastError().contains(
                     QStringLiteral("limit of %1 bytes of temporary storage").arg(24 << 20)),
                 qPrintable(dba.LastError()));
        QVERIFY2(dba.ReadDataset(QStringLiteral("select count(*) as n from (WITH RECURSIVE c(x) "
                                                "AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE "
                                                "x<300) SELECT randomblob(30000) r FROM c ORDER "
                                                "BY r)"),
                                 &ds),
                 qPrintable(dba.LastError()));
        QCOMPARE(ds.Fields(0)->AsInteger(), 300);
        QVERIFY(ServedMeanwhile(s.healthy.get()));
    }

    // A result that grows without bound is stopped at the size limit, while it is collected.
    void resultSizeIsCappedWhileRowsAreCollected() {
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("MaxResultBytes"), 1 << 20));
        TDBAccessor& dba = s.dba;
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(
            QStringLiteral(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<3000000) "
                "SELECT x, 'a line of text' AS t FROM c"),
            &ds));
        QVERIFY2(dba.LastError().contains(
                     QLatin1String("larger than the server's limit of 1048576 bytes")),
                 qPrintable(dba.LastError()));
        // A result inside the limit is still read whole.
        QVERIFY(dba.ReadDataset(
            QStringLiteral(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<1000) "
                "SELECT x FROM c"),
            &ds));
        QCOMPARE(ds.RecordCount(), 1000);
        QVERIFY(ServedMeanwhile(s.healthy.get()));
    }

    // A statement ends when its call times out: the same session answers the next call.
    void statementEndsWithItsCall() {
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto healthy = server.NewConnection();
        auto c = server.NewConnection();
        TDBAccessor dba;
        dba.SetConnection(c.get());
        dba.TaskTimeout = 2;
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(QLatin1String(kSlowQuery), &ds));
        QVERIFY(ServedMeanwhile(healthy.get()));
        dba.TaskTimeout = 10;
        QVERIFY2(dba.ReadDataset(QStringLiteral("select count(*) as num from Meeting"), &ds),
                 qPrintable(dba.LastError()));
    }

    // The server's own limit holds for calls that wait longer, with a clear error.
    void statementEndsAtTheServersLimit() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("StatementTimeLimitSeconds"), 1);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto c = server.NewConnection();
        TDBAccessor dba;
        dba.SetConnection(c.get());
        dba.TaskTimeout = 60;
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(QLatin1String(kSlowQuery), &ds));
        QVERIFY2(dba.LastError().contains(QLatin1String("time limit")),
                 qPrintable(dba.LastError()));
        QVERIFY(!dba.ExecuteBatchSql(
            {QStringLiteral("insert into SysLog(Detail) values ('slow batch')"),
             QStringLiteral("insert into SysLog(Detail) select n from (%1)")
                 .arg(QLatin1String(kSlowQuery))}));
        QVERIFY2(dba.LastError().contains(QLatin1String("time limit")),
                 qPrintable(dba.LastError()));
        QVERIFY(ServedMeanwhile(c.get()));
        QCOMPARE(
            server.Scalar(QStringLiteral("select count(*) from SysLog where Detail='slow batch'"))
                .toInt(),
            0);
    }

    // A LIKE whose cost is the text's length times the pattern's, all inside one function
    // call, ends at the server's limit too.
    void likeEndsAtTheServersLimit() {
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("StatementTimeLimitSeconds"), 1));
        TDBAccessor& dba = s.dba;
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(
            QStringLiteral("select replace(hex(zeroblob(60000)),'0','a') like "
                           "'%' || replace(hex(zeroblob(24000)),'0','a') || 'b' as m"),
            &ds));
        QVERIFY2(dba.LastError().contains(QLatin1String("time limit")),
                 qPrintable(dba.LastError()));
        QVERIFY(ServedMeanwhile(s.healthy.get()));
        QVERIFY(ServedMeanwhile(s.client.get()));
    }

    // The other functions whose cost is one text's length times another's end at the server's
    // limit as well, or now take only the time their texts' length takes and answer. Either
    // way the session answers its next call, and the server has not gone on working: its
    // processor time stays far below the minutes the texts would cost.
    void textFunctionsEndAtTheServersLimit_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("answer");  // empty: the call fails at the time limit
        QTest::newRow("glob") << "select printf('%.*c',1000000,'a') glob "
                                 "('*'||printf('%.*c',49900,'a')||'b') as v"
                              << QString();
        QTest::newRow("glob called by name")
            << "select glob('*'||printf('%.*c',49900,'a')||'b',printf('%.*c',1000000,'a')) as v"
            << QString();
        QTest::newRow("like called by a quoted name")
            << "select \"like\"('%'||printf('%.*c',49900,'a')||'b',printf('%.*c',1000000,'a')) "
               "as v"
            << QString();
        QTest::newRow("trim with a long set")
            << "select length(trim(printf('%.*c',2000000,'a'),printf('%.*c',1000000,'b')||'a')) "
               "as v"
            << QString();
        QTest::newRow("instr")
            << "select instr(printf('%.*c',2000000,'a'),printf('%.*c',1000000,'a')||'b') as v"
            << "0";
        QTest::newRow("replace") << "select length(replace(printf('%.*c',3000000,'a'),"
                                    "printf('%.*c',1500000,'a')||'b','x')) as v"
                                 << "3000000";
    }
    void textFunctionsEndAtTheServersLimit() {
        QFETCH(QString, sql);
        QFETCH(QString, answer);
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("StatementTimeLimitSeconds"), 1));
        TDBAccessor& dba = s.dba;
        dba.TaskTimeout = 10;
        const double cpuBefore = CpuSeconds(s.server.Pid());
        QVERIFY(cpuBefore >= 0);
        TClientDataSet ds;
        const bool ok = dba.ReadDataset(sql, &ds);
        if (answer.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(dba.LastError().contains(QLatin1String("time limit")),
                     qPrintable(dba.LastError()));
        } else {
            QVERIFY2(ok, qPrintable(dba.LastError()));
            QCOMPARE(ds.Fields(0)->AsString(), answer);
        }
        QVERIFY(ServedMeanwhile(s.healthy.get()));
        QVERIFY(ServedMeanwhile(s.client.get()));
        const double cpu = CpuSeconds(s.server.Pid()) - cpuBefore;
        QVERIFY2(cpu < 15, qPrintable(QStringLiteral("%1 s of processor time").arg(cpu)));
    }

    // SQLite's printf writes a %c as many times as its precision says, one append at a time,
    // and goes on past the length limit: a text that cannot fit is refused before it starts,
    // however the precision is written. One that fits is made, and the session's next printf
    // answers as ever.
    void printfRepeatsWithinTheLimits_data() {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("answer");  // empty: "string or blob too big"
        QTest::newRow("precision of two billion") << "printf('%.*c', 2000000000, 'x')" << QString();
        QTest::newRow("precision written out") << "printf('%.2000000000c', 'x')" << QString();
        QTest::newRow("negative precision") << "printf('%.*c', -2000000000, 'x')" << QString();
        QTest::newRow("format") << "format('%s%-5.*c', 'a', 2000000000, 'x')" << QString();
        QTest::newRow("two that fit alone")
            << "printf('%.*c%.*c', 40000000, 'x', 40000000, 'y')" << QString();
        QTest::newRow("one that fits") << "length(printf('%.*c', 3000000, 'x'))"
                                       << "3000000";
        QTest::newRow("width and precision") << "printf('%*.*c|%d', 4, 2, 'x', 5)"
                                             << "  xx|5";
    }
    void printfRepeatsWithinTheLimits() {
        QFETCH(QString, expr);
        QFETCH(QString, answer);
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("StatementTimeLimitSeconds"), 2));
        TDBAccessor& dba = s.dba;
        TClientDataSet ds;
        const bool ok = dba.ReadDataset(QStringLiteral("select %1 as v").arg(expr), &ds);
        const QString error = dba.LastError();
        const QString got = ok ? ds.Fields(0)->AsString() : QString();
        TClientDataSet next;
        QVERIFY2(dba.ReadDataset(QStringLiteral("select printf('%d|%s', 5, 'x') as v"), &next),
                 qPrintable(dba.LastError()));
        QCOMPARE(next.Fields(0)->AsString(), QStringLiteral("5|x"));
        if (answer.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(QLatin1String("too big")), qPrintable(error));
        } else {
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(got, answer);
        }
        QVERIFY(ServedMeanwhile(s.healthy.get()));
    }

    // One value may not outgrow the size limit: SQLite refuses to make it, before it takes
    // the memory.
    void oneValueCannotOutgrowTheLimit_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("zeroblob") << "select zeroblob(250000000) as b";
        QTest::newRow("randomblob") << "select randomblob(3000000) as b";
        QTest::newRow("text") << "select replace(hex(zeroblob(1100000)),'0','a') as t";
        QTest::newRow("written") << "insert into SysLog(Detail) values (hex(zeroblob(600000)))";
        QTest::newRow("printf") << "select printf('%.*c', 2000000, 'x') as t";
        QTest::newRow("format") << "select format('%s%.*c', 'a', 2000000, 'x') as t";
    }
    void oneValueCannotOutgrowTheLimit() {
        QFETCH(QString, sql);
        ServerUnderLimit s;
        QVERIFY(s.start(QStringLiteral("MaxResultBytes"), 1 << 20));
        TDBAccessor& dba = s.dba;
        TClientDataSet ds;
        const bool ok = sql.startsWith(QLatin1String("insert")) ? dba.ExecuteSql(sql)
                                                                : dba.ReadDataset(sql, &ds);
        QVERIFY(!ok);
        QVERIFY2(dba.LastError().contains(QLatin1String("too big")), qPrintable(dba.LastError()));
        // A value inside the limit is still made and read.
        QVERIFY2(dba.ReadDataset(QStringLiteral("select randomblob(1000000) as b"), &ds),
                 qPrintable(dba.LastError()));
        QCOMPARE(ds.Fields(0)->AsBytes().size(), 1000000);
        QVERIFY(ServedMeanwhile(s.healthy.get()));
    }

    // A row sent as a dataset costs about its own size to decode, however many rows follow it.
    void datasetRowDecodesWithoutBlowUp() {
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        // The row written, then about 8 MB of rows that hold nothing but their two null flags.
        const quint32 rowCount = 4u << 20;
        ByteWriter ds;
        ds.u32(0x31534443);  // "CDS1"
        ds.u32(2);
        ds.u8(quint8(TFieldType::ftString));
        ds.text(QStringLiteral("Title"));
        ds.u8(quint8(TFieldType::ftString));
        ds.text(QStringLiteral("Remark"));
        ds.u32(rowCount);
        ds.u8(1);
        ds.text(QStringLiteral("the row written"));
        ds.u8(0);
        QByteArray rows = ds.take();
        rows.append(QByteArray(qsizetype(rowCount - 1) * 2, '\0'));
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        Socket s;
        Cipher send, recv;
        QVERIFY(RawLogin(server, server.UserId(), server.Password(), &s, &send, &recv, 10000));
        ByteWriter w;
        w.u32(5);
        w.u16(OpAppendRecord);
        w.text(server.NodeId());
        w.text(QString());
        w.text(QStringLiteral("Meeting"));
        w.u8(RowDataSet);
        w.bytes(rows);
        rows.clear();
        QCOMPARE(s.WriteFrame(send.Seal(w.take()), 30000), Socket::Ok);
        QByteArray frame, plain;
        QCOMPARE(s.ReadFrame(&frame, 1u << 20, 60000, 60000), Socket::Ok);
        QVERIFY(recv.Open(frame, &plain));
        ByteReader answer(plain);
        QCOMPARE(answer.u32(), 5u);
        QCOMPARE(answer.u8(), quint8(0));
        QCOMPARE(server.Scalar(QStringLiteral("select Title from Meeting")).toString(),
                 QStringLiteral("the row written"));
        const qint64 grown = PeakMemory(server.Pid()) - before;
        // The request itself is held a few times over (frame, opened frame, row bytes).
        QVERIFY2(grown < 100ll << 20, qPrintable(QString::number(grown)));
    }

    // Silent connections cannot keep a client that proves the key out.
    void silentConnectionsLeaveRoomForClients() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("MaxSessions"), 4);
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 30);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto healthy = server.NewConnection();
        QVERIFY(healthy && healthy->Connected());
        std::vector<std::unique_ptr<Socket>> silent;
        for (int i = 0; i < 40; ++i) {
            auto s = std::make_unique<Socket>();
            QString error;
            QVERIFY2(s->Connect(server.Address(), server.Port(), 3000, &error), qPrintable(error));
            silent.push_back(std::move(s));
        }
        auto late = server.NewConnection(false);
        QVERIFY2(late->Connect(), qPrintable(late->LastError()));
        QVERIFY(ServedMeanwhile(late.get()));
        QVERIFY(ServedMeanwhile(healthy.get()));
        // Once the slots are taken by clients that proved the key, the next is refused.
        std::vector<std::unique_ptr<TUserConnection>> more;
        for (int i = 0; i < 2; ++i) {
            more.push_back(server.NewConnection(false));
            QVERIFY2(more.back()->Connect(), qPrintable(more.back()->LastError()));
        }
        auto refused = server.NewConnection(false);
        QVERIFY(!refused->Connect());
        QVERIFY(ServedMeanwhile(healthy.get()));
    }

    // A refused login costs the same whether the user exists or not.
    void unknownUsersCostTheSame() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("Accounts"), costlyAccount(server));
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto refusal = [&](const QString& user) {
            std::vector<qint64> took;
            for (int i = 0; i < 3; ++i) {
                Socket s;
                Cipher send, recv;
                QElapsedTimer t;
                t.start();
                if (RawLogin(server, user, QStringLiteral("not the password"), &s, &send, &recv,
                             30000))
                    return qint64(-1);
                took.push_back(t.elapsed());
            }
            std::sort(took.begin(), took.end());
            return took[1];
        };
        const qint64 known = refusal(server.UserId());
        const qint64 unknown = refusal(QStringLiteral("nobody"));
        QVERIFY(known > 0 && unknown > 0);
        // The same work: the two differ by far less than the check itself takes.
        QVERIFY2(unknown * 3 > known && known * 3 > unknown,
                 qPrintable(QStringLiteral("%1 ms vs %2 ms").arg(known).arg(unknown)));
    }

    // A storm of logins waits for its turn instead of taking the memory of every check at once.
    void passwordChecksAreBounded() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("Accounts"), costlyAccount(server));
        server.SetSetting(QStringLiteral("MaxPasswordChecks"), 2);
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 60);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        std::atomic<int> refused{0};
        std::vector<std::thread> storm;
        for (int i = 0; i < 12; ++i)
            storm.emplace_back([&, i] {
                Socket s;
                Cipher send, recv;
                if (!RawLogin(server, i % 2 ? server.UserId() : QStringLiteral("nobody"),
                              QStringLiteral("wrong"), &s, &send, &recv, 60000))
                    ++refused;
            });
        for (auto& t : storm) t.join();
        QCOMPARE(refused.load(), 12);
        const qint64 grown = PeakMemory(server.Pid()) - before;
        // Two checks of 64 MiB at a time, with room to spare; twelve at once would take 768 MiB.
        QVERIFY2(grown < 300ll << 20, qPrintable(QString::number(grown)));
        auto c = server.NewConnection();
        QVERIFY(c && c->Connected());
        QVERIFY(ServedMeanwhile(c.get()));
    }

    // A client that floods wrong passwords from one address holds one check at a time, so a
    // user at another address logs in meanwhile.
    void aFailingAddressLeavesTheChecksToOthers() {
        QbnodeFixture server;
        server.SetSetting(QStringLiteral("Accounts"), costlyAccount(server));
        server.SetSetting(QStringLiteral("MaxPasswordChecks"), 1);
        server.SetSetting(QStringLiteral("HandshakeTimeoutSeconds"), 3);
        server.SetSetting(QStringLiteral("MaxPendingPerAddress"), 200);
        server.SetSetting(QStringLiteral("MaxPendingConnections"), 200);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto healthy = server.NewConnection();
        QVERIFY(healthy && healthy->Connected());
        {
            Socket probe(RawConnectFrom("127.0.0.2", server));
            Cipher send, recv;
            QVERIFY2(probe.IsOpen(), "cannot connect from 127.0.0.2");
            QVERIFY(!RawLogin(server, server.UserId(), QStringLiteral("wrong"), &probe, &send,
                              &recv, 10000));
        }
        std::atomic<int> sent{0};
        std::vector<std::thread> flood;
        for (int i = 0; i < 60; ++i)
            flood.emplace_back([&] {
                Socket s(RawConnectFrom("127.0.0.2", server));
                Cipher send, recv;
                ++sent;
                RawLogin(server, server.UserId(), QStringLiteral("wrong"), &s, &send, &recv, 10000);
            });
        QTRY_COMPARE_WITH_TIMEOUT(sent.load(), 60, 10000);
        QTest::qWait(300);  // the flood's logins are waiting for their checks
        auto user = server.NewConnection(false);
        QVERIFY2(user->Connect(), qPrintable(user->LastError()));
        QVERIFY(ServedMeanwhile(user.get()));
        for (auto& t : flood) t.join();
        QVERIFY(ServedMeanwhile(healthy.get()));
        // The failing address is slowed, not shut out.
        Socket again(RawConnectFrom("127.0.0.2", server));
        Cipher send, recv;
        QVERIFY(RawLogin(server, server.UserId(), server.Password(), &again, &send, &recv, 10000));
    }
};

QTEST_GUILESS_MAIN(TestQbnodeLimits)
#include "test_qbnode_limits.moc"
