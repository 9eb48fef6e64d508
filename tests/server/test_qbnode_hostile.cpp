// Hostile requests against a real qbnode: statement texts with a NUL, datasets whose counts lie,
// files written beside the register, limits commented out, LIKE sets, numbers that overflow and
// forged log lines. Each must be refused or answered soundly while a client that was connected
// all along keeps being served, reads and writes alike.
#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QtTest>

#include "ByteCodec.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

using namespace qbwire;

namespace {
// 43 44 53 31 00 00 00 00 ff ff ff ff: a dataset of no fields that claims 2^32-1 rows.
const QByteArray kLyingDataset("\x43\x44\x53\x31\x00\x00\x00\x00\xff\xff\xff\xff", 12);
}  // namespace

class TestQbnodeHostile : public QObject {
    Q_OBJECT
    QbnodeFixture server;
    std::unique_ptr<TUserConnection> healthy;   // connected all along, never sends an attack
    std::unique_ptr<TUserConnection> attacker;  // a fresh session for each case

    // The connected client reads, and writes (no lock is left held), within a few seconds.
    bool servedMeanwhile() {
        TDBAccessor dba;
        dba.SetConnection(healthy.get());
        dba.TaskTimeout = 5;
        TClientDataSet ds;
        if (!dba.ReadDataset(QStringLiteral("select count(*) as num from Meeting"), &ds) ||
            ds.RecordCount() != 1) {
            qWarning("read refused: %s", qPrintable(dba.LastError()));
            return false;
        }
        if (!dba.ExecuteSql(QStringLiteral("insert into SysLog(Detail) values ('still served')"))) {
            qWarning("write refused: %s", qPrintable(dba.LastError()));
            return false;
        }
        return server.IsRunning();
    }

    // A raw session through the handshake and the login, for requests the client never sends.
    bool authenticate(Socket& s, Cipher* send, Cipher* recv) {
        QString error, node;
        if (!s.Connect(server.Address(), server.Port(), 3000, &error))
            return false;
        if (!ClientHandshake(s, TransferKeyHash(server.TransferKey()), 3000, send, recv, &node,
                             &error))
            return false;
        ByteWriter w;
        w.u32(0);
        w.u16(OpLogin);
        w.text(server.UserId());
        w.text(server.Password());
        w.text(QString());
        if (s.WriteFrame(send->Seal(w.data()), 3000) != Socket::Ok)
            return false;
        QByteArray frame, plain;
        if (s.ReadFrame(&frame, 1u << 20, 5000, 5000) != Socket::Ok || !recv->Open(frame, &plain))
            return false;
        ByteReader r(plain);
        r.u32();
        return r.u8() == 0;
    }

