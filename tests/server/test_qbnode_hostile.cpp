// Hostile requests against a real qbnode: statement texts with a NUL, datasets whose counts lie,
// files written beside the register, settings of the register and the process changed,
// addresses read from the server's memory, limits commented out, LIKE sets, patterns too long,
// LIKE prefixes, the text functions the server replaces, numbers that overflow and forged log
// lines.
// Each must be refused or answered soundly while a client that was connected all along keeps being
// served, reads and writes alike.
#include <sqlite3.h>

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

// SQLite's own answer to a query of one value, from a connection without the server's
// functions.
QString sqlitesOwn(const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    QString answer = QStringLiteral("(no answer)");
    const QByteArray text = sql.toUtf8();
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                   sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return answer;
}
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

    // No statement reaches a file beside the register, whatever expression names the file.
    // %1 stands for the file's full path as a string literal, %2 for its folder (with the
    // separator) and %3 for its name, each as a literal.
    void noFileBesideTheRegister_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("file");
        QTest::newRow("ATTACH then CREATE") << "ATTACH %1 AS evil; CREATE TABLE evil.t(x)"
                                            << "attached.db";
        QTest::newRow("ATTACH in memory") << "ATTACH ':memory:' AS evil" << QString();
        QTest::newRow("ATTACH a concatenation")
            << "ATTACH %2 || %3 AS evil; CREATE TABLE evil.c AS SELECT * FROM Employee"
            << "concat.db";
        QTest::newRow("ATTACH char()") << "ATTACH char(%4) AS evil; CREATE TABLE evil.t(x)"
                                       << "char.db";
        QTest::newRow("ATTACH lower()")
            << "ATTACH %2 || lower('LOWER.DB') AS evil; CREATE TABLE evil.t(x)"
            << "lower.db";
        QTest::newRow("ATTACH a subquery") << "ATTACH (SELECT %1) AS evil; CREATE TABLE evil.t(x)"
                                           << "subquery.db";
        QTest::newRow("ATTACH a parameter")
            << "ATTACH ?1 AS evil; CREATE TABLE evil.t(x)" << QString();
        QTest::newRow("VACUUM INTO") << "VACUUM INTO %1"
                                     << "copy.db";
        QTest::newRow("VACUUM INTO a concatenation") << "VACUUM INTO %2 || %3"
                                                     << "copy2.db";
        QTest::newRow("load_extension") << "select load_extension(%1)"
                                        << "libnothing.so";
    }
    void noFileBesideTheRegister() {
        QFETCH(QString, sql);
        QFETCH(QString, file);
        const QString folder = server.Dir() + QLatin1Char('/');
        const QString path = folder + (file.isEmpty() ? QStringLiteral("unused") : file);
        auto literal = [](const QString& text) {
            return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) +
                   QLatin1Char('\'');
        };
        QStringList codes;
        for (const QChar c : path) codes << QString::number(c.unicode());
        sql.replace(QLatin1String("%1"), literal(path))
            .replace(QLatin1String("%2"), literal(folder))
            .replace(QLatin1String("%3"), literal(file))
            .replace(QLatin1String("%4"), codes.join(u','));
        TDBAccessor dba;
        use(dba);
        QVERIFY(!dba.ExecuteSql(sql));
        QVERIFY(!QFile::exists(path));
        QVERIFY(servedMeanwhile());
    }

    // A client cannot change what the file, the other sessions or the whole process depend on:
    // each such statement is refused with an error that says so, the session goes on, the
    // register keeps its journal and versions, and where the statement would have changed the
    // file, a restarted server opens it. %1 stands for the server's folder as a string literal.
    void registerSettingsStayTheServers_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("restart");  // the statement would change the file itself
        const QString pragma = QStringLiteral("not authorized: ");
        QTest::newRow("writable schema, then the table's text")
            << "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE TABLE Employee(' "
               "WHERE name='Employee'"
            << pragma << true;
        QTest::newRow("writable schema, quoted and of main")
            << "PRAGMA main.\"writable_schema\"=1" << pragma << true;
        QTest::newRow("no journal, by way of a rollback journal")
            << "PRAGMA journal_mode=DELETE; PRAGMA journal_mode=OFF; "
               "insert into SysLog(Detail) values ('no journal')"
            << pragma << true;
        QTest::newRow("journal in memory") << "PRAGMA journal_mode=MEMORY" << pragma << true;
        QTest::newRow("exclusive lock") << "PRAGMA locking_mode=EXCLUSIVE; "
                                           "insert into SysLog(Detail) values ('locked')"
                                        << pragma << true;
        QTest::newRow("no sync") << "PRAGMA synchronous=OFF" << pragma << false;
        QTest::newRow("temporary files in the client's folder")
            << "PRAGMA temp_store_directory=%1" << pragma << false;
        QTest::newRow("schema version") << "PRAGMA schema_version=1" << pragma << true;
        QTest::newRow("user version") << "PRAGMA user_version=0" << pragma << true;
        QTest::newRow("hard heap limit") << "PRAGMA hard_heap_limit=100000" << pragma << false;
        QTest::newRow("soft heap limit") << "PRAGMA soft_heap_limit=100000" << pragma << false;
        QTest::newRow("page cache") << "PRAGMA cache_size=-4000000" << pragma << false;
        QTest::newRow("temporary tables in memory")
            << "PRAGMA temp_store=MEMORY" << pragma << false;
        QTest::newRow("mapped file") << "PRAGMA mmap_size=2147418112" << pragma << false;
        QTest::newRow("worker threads") << "PRAGMA threads=8" << pragma << false;
        QTest::newRow("no recursive triggers")
            << "PRAGMA recursive_triggers=OFF" << pragma << false;
        QTest::newRow("SQLite's own LIKE") << "PRAGMA case_sensitive_like=ON" << pragma << false;
        QTest::newRow("no checkpoints") << "PRAGMA wal_autocheckpoint=0" << pragma << false;
        QTest::newRow("checkpoint") << "PRAGMA wal_checkpoint(TRUNCATE)" << pragma << false;
        QTest::newRow("shadow table of a virtual table")
            << "CREATE VIRTUAL TABLE ft USING fts5(x); INSERT INTO ft_data VALUES (10, x'00')"
            << "may not be modified" << true;
    }
    void registerSettingsStayTheServers() {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        QFETCH(bool, restart);
        const QString userVersion = server.Scalar(QStringLiteral("PRAGMA user_version")).toString();
        sql.replace(QLatin1String("%1"), QLatin1Char('\'') + server.Dir() + QLatin1Char('\''));
        TDBAccessor dba;
        use(dba);
        QVERIFY(!dba.ExecuteSql(sql));
        QVERIFY2(dba.LastError().contains(why), qPrintable(dba.LastError()));
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(QStringLiteral("select count(*) as num from Employee"), &ds),
                 qPrintable(dba.LastError()));
        QVERIFY(servedMeanwhile());
        QVERIFY(server.Exec(QStringLiteral("DROP TABLE IF EXISTS ft")));
        QCOMPARE(server.Scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
        QCOMPARE(server.Scalar(QStringLiteral("PRAGMA user_version")).toString(), userVersion);
        QCOMPARE(server
                     .Scalar(QStringLiteral("select count(*) from SysLog where Detail in "
                                            "('no journal', 'locked')"))
                     .toInt(),
                 0);
        if (!restart)
            return;
        QVERIFY2(server.Restart(), qPrintable(server.LastError()));
        healthy = server.NewConnection();
        QVERIFY(healthy && healthy->Connected());
        QVERIFY(servedMeanwhile());
    }
    // What a client may still ask: the settings as they stand and the register's structure.
    void registerSettingsCanBeRead_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("answer");  // the first cell
        QTest::newRow("journal mode") << "PRAGMA journal_mode"
                                      << "wal";
        QTest::newRow("journal mode of main") << "PRAGMA main.journal_mode"
                                              << "wal";
        QTest::newRow("recursive triggers") << "PRAGMA recursive_triggers"
                                            << "1";
        QTest::newRow("writable schema") << "PRAGMA writable_schema"
                                         << "0";
        QTest::newRow("a table's columns")
            << "select name from pragma_table_info('Employee') where name='CardId'"
            << "CardId";
        QTest::newRow("integrity") << "PRAGMA quick_check"
                                   << "ok";
    }
    void registerSettingsCanBeRead() {
        QFETCH(QString, sql);
        QFETCH(QString, answer);
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
        QCOMPARE(ds.Fields(0)->AsString(), answer);
    }

    // What the server keeps for itself (the change log, the kept counts, the keys it has handed
    // out) no client statement drops, alters, writes, indexes or triggers, directly or through a
    // trigger of its own; the server's own triggers still keep them.
    void serverTablesStayTheServers_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");
        const QString kept = QStringLiteral("is kept by the server");
        QTest::newRow("drop the log") << "DROP TABLE ChryLog" << kept;
        QTest::newRow("empty the log") << "DELETE FROM ChryLog" << kept;
        QTest::newRow("write the log")
            << "INSERT INTO ChryLog(ChryId,MeetingId) VALUES (1,1)" << kept;
        QTest::newRow("renumber the log") << "UPDATE ChryLog SET Seq=Seq+1000000" << kept;
        QTest::newRow("a column on the log") << "ALTER TABLE ChryLog ADD COLUMN x" << kept;
        QTest::newRow("rename the log") << "ALTER TABLE ChryLog RENAME TO Other" << kept;
        QTest::newRow("a unique index the start would break")
            << "CREATE UNIQUE INDEX u ON ChryLog(MeetingId IS NULL)" << kept;
        QTest::newRow("a trigger that raises on the start's entry")
            << "CREATE TRIGGER t BEFORE INSERT ON ChryLog WHEN new.MeetingId IS NULL "
               "BEGIN SELECT raise(ABORT,'no start'); END"
            << kept;
        QTest::newRow("a trigger that never ends")
            << "CREATE TRIGGER t AFTER INSERT ON ChryLog BEGIN SELECT count(*) FROM (WITH "
               "RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c) SELECT i FROM c); END"
            << kept;
        QTest::newRow("a temporary trigger on the log")
            << "CREATE TEMP TRIGGER t BEFORE INSERT ON main.ChryLog "
               "BEGIN SELECT raise(ABORT,'no'); END"
            << kept;
        QTest::newRow("a trigger of the client's that writes the log")
            << "CREATE TRIGGER evil AFTER UPDATE ON Meeting BEGIN DELETE FROM ChryLog; END; "
               "UPDATE Meeting SET Title=Title WHERE ID=1"
            << kept;
        QTest::newRow("a trigger in the name of the server's")
            << "CREATE TEMP TRIGGER ChryLog_Prune AFTER UPDATE ON main.Meeting "
               "BEGIN DELETE FROM ChryLog; END"
            << kept;
        QTest::newRow("drop a trigger of the log") << "DROP TRIGGER ChryLog_Chry_Insert" << kept;
        QTest::newRow("a table in the log's name") << "CREATE TEMP TABLE ChryLog(Seq)" << kept;
        QTest::newRow("write the counts")
            << "UPDATE MeetingCounts SET Attending=Attending+1" << kept;
        QTest::newRow("add counts") << "INSERT INTO MeetingCounts(MeetingId) VALUES (99)" << kept;
        QTest::newRow("drop the counts") << "DROP TABLE MeetingCounts" << kept;
        QTest::newRow("drop a trigger of the counts")
            << "DROP TRIGGER MeetingCounts_Update" << kept;
        QTest::newRow("keys handed out again") << "DELETE FROM sqlite_sequence" << kept;
        QTest::newRow("the log's keys at their end")
            << "UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='ChryLog'" << kept;
    }
    void serverTablesStayTheServers() {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        const QString schema =
            server
                .Scalar(QStringLiteral("select group_concat(name) from sqlite_schema where "
                                       "tbl_name in ('ChryLog','MeetingCounts')"))
                .toString();
        const qint64 seen =
            server.Scalar(QStringLiteral("select max(Seq) from ChryLog")).toLongLong();
        TDBAccessor dba;
        use(dba);
        QVERIFY(!dba.ExecuteSql(sql));
        QVERIFY2(dba.LastError().contains(why), qPrintable(dba.LastError()));
        QVERIFY(server.Exec(QStringLiteral("DROP TRIGGER IF EXISTS evil")));
        QCOMPARE(server
                     .Scalar(QStringLiteral("select group_concat(name) from sqlite_schema where "
                                            "tbl_name in ('ChryLog','MeetingCounts')"))
                     .toString(),
                 schema);
        QCOMPARE(server.Scalar(QStringLiteral("select max(Seq) from ChryLog")).toLongLong(), seen);
        // The client's own writes go on, logged and counted by the server's triggers.
        QVERIFY2(dba.ExecuteSql(QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                                               "values ('H1',1,1,1)")),
                 qPrintable(dba.LastError()));
        QCOMPARE(server
                     .Scalar(QStringLiteral("select MeetingId from ChryLog where Seq=(select "
                                            "max(Seq) from ChryLog)"))
                     .toInt(),
                 1);
        QCOMPARE(server
                     .Scalar(QStringLiteral("select CheckedIn from MeetingCounts where "
                                            "MeetingId=1"))
                     .toInt(),
                 server
                     .Scalar(QStringLiteral("select count(*) from CHRY where MeetingId=1 and "
                                            "ISCH=1 and IsQd=1"))
                     .toInt());
        QVERIFY(dba.ExecuteSql(QStringLiteral("delete from CHRY where CardId='H1'")));
        QVERIFY(servedMeanwhile());
    }
    // Every trigger of the register is the server's: none can be dropped by a client. After
    // every attempt above the server starts again and marks its start in the log.
    void serverTriggersStayAndTheServerStarts() {
        TDBAccessor dba;
        use(dba);
        const QList<QVariantList> triggers =
            server.Query(QStringLiteral("select name from sqlite_schema where type='trigger'"));
        QVERIFY(triggers.size() >= 13);
        for (const QVariantList& t : triggers) {
            QVERIFY2(!dba.ExecuteSql(QStringLiteral("DROP TRIGGER ") + t.at(0).toString()),
                     qPrintable(t.at(0).toString()));
            QVERIFY2(dba.LastError().contains(QLatin1String("is kept by the server")),
                     qPrintable(dba.LastError()));
        }
        // A client's own table with its own keys is the client's to rename and drop; SQLite
        // moves and deletes its entry in sqlite_sequence.
        for (const char* sql : {"create table Own(ID integer primary key autoincrement, x)",
                                "insert into Own(x) values (1)", "alter table Own rename to Own2",
                                "alter table Own2 add column y varchar(20)",
                                "alter table Own2 drop column y", "drop table Own2"})
            QVERIFY2(dba.ExecuteSql(QLatin1String(sql)), qPrintable(dba.LastError()));
        QCOMPARE(server
                     .Scalar(QStringLiteral("select count(*) from sqlite_sequence where name "
                                            "like 'Own%'"))
                     .toInt(),
                 0);
        const qint64 seen =
            server.Scalar(QStringLiteral("select max(Seq) from ChryLog")).toLongLong();
        QVERIFY2(server.Restart(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server
                     .Scalar(QStringLiteral("select count(*) from ChryLog where Seq>?1 and "
                                            "MeetingId is null"),
                             {seen})
                     .toInt(),
                 1);
        healthy = server.NewConnection();
        QVERIFY(healthy && healthy->Connected());
        QVERIFY(servedMeanwhile());
    }

    // fts3_tokenizer would tell where a tokenizer lies in the server's memory.
    void noAddressFromTheTokenizer() {
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY(!dba.ReadDataset(QStringLiteral("select hex(fts3_tokenizer('simple')) as a"), &ds));
        QVERIFY2(dba.LastError().contains(QLatin1String("not authorized")),
                 qPrintable(dba.LastError()));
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
    // A pattern SQLite's own LIKE would refuse is refused too, whatever form it takes.
    void likePatternOverTheLimit_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("refused");
        const QString set = QStringLiteral("[ab]");
        QTest::newRow("sets, at the limit") << set.repeated(12500) << false;
        QTest::newRow("sets, one byte over") << set.repeated(12500) + u'%' << true;
        QTest::newRow("plain prefix, one byte over") << QString(50000, u'a') + u'%' << true;
    }
    void likePatternOverTheLimit() {
        QFETCH(QString, pattern);
        QFETCH(bool, refused);
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        const bool ok = dba.ReadDataset(
            QStringLiteral("select Name from Employee where Name like '%1'").arg(pattern), &ds);
        QCOMPARE(ok, !refused);
        if (refused)
            QVERIFY2(dba.LastError().contains(QLatin1String("pattern too complex")),
                     qPrintable(dba.LastError()));
        QVERIFY(servedMeanwhile());
    }

    // LIKE with a plain prefix finds its rows through an index, in any case; the sets still
    // read their rows.
    void likePrefixUsesAnIndex_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<bool>("index");
        QTest::newRow("prefix") << "a1%" << QStringList{"A10", "a11"} << true;
        QTest::newRow("prefix, other case") << "A1%" << QStringList{"A10", "a11"} << true;
        QTest::newRow("prefix with one character") << "A1_" << QStringList{"A10", "a11"} << true;
        QTest::newRow("prefix, N literal") << "N'a1%'" << QStringList{"A10", "a11"} << true;
        QTest::newRow("set") << "[a]1%" << QStringList{"A10", "a11"} << false;
        QTest::newRow("both sides") << "%1%" << QStringList{"A10", "B1", "a11"} << false;
    }
    void likePrefixUsesAnIndex() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, cards);
        QFETCH(bool, index);
        QVERIFY(server.Exec(QStringLiteral("delete from Employee")));
        for (const char* c : {"A10", "a11", "B1", "A2"})
            QVERIFY(server.Exec(QStringLiteral("insert into Employee(CardId) values (?1)"),
                                {QLatin1String(c)}));
        if (!pattern.startsWith(u'N'))
            pattern = QLatin1Char('\'') + pattern + QLatin1Char('\'');
        const QString sql =
            QStringLiteral("select CardId from Employee where CardId like %1").arg(pattern);
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
        QStringList got;
        for (ds.First(); !ds.Eof(); ds.Next()) got << ds.Fields(0)->AsString();
        got.sort();
        QCOMPARE(got, cards);
        QVERIFY2(dba.ReadDataset(QStringLiteral("explain query plan ") + sql, &ds),
                 qPrintable(dba.LastError()));
        QString plan;
        for (ds.First(); !ds.Eof(); ds.Next())
            plan += ds.FieldByName(QStringLiteral("detail"))->AsString() + u'\n';
        QCOMPARE(plan.contains(QLatin1String("INDEX IX_Employee_CardId (CardId>? AND CardId<?)")),
                 index);
    }
    void likeKeepsEscapeAndNull() {
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(
                     QStringLiteral("select '50%' like '50!%' escape '!' as a, 'x' like null as b, "
                                    "'abc' not like '[xyz]%' as c, like('[ab]_c', 'ABC') as d"),
                     &ds),
                 qPrintable(dba.LastError()));
        QCOMPARE(ds.FieldByName(QStringLiteral("a"))->AsInteger(), 1);
        QVERIFY(ds.FieldByName(QStringLiteral("b"))->IsNull());
        QCOMPARE(ds.FieldByName(QStringLiteral("c"))->AsInteger(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("d"))->AsInteger(), 1);
    }

    // A plain prefix's index range is taken under the server's NOCASE, which ignores trailing
    // blanks and folds case beyond ASCII, so it may hold rows the pattern does not match: they
    // are tested, and the range misses none. With the index or with a walk over every row
    // (+CardId), the same rows.
    void likeFindsTheSameRowsWithoutTheIndex_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<bool>("index");
        QTest::newRow("blank before %") << "'A1 %'" << QStringList{"A1 ", "A1 x", "a1 y"} << true;
        QTest::newRow("two blanks before %") << "'A1  %'" << QStringList{} << true;
        QTest::newRow("blank before _") << "'A1 _'" << QStringList{"A1 x", "a1 y"} << true;
        QTest::newRow("blank at the end") << "'A1 '" << QStringList{"A1 "} << true;
        QTest::newRow("_ at the end") << "'A1_'" << QStringList{"A1 ", "A1z"} << true;
        QTest::newRow("% at the end")
            << "'a1%'" << QStringList{"A1", "A1 ", "A1 x", "A1%w", "A1_z", "A1z", "a1 y"} << true;
        QTest::newRow("no wildcard") << "'a1'" << QStringList{"A1"} << true;
        QTest::newRow("escaped _") << "'A1!_%' escape '!'" << QStringList{"A1_z"} << false;
        QTest::newRow("escaped %") << "'A1!%%' escape '!'" << QStringList{"A1%w"} << false;
        QTest::newRow("cased letter beyond ASCII") << "'É%'" << QStringList{"É1", "é2"} << false;
        QTest::newRow("uncased character beyond ASCII") << "'中%'" << QStringList{"中1"} << true;
        QTest::newRow("its successor has case") << "'×%'" << QStringList{"×1"} << false;
        QTest::newRow("its successor folds to ASCII") << "'℩%'" << QStringList{"℩1"} << false;
        QTest::newRow("its successor is the blank") << "'A\037%'" << QStringList{"A\037b"} << false;
        // SQLite's LIKE folds ASCII only: a prefix with a letter that a character beyond ASCII
        // folds to is matched by the dialect's matcher.
        QTest::newRow("what KELVIN SIGN folds to")
            << "'k%'" << QStringList{"k2", "\u212a1"} << false;
        QTest::newRow("what LONG S folds to") << "'S%'" << QStringList{"s2", "\u017f1"} << false;
        QTest::newRow("what CAPITAL SHARP S folds to")
            << "'ß%'" << QStringList{"ß1", "\u1e9e2"} << false;
    }
    void likeFindsTheSameRowsWithoutTheIndex() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, cards);
        QFETCH(bool, index);
        QVERIFY(server.Exec(QStringLiteral("delete from Employee")));
        QVariantList rows;
        QStringList marks;
        // KELVIN SIGN, LONG S and CAPITAL SHARP S are among them.
        for (const char* c :
             {"A1", "A1 ", "A1 x", "a1 y",   "A1z",     "A1_z", "A1%w",    "É1", "é2", "中1",
              "×1", "àb",  "℩1",   "A\037b", "\u212a1", "k2",   "\u017f1", "s2", "ß1", "\u1e9e2"}) {
            rows << QString::fromUtf8(c);
            marks << QStringLiteral("(?%1)").arg(rows.size());
        }
        QVERIFY(server.Exec(
            QStringLiteral("insert into Employee(CardId) values ") + marks.join(u','), rows));
        cards.sort();
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        for (const char* column : {"CardId", "+CardId"}) {
            const QString sql = QStringLiteral("select CardId from Employee where %1 like %2")
                                    .arg(QLatin1String(column), pattern);
            QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
            QStringList got;
            for (ds.First(); !ds.Eof(); ds.Next()) got << ds.Fields(0)->AsString();
            got.sort();
            QCOMPARE(got, cards);
        }
        QVERIFY2(dba.ReadDataset(
                     QStringLiteral("explain query plan select CardId from Employee where CardId "
                                    "like ") +
                         pattern,
                     &ds),
                 qPrintable(dba.LastError()));
        QString plan;
        for (ds.First(); !ds.Eof(); ds.Next())
            plan += ds.FieldByName(QStringLiteral("detail"))->AsString() + u'\n';
        QCOMPARE(plan.contains(QLatin1String("INDEX IX_Employee_CardId (CardId>? AND CardId<?)")),
                 index);
    }

    // A LIKE finds the same rows whatever form its pattern takes: a plain prefix (which may stay
    // SQLite's own), one with an ESCAPE, one with a set, like() by name. Case is folded beyond
    // ASCII in each.
    void likeAnswersAlikeInEveryForm_data() {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("k and KELVIN SIGN") << "k" << QStringList{"K2", "k1", "\u212a3"};
        QTest::newRow("s and LONG S") << "s" << QStringList{"S2", "s1", "ſ3"};
        QTest::newRow("sharp s") << "ß" << QStringList{"ß1", "ẞ2"};
        QTest::newRow("a letter of ASCII only") << "a" << QStringList{"A2", "a1"};
    }
    void likeAnswersAlikeInEveryForm() {
        QFETCH(QString, letter);
        QFETCH(QStringList, cards);
        QVERIFY(server.Exec(QStringLiteral("delete from Employee")));
        for (const char* c :
             {"k1", "K2", "\u212a3", "s1", "S2", "ſ3", "ß1", "ẞ2", "a1", "A2", "b1"})
            QVERIFY(server.Exec(QStringLiteral("insert into Employee(CardId) values (?1)"),
                                {QString::fromUtf8(c)}));
        cards.sort();
        TDBAccessor dba;
        use(dba);
        for (const char* form :
             {"CardId like '%1%'", "CardId like '%1%' escape '!'", "CardId like '[%1]%'",
              "like('%1%', CardId)", "CardId like N'%1%'", "+CardId like '%1%'"}) {
            TClientDataSet ds;
            const QString sql = QStringLiteral("select CardId from Employee where ") +
                                QString::fromLatin1(form).arg(letter);
            QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
            QStringList got;
            for (ds.First(); !ds.Eof(); ds.Next()) got << ds.Fields(0)->AsString();
            got.sort();
            QVERIFY2(got == cards, qPrintable(sql + QStringLiteral(": ") + got.join(u',')));
        }
    }

    // A quoted "like" before a parenthesis calls the dialect's matcher, unless it names
    // something there: a common table behind a comma is kept as written.
    void quotedLikeNamesOrCalls_data() {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("answer");
        QTest::newRow("common table behind a comma")
            << "create view vLike as with a(x) as (select 1), \"like\"(y) as (select 2) "
               "select y from \"like\""
            << "select y as v from vLike"
            << "2";
        QTest::newRow("materialized common table behind a comma")
            << QString()
            << "with a(x) as (select 1), [like](y) as materialized (select 3) select y as v "
               "from [like]"
            << "3";
        QTest::newRow("common table not materialized")
            << QString()
            << "with a(x) as (select 1), `like`(y) as not materialized (select 4) select y as v "
               "from `like`"
            << "4";
        QTest::newRow("common table first") << QString()
                                            << "with \"like\"(y) as (select 5) select y as v "
                                               "from \"like\""
                                            << "5";
        QTest::newRow("call behind a comma")
            << QString() << "select max(0, \"like\"('[ab]%', 'b')) as v"
            << "1";
        QTest::newRow("call behind a comma with an alias")
            << QString() << "select 7 as v, \"like\"('[ab]%', 'b') as materialized"
            << "7";
        QTest::newRow("call behind ON of a join")
            << QString()
            << "with t(x) as (values ('a'), ('b'), ('c')) select count(*) as v from t a join t b "
               "on \"like\"('[ab]', a.x) and a.x = b.x"
            << "2";
    }
    void quotedLikeNamesOrCalls() {
        QFETCH(QString, create);
        QFETCH(QString, query);
        QFETCH(QString, answer);
        TDBAccessor dba;
        use(dba);
        if (!create.isEmpty())
            QVERIFY2(dba.ExecuteSql(create), qPrintable(dba.LastError()));
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(query, &ds), qPrintable(dba.LastError()));
        QCOMPARE(ds.FieldByName(QStringLiteral("v"))->AsString(), answer);
        if (!create.isEmpty())
            QVERIFY(dba.ExecuteSql(QStringLiteral("drop view vLike")));
    }

    // glob, instr, replace, trim and printf, which the server replaces with ones that stop with
    // the statement's time, answer as SQLite's own do (quoted, so that the type shows).
    void textFunctionsAnswerAsSQLite_data() {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("answer");
        QTest::newRow("glob keeps case") << "glob('ab*', 'ABC')"
                                         << "0";
        QTest::newRow("glob, same case") << "glob('AB*', 'ABC')"
                                         << "1";
        QTest::newRow("glob ?") << "'abc' glob 'a?c'"
                                << "1";
        QTest::newRow("glob ? takes one character") << "'ac' glob 'a?c'"
                                                    << "0";
        QTest::newRow("glob range") << "'abc' glob 'a[a-c]c'"
                                    << "1";
        QTest::newRow("glob range keeps case") << "'aBc' glob 'a[a-c]c'"
                                               << "0";
        QTest::newRow("glob not in a set") << "'abc' glob 'a[^b]c'"
                                           << "0";
        QTest::newRow("glob not in a set, other") << "'axc' glob 'a[^b]c'"
                                                  << "1";
        QTest::newRow("glob ] first in a set") << "'a]c' glob 'a[]]c'"
                                               << "1";
        QTest::newRow("glob - last in a set") << "'a-c' glob 'a[a-]c'"
                                              << "1";
        QTest::newRow("glob range backwards") << "'abc' glob '[c-a]*'"
                                              << "0";
        QTest::newRow("glob set without ]") << "'x' glob '[x'"
                                            << "0";
        QTest::newRow("glob * alone") << "'abc' glob '*'"
                                      << "1";
        QTest::newRow("glob * on empty") << "'' glob '*'"
                                         << "1";
        QTest::newRow("glob two *") << "'abcabc' glob '*b*c'"
                                    << "1";
        QTest::newRow("glob NULL text") << "null glob 'a*'"
                                        << "NULL";
        QTest::newRow("glob NULL pattern") << "'a' glob null"
                                           << "NULL";
        QTest::newRow("glob ? beyond ASCII") << "'é' glob '?'"
                                             << "1";
        QTest::newRow("glob set beyond ASCII") << "'中文' glob '[中]*'"
                                               << "1";
        QTest::newRow("glob case beyond ASCII") << "'É' glob 'é'"
                                                << "0";
        QTest::newRow("glob blob") << "x'61' glob 'a'"
                                   << "0";
        QTest::newRow("glob number") << "12 glob '1*'"
                                     << "1";
        QTest::newRow("instr") << "instr('abcabc', 'ca')"
                               << "3";
        QTest::newRow("instr counts characters") << "instr('中文中文', '文')"
                                                 << "2";
        QTest::newRow("instr of blobs counts bytes") << "instr(x'00010203', x'02')"
                                                     << "3";
        QTest::newRow("instr of a blob and a text") << "instr(x'616263', 'c')"
                                                    << "3";
        QTest::newRow("instr of empty") << "instr('abc', '')"
                                        << "1";
        QTest::newRow("instr in empty") << "instr('', 'a')"
                                        << "0";
        QTest::newRow("instr NULL text") << "instr(null, 'a')"
                                         << "NULL";
        QTest::newRow("instr NULL needle") << "instr('abc', null)"
                                           << "NULL";
        QTest::newRow("instr of numbers") << "instr(12345, 34)"
                                          << "3";
        QTest::newRow("instr keeps case") << "instr('Abc', 'a')"
                                          << "0";
        QTest::newRow("replace") << "replace('abcabc', 'b', 'XY')"
                                 << "'aXYcaXYc'";
        QTest::newRow("replace does not overlap") << "replace('aaaa', 'aa', 'b')"
                                                  << "'bb'";
        QTest::newRow("replace beyond ASCII") << "replace('中文中', '中', 'z')"
                                              << "'z文z'";
        QTest::newRow("replace empty") << "replace('abc', '', 'x')"
                                       << "'abc'";
        QTest::newRow("replace by NULL") << "replace('abc', 'b', null)"
                                         << "NULL";
        QTest::newRow("replace in NULL") << "replace(null, 'a', 'b')"
                                         << "NULL";
        QTest::newRow("replace NULL") << "replace('abc', null, 'x')"
                                      << "NULL";
        QTest::newRow("replace in a number") << "replace(123, 2, 'x')"
                                             << "'1x3'";
        QTest::newRow("replace keeps case") << "replace('ABC', 'b', 'x')"
                                            << "'ABC'";
        QTest::newRow("replace in a blob") << "replace(x'616263', 'b', 'x')"
                                           << "'axc'";
        QTest::newRow("trim a set") << "trim('xxhixx', 'x')"
                                    << "'hi'";
        QTest::newRow("ltrim blanks") << "ltrim('  a  ')"
                                      << "'a  '";
        QTest::newRow("rtrim a set") << "rtrim('abcba', 'ab')"
                                     << "'abc'";
        QTest::newRow("trim beyond ASCII") << "trim('中a中', '中')"
                                           << "'a'";
        QTest::newRow("trim NULL") << "trim(null, 'a')"
                                   << "NULL";
        QTest::newRow("trim by NULL") << "trim('a', null)"
                                      << "NULL";
        QTest::newRow("printf") << "printf('%5.2f|%-4d|%s', 3.14159, 7, 'x')"
                                << "' 3.14|7   |x'";
        QTest::newRow("printf %c beyond ASCII") << "printf('%c', 'é')"
                                                << "'é'";
        QTest::newRow("printf %q") << "printf('%q', 'it''s')"
                                   << "'it''''s'";
        QTest::newRow("format") << "format('%d', 5)"
                                << "'5'";
        QTest::newRow("printf of nothing") << "printf('')"
                                           << "NULL";
        QTest::newRow("printf of an empty text") << "printf('%s', '')"
                                                 << "''";
    }
    void textFunctionsAnswerAsSQLite() {
        QFETCH(QString, expr);
        QFETCH(QString, answer);
        const QString sql = QStringLiteral("select quote(%1) as v").arg(expr);
        QCOMPARE(sqlitesOwn(sql), answer);
        TDBAccessor dba;
        use(dba);
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
        QCOMPARE(ds.Fields(0)->AsString(), answer);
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