    void use(TDBAccessor& dba) {
        dba.SetConnection(attacker.get());
        dba.TaskTimeout = 5;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        QVERIFY(server.Exec(
            QStringLiteral("insert into Meeting(ID,Title) values (1,'a'),(2,'b'),(3,'c')")));
    }
    void init() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        if (!healthy || !healthy->Connected()) {
            healthy = server.NewConnection();
            QVERIFY(healthy && healthy->Connected());
        }
        attacker = server.NewConnection();
        QVERIFY(attacker && attacker->Connected());
    }

    // A NUL ends what SQLite reads of a text; the request is refused instead of never ending,
    // and a batch gives its write lock back.
    void nulInStatementText_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("sql");
        const QChar nul(u'\0');
        QTest::newRow("read: NUL after a statement")
            << "read" << QStringLiteral("select 1 as n;") + nul;
        QTest::newRow("read: NUL alone") << "read" << QString(nul);
        QTest::newRow("read: NUL in a quoted value")
            << "read" << QStringLiteral("select 'a") + nul + QStringLiteral("b' as n");
        QTest::newRow("execute: NUL after a statement")
            << "execute" << QStringLiteral("delete from SysLog where 1=0;") + nul;
        QTest::newRow("batch: NUL in the second statement")
            << "batch" << QStringLiteral("select 1;") + nul;
    }
    void nulInStatementText() {
        QFETCH(QString, call);
        QFETCH(QString, sql);
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        bool ok = true;
        if (call == QLatin1String("read"))
            ok = dba.ReadDataset(sql, &ds);
        else if (call == QLatin1String("execute"))
            ok = dba.ExecuteSql(sql);
        else
            ok = dba.ExecuteBatchSql(
                {QStringLiteral("insert into SysLog(Detail) values ('batch before NUL')"), sql});
        QVERIFY(!ok);
        QVERIFY2(dba.LastError().contains(QLatin1String("NUL")), qPrintable(dba.LastError()));
        QCOMPARE(server
                     .Scalar(QStringLiteral(
                         "select count(*) from SysLog where Detail='batch before NUL'"))
                     .toInt(),
                 0);
        QVERIFY(servedMeanwhile());
    }

    // Counts read from outside are checked against the bytes that remain, on both sides.
    void lyingDatasetCounts() {
        TClientDataSet ds;
        QString error;
        try {
            QVERIFY(!ds.Deserialize(kLyingDataset, &error));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QVERIFY(!error.isEmpty());

        for (quint16 op : {quint16(OpAppendRecord), quint16(OpUpdateRecord)}) {
            Socket s;
            Cipher send, recv;
            QVERIFY(authenticate(s, &send, &recv));
            ByteWriter w;
            w.u32(7);
            w.u16(op);
            w.text(server.NodeId());
            w.text(QString());
            w.text(QStringLiteral("Meeting"));
            if (op == OpUpdateRecord)
                w.text(QStringLiteral("ID=1"));
            w.u8(RowDataSet);
            w.bytes(kLyingDataset);
            QCOMPARE(s.WriteFrame(send.Seal(w.data()), 3000), Socket::Ok);
            QByteArray frame;
            // The session ends (the request is malformed); the server goes on.
            QVERIFY(s.ReadFrame(&frame, 1u << 20, 5000, 5000) != Socket::Ok);
            QVERIFY(servedMeanwhile());
        }
    }

    // No statement reaches a file beside the register.
    void noFileBesideTheRegister_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("file");
        QTest::newRow("ATTACH then CREATE") << "ATTACH '%1' AS evil; CREATE TABLE evil.t(x)"
                                            << "attached.db";
        QTest::newRow("ATTACH in memory") << "ATTACH ':memory:' AS evil" << QString();
        QTest::newRow("VACUUM INTO") << "VACUUM INTO '%1'"
                                     << "copy.db";
        QTest::newRow("load_extension") << "select load_extension('%1')"
                                        << "libnothing.so";
    }
    void noFileBesideTheRegister() {
        QFETCH(QString, sql);
        QFETCH(QString, file);
        const QString path =
            QDir(server.Dir()).filePath(file.isEmpty() ? QStringLiteral("unused") : file);
        TDBAccessor dba;
        use(dba);
        QVERIFY(!dba.ExecuteSql(sql.contains(QLatin1String("%1")) ? sql.arg(path) : sql));
        QVERIFY(!QFile::exists(path));
        QVERIFY(servedMeanwhile());
    }

    // "top N" ahead of a trailing comment still limits the rows.
    void topBeforeATrailingComment_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("line comment") << "select top 1 ID from Meeting order by ID -- the first";
        QTest::newRow("line comment and a line break")
            << "select top 1 ID from Meeting order by ID -- the first\n";
        QTest::newRow("block comment")
            << "select top 1 ID from Meeting order by ID /* the first */";
        QTest::newRow("top (N)") << "select top (1) ID from Meeting order by ID --";
    }
    void topBeforeATrailingComment() {
        QFETCH(QString, sql);
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.Fields(0)->AsInteger(), 1);
    }

    // LIKE reads SQL Server's character sets, without regard to case.
    void likeWithCharacterSets_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one of a set") << "%[王李]%" << QStringList{"李娜", "王伟", "王芳"};
        QTest::newRow("set at the start") << "[王李]_" << QStringList{"李娜", "王伟", "王芳"};
        QTest::newRow("not in a set") << "[^王李a-z]%" << QStringList{"张三", "[x]", "%off"};
        QTest::newRow("a range, any case") << "[a-c]%" << QStringList{"Alice", "bob"};
        QTest::newRow("literal bracket") << "[[]%" << QStringList{"[x]"};
        QTest::newRow("literal percent") << "[%]%" << QStringList{"%off"};
        QTest::newRow("plain, any case") << "ALI%" << QStringList{"Alice"};
        QTest::newRow("one character") << "王_" << QStringList{"王伟", "王芳"};
        QTest::newRow("unclosed bracket is literal") << "[x" << QStringList{};
    }
    void likeWithCharacterSets() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        QVERIFY(server.Exec(QStringLiteral("delete from Employee")));
        for (const char* n : {"王伟", "王芳", "李娜", "张三", "Alice", "bob", "[x]", "%off"})
            QVERIFY(server.Exec(QStringLiteral("insert into Employee(Name) values (?1)"),
                                {QString::fromUtf8(n)}));
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(
                     QStringLiteral("select Name from Employee where Name like '%1' order by Name")
                         .arg(pattern),
                     &ds),
                 qPrintable(dba.LastError()));
        QStringList got;
        for (ds.First(); !ds.Eof(); ds.Next()) got << ds.Fields(0)->AsString();
        names.sort();
        got.sort();
        QCOMPARE(got, names);
    }
    void likeKeepsEscapeAndNull() {
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(
                     QStringLiteral("select '50%' like '50!%' escape '!' as a, 'x' like null as b, "
                                    "'abc' not like '[xyz]%' as c"),
                     &ds),
                 qPrintable(dba.LastError()));
        QCOMPARE(ds.FieldByName(QStringLiteral("a"))->AsInteger(), 1);
        QVERIFY(ds.FieldByName(QStringLiteral("b"))->IsNull());
        QCOMPARE(ds.FieldByName(QStringLiteral("c"))->AsInteger(), 1);
    }

    // Numbers that do not fit are refused, not wrapped.
    void pageBeyondAnyResult() {
        TDBAccessor dba;
        use(dba);
        TQBParcel p;
        p.PutStringGoods(QStringLiteral("@sqlstr"), QStringLiteral("select ID from Meeting"));
        p.PutStringGoods(QStringLiteral("@currentpage"), QStringLiteral("9223372036854775807"));
        p.PutIntegerGoods(QStringLiteral("@pagesize"), 10);
        p.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
        int sets = 0;
        QVERIFY(!dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &p, &sets));
        QVERIFY2(dba.LastError().contains(QLatin1String("@currentpage")),
                 qPrintable(dba.LastError()));
        QVERIFY(servedMeanwhile());
    }
    void floatBeyondTheIntegersReadsAsNoInteger_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        QTest::newRow("2^63") << 9223372036854775808.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }
    void floatBeyondTheIntegersReadsAsNoInteger() {
        QFETCH(double, value);
        TClientDataSet ds;
        ds.AddField(QStringLiteral("f"), TFieldType::ftFloat);
        ds.CreateDataSet();
        ds.AppendRow({value});
        ds.First();
        QCOMPARE(ds.Fields(0)->AsLargeInt(), qint64(0));
    }
    void floatsThatFitStillRead() {
        TClientDataSet ds;
        ds.AddField(QStringLiteral("f"), TFieldType::ftFloat);
        ds.CreateDataSet();
        ds.AppendRow({-12345.75});
        ds.First();
        QCOMPARE(ds.Fields(0)->AsLargeInt(), qint64(-12345));
    }

    // A user id cannot start a log line of its own.
    void loggedValuesCannotForgeLines() {
        const QString forged = QStringLiteral(
            "2026-01-01 00:00:00.000 qbnode: session 1 (127.0.0.1:1) logged in as 'admin'");
        auto c = server.NewConnection(false);
        c->UserId = QStringLiteral("ghost\r\x1b[2K\n") + forged;
        QVERIFY(!c->Connect());
        QTRY_VERIFY(server.ServerLog().contains(QLatin1String("login refused for user 'ghost")));
        const QStringList lines = server.ServerLog().split(u'\n');
        for (const QString& line : lines) {
            QVERIFY2(!line.startsWith(forged.left(20)), qPrintable(line));
            QVERIFY(!line.contains(QChar(u'\r')) && !line.contains(QChar(u'\x1b')));
        }
        QVERIFY(server.ServerLog().contains(QLatin1String("\\x0a2026-01-01")));
        QVERIFY(servedMeanwhile());
    }
};

QTEST_GUILESS_MAIN(TestQbnodeHostile)
#include "test_qbnode_hostile.moc"
