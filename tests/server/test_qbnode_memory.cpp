// What one request may take of a real qbnode before SQLite answers it: the memory of a row of
// many large values, a statement text far longer than any the system sends, and a parse that
// outlasts the call. Each ends with a clear error, several such requests at once keep the server
// under the memory the README names, and the server keeps serving.
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <thread>

#include <QFile>
#include <QtTest>

#include "ByteCodec.h"
#include "ProcessUsage.h"
#include "QbWire.h"
#include "QbnodeFixture.h"
#include "RawSession.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

using namespace qbwire;

namespace {

// Memory the instrumented build holds beyond the program's own: AddressSanitizer keeps freed
// blocks in a quarantine of 256 MiB before it gives them back, and shadows what is in use.
// It also records a stack for every allocation, and rewriting and parsing a long statement
// make one for nearly every word: such a request takes several times as long there.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kToolMemory = 320ll << 20;
constexpr int kToolSlowdown = 4;
#else
constexpr qint64 kToolMemory = 0;
constexpr int kToolSlowdown = 1;
#endif

// head, then before, a number and after for the numbers from 0 while fewer than count and the
// text shorter than length, then tail. Written into one buffer: millions of small strings would
// take seconds under AddressSanitizer.
QString numbered(const char* head, const char* before, const char* after, int count,
                 const char* tail, qsizetype length = std::numeric_limits<qsizetype>::max()) {
    QByteArray text(head);
    char digits[16];
    for (int i = 0; i < count && text.size() < length; ++i) {
        text.append(before);
        text.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr - digits);
        text.append(after);
    }
    text.append(tail);
    return QString::fromLatin1(text);
}

// A request the server decodes into millions of small parts; body is the request after the call
// time-out.
QByteArray manyPartsRequest(const QString& kind) {
    ByteWriter w;
    w.text(QString());
    w.text(QString());
    if (kind == QLatin1String("dataset")) {
        // A dataset of thirteen million nameless text fields and no row: five bytes a field.
        constexpr quint32 kFields = 13000000;
        w.text(QStringLiteral("SysLog"));
        w.u8(RowDataSet);
        QByteArray dataset(8 + qsizetype(kFields) * 5 + 4, '\0');
        const quint32 head[2] = {0x31534443, kFields};  // "CDS1", the field count
        std::memcpy(dataset.data(), head, sizeof head);
        for (qsizetype i = 0; i < kFields; ++i) dataset[8 + 5 * i] = char(TFieldType::ftString);
        w.bytes(dataset);
    } else {
        // A batch of 16.7 million empty statements: four bytes each.
        constexpr quint32 kStatements = 16700000;
        w.u32(kStatements);
        const qsizetype bytes = qsizetype(kStatements) * 4;
        std::memset(w.extend(bytes), 0, size_t(bytes));
    }
    return w.take();
}

// Why the session no longer answers a plain read; empty when it does.
QString readRefused(RawSession& s) {
    bool failed = true;
    QString why;
    if (!s.Read(QStringLiteral("select count(*) as num from Meeting"), 10000, 10000, &failed, &why))
        return QStringLiteral("no answer");
    return failed ? why : QString();
}

}  // namespace

class TestQbnodeMemory : public QObject {
    Q_OBJECT
    // A server with the default limits, for the cases that need no settings of their own.
    std::unique_ptr<QbnodeFixture> shared;
    std::unique_ptr<TUserConnection> client;

private slots:
    void initTestCase() {
        shared = std::make_unique<QbnodeFixture>();
        QVERIFY2(shared->Start(), qPrintable(shared->LastError()));
        client = shared->NewConnection();
        QVERIFY(client && client->Connected());
    }
    void cleanupTestCase() {
        client.reset();
        shared.reset();
    }

    // A row of eight values, each just inside the longest a value may be, would hold eight times
    // that: the request stops once SQLite holds twice the longest value and 16 MiB for it, so
    // four such requests at once stay under four times that.
    void rowOfManyLargeValues() {
        QbnodeFixture server;
        const qint64 longest = 16ll << 20;
        const qint64 requestMemory = 2 * longest + (16ll << 20);
        server.SetSetting(QStringLiteral("MaxResultBytes"), longest);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto healthy = server.NewConnection();
        QVERIFY(healthy && healthy->Connected());
        QStringList values;
        for (int i = 1; i <= 8; ++i)
            values << QStringLiteral("randomblob(%1) as c%2").arg(longest - 1000).arg(i);
        const QString sql = QStringLiteral("select ") + values.join(u',');

        constexpr int kAtOnce = 4;
        RawSession sessions[kAtOnce];
        for (RawSession& s : sessions) QVERIFY(s.Open(server));
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        std::atomic<int> refused{0};
        QStringList why(kAtOnce);
        std::vector<std::thread> attacks;
        for (int i = 0; i < kAtOnce; ++i)
            attacks.emplace_back([&, i] {
                bool failed = false;
                if (sessions[i].Read(sql, 60000, 60000, &failed, &why[i]) && failed)
                    ++refused;
            });
        for (auto& t : attacks) t.join();
        const qint64 grown = PeakMemory(server.Pid()) - before;
        QVERIFY2(grown < kAtOnce * requestMemory + (32ll << 20) + kToolMemory,
                 qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        QCOMPARE(refused.load(), kAtOnce);
        for (const QString& w : why)
            QVERIFY2(w.contains(QStringLiteral("limit of %1 bytes of memory").arg(requestMemory)),
                     qPrintable(w));
        // Each session goes on, and a row of two such values is still read.
        for (RawSession& s : sessions) {
            const QString refused = readRefused(s);
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        }
        TDBAccessor dba;
        dba.SetConnection(healthy.get());
        dba.TaskTimeout = 60;
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(QStringLiteral("select randomblob(%1) as a, randomblob(%1) as b")
                                     .arg(longest / 2 - 1000),
                                 &ds),
                 qPrintable(dba.LastError()));
        QCOMPARE(ds.Fields(1)->AsBytes().size(), longest / 2 - 1000);
        QVERIFY(ServedMeanwhile(healthy.get()));
    }

    // A statement text is at most 1 MiB, counted in UTF-8, whichever call carries it; a longer
    // one is refused before it is rewritten or parsed.
    // A client's schema fits every session's budget: wide tables are refused, with the reason,
    // once the schema would take more than the server's limit, and a session opened before them
    // reads on with the schema as it then stands.
    void schemaFitsEverySessionsBudget() {
        QbnodeFixture server;
        // A request may hold 18 MiB of SQLite's memory.
        server.SetSetting(QStringLiteral("MaxResultBytes"), 1 << 20);
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto early = server.NewConnection();
        auto late = server.NewConnection();
        QVERIFY(early->Connected() && late->Connected());
        TDBAccessor before, dba;
        before.SetConnection(early.get());
        dba.SetConnection(late.get());
        TClientDataSet ds;
        QVERIFY2(before.ReadDataset(QStringLiteral("select count(*) as n from Employee"), &ds),
                 qPrintable(before.LastError()));
        QStringList columns;
        for (int c = 0; c < 2000; ++c) columns << QStringLiteral("c%1 VARCHAR(50)").arg(c);
        const QString wide = columns.join(u',');
        int created = 0;
        while (created < 400 &&
               dba.ExecuteSql(QStringLiteral("create table Wide%1 (%2)").arg(created).arg(wide)))
            ++created;
        QVERIFY2(created < 400, "every wide table was created");
        QVERIFY2(dba.LastError().contains(QLatin1String("the schema would take")),
                 qPrintable(dba.LastError()));
        QCOMPARE(server
                     .Scalar(QStringLiteral(
                         "select count(*) from sqlite_schema where name like 'Wide%'"))
                     .toInt(),
                 created);
        QVERIFY2(before.ReadDataset(QStringLiteral("select count(*) as n from Employee"), &ds),
                 qPrintable(before.LastError()));
        QVERIFY2(dba.ExecuteSql(QStringLiteral("drop table Wide0")), qPrintable(dba.LastError()));
        QVERIFY2(dba.ExecuteSql(QStringLiteral("alter table Employee add column Extra1 "
                                               "VARCHAR(20)")),
                 qPrintable(dba.LastError()));
        QVERIFY2(before.ReadDataset(QStringLiteral("select Extra1 from Employee"), &ds),
                 qPrintable(before.LastError()));
    }

    void statementTextIsCapped_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        const int limit = 1 << 20;
        QTest::newRow("three million numbers in a list")
            << "read" << numbered("select 1 as n where 0 in (", "", ",", 3000000, "0)") << true;
        const QString one = QStringLiteral("select 1 as n");
        QTest::newRow("one byte over")
            << "read" << one + QString(limit + 1 - one.size(), u' ') << true;
        QTest::newRow("at the limit") << "read" << one + QString(limit - one.size(), u' ') << false;
        QTest::newRow("over in UTF-8 only")
            << "read" << QStringLiteral("select '") + QString(limit / 2, QChar(0x738b)) + u'\''
            << true;
        const QString write = QStringLiteral("insert into SysLog(Detail) values ('long')");
        QTest::newRow("execute") << "execute" << write + QString(limit, u' ') << true;
        QTest::newRow("batch") << "batch" << write + QString(limit, u' ') << true;
        QTest::newRow("paging query") << "paging" << one + QString(limit, u' ') << true;
        // The server's own count and page around it still fit.
        QTest::newRow("paging query at the limit")
            << "paging" << one + QString(limit - one.size(), u' ') << false;
        QTest::newRow("update condition")
            << "update" << QStringLiteral("1=1") + QString(limit, u' ') << true;
    }
    void statementTextIsCapped() {
        QFETCH(QString, call);
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        QbnodeFixture& server = *shared;
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        TDBAccessor dba;
        dba.SetConnection(client.get());
        dba.TaskTimeout = 60;
        TClientDataSet ds;
        TQBParcel p;
        bool ok = false;
        if (call == QLatin1String("read")) {
            ok = dba.ReadDataset(sql, &ds);
        } else if (call == QLatin1String("execute")) {
            ok = dba.ExecuteSql(sql);
        } else if (call == QLatin1String("batch")) {
            ok = dba.ExecuteBatchSql(
                {QStringLiteral("insert into SysLog(Detail) values ('short')"), sql});
        } else if (call == QLatin1String("paging")) {
            p.PutStringGoods(QStringLiteral("@sqlstr"), sql);
            p.PutIntegerGoods(QStringLiteral("@currentpage"), 1);
            p.PutIntegerGoods(QStringLiteral("@pagesize"), 10);
            p.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
            int sets = 0;
            ok = dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &p, &sets);
        } else {
            TQBParcel row;
            row.PutStringGoods(QStringLiteral("Title"), QStringLiteral("long"));
            ok = dba.UpdateRecord(QStringLiteral("Meeting"), sql, &row);
        }
        // A refused request is held a few times over while it is read (frame, opened frame,
        // text), but never parsed.
        const qint64 grown = PeakMemory(server.Pid()) - before;
        if (refused)
            QVERIFY2(grown < 8 * qint64(sql.size()) + (64ll << 20) + kToolMemory,
                     qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        QCOMPARE(ok, !refused);
        if (refused)
            QVERIFY2(dba.LastError().contains(
                         QLatin1String("longer than the server's limit of 1048576 bytes")),
                     qPrintable(dba.LastError()));
        else if (call == QLatin1String("paging"))
            QCOMPARE(p.GetIntegerGoods(QStringLiteral("@allrecords")), 1);
        else
            QCOMPARE(ds.Fields(0)->AsInteger(), 1);
        QCOMPARE(server
                     .Scalar(QStringLiteral(
                         "select count(*) from SysLog where Detail in ('long', 'short')"))
                     .toInt(),
                 0);
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from Meeting where Title='long'"))
                     .toInt(),
                 0);
        QVERIFY(ServedMeanwhile(client.get()));
    }

    // A request that the server decodes into millions of small parts (a dataset of nameless
    // fields, a batch of empty statements) counts them against its memory and its time: it is
    // answered within its call time and a second for each request's frame, with little beyond
    // its frame (which the server holds about three times over while it reads it), and four at
    // once stay within the README's figure. The sessions go on.
    void decodedPartsCountAgainstTheRequest_data() {
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("dataset of nameless fields") << QStringList{QStringLiteral("dataset")};
        QTest::newRow("batch of empty statements") << QStringList{QStringLiteral("batch")};
        QTest::newRow("four at once")
            << QStringList{QStringLiteral("dataset"), QStringLiteral("batch"),
                           QStringLiteral("dataset"), QStringLiteral("batch")};
    }
    void decodedPartsCountAgainstTheRequest() {
        QFETCH(QStringList, kinds);
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        auto healthy = server.NewConnection();
        QVERIFY(healthy && healthy->Connected());
        const qint64 requestMemory = 2 * (64ll << 20) + (16ll << 20);
        const QByteArray dataset = manyPartsRequest(QStringLiteral("dataset"));
        const QByteArray batch = manyPartsRequest(QStringLiteral("batch"));
        const int atOnce = int(kinds.size());
        std::vector<RawSession> sessions(static_cast<size_t>(atOnce));
        for (RawSession& s : sessions) QVERIFY(s.Open(server));
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        // A second for each request's frame, which the server reads and opens before its time
        // starts.
        constexpr quint32 kCallMs = 2000;
        const int waitMs = int(kCallMs + 1000 * atOnce) * kToolSlowdown;
        std::atomic<int> answered{0};
        std::vector<QString> why(static_cast<size_t>(atOnce));
        std::vector<std::thread> calls;
        for (int i = 0; i < atOnce; ++i)
            calls.emplace_back([&, i] {
                const bool isDataset = kinds.at(i) == QLatin1String("dataset");
                bool failed = false;
                if (sessions[size_t(i)].Call(isDataset ? OpAppendRecord : OpExecuteBatch,
                                             isDataset ? dataset : batch, kCallMs, waitMs, &failed,
                                             &why[size_t(i)]) &&
                    failed)
                    ++answered;
            });
        for (auto& t : calls) t.join();
        const qint64 grown = PeakMemory(server.Pid()) - before;
        QCOMPARE(answered.load(), atOnce);
        for (const QString& w : why) QVERIFY2(!w.isEmpty(), qPrintable(w));
        QVERIFY2(grown < atOnce * (3 * qint64(dataset.size()) + (16ll << 20)) + kToolMemory,
                 qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        QVERIFY(grown < atOnce * (3 * (64ll << 20) + requestMemory) + kToolMemory);
        for (RawSession& s : sessions) {
            const QString refused = readRefused(s);
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        }
        QVERIFY(ServedMeanwhile(healthy.get()));
    }

    // The count a session keeps for a paging query takes a few bytes, however long the query
    // text: sessions that page through further texts of nearly 1 MiB each (the longest a
    // statement may be) hold no more than after their first.
    void pagingCountsKeepFewBytes() {
        QbnodeFixture& server = *shared;
        constexpr int kSessions = 4, kTexts = 8;
        std::vector<std::unique_ptr<TUserConnection>> connections;
        for (int i = 0; i < kSessions; ++i) {
            connections.push_back(server.NewConnection());
            QVERIFY(connections.back() && connections.back()->Connected());
        }
        const QString padding((1 << 20) - 200, u' ');
        qint64 afterFirst = 0;
        for (int t = 0; t < kTexts; ++t) {
            for (int i = 0; i < kSessions; ++i) {
                TDBAccessor dba;
                dba.SetConnection(connections[size_t(i)].get());
                dba.TaskTimeout = 60;
                TQBParcel p;
                p.PutStringGoods(QStringLiteral("@sqlstr"),
                                 QStringLiteral("select %1 as n").arg(t) + padding +
                                     QStringLiteral("where %1 = %1").arg(i));
                p.PutIntegerGoods(QStringLiteral("@currentpage"), 1);
                p.PutIntegerGoods(QStringLiteral("@pagesize"), 10);
                p.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
                int sets = 0;
                QVERIFY2(dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &p, &sets),
                         qPrintable(dba.LastError()));
                QCOMPARE(p.GetIntegerGoods(QStringLiteral("@allrecords")), 1);
            }
            if (t == 0)
                afterFirst = ResidentMemory(server.Pid());
        }
        QVERIFY(afterFirst > 0);
        const qint64 grown = ResidentMemory(server.Pid()) - afterFirst;
        QVERIFY2(grown < kSessions * (4ll << 20) + kToolMemory,
                 qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        connections.clear();
        QVERIFY(ServedMeanwhile(client.get()));
    }

    // The server's own functions hold what they make of their arguments in SQLite's memory, or
    // read the arguments where they lie, so that the request's memory limit counts every byte:
    // a request over a text of 48 MB stays under that limit and a few MiB, and several at once
    // under that many times it. Each is answered (a result or the error of a limit it met) and
    // its session answers the next call.
    void serverFunctionsCountTheirMemory_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("atOnce");
        const char* big = "hex(zeroblob(24000000))";
        auto row = [&](const char* name, const char* sql, int atOnce = 1) {
            QTest::newRow(name) << QString::fromLatin1(sql).arg(QLatin1String(big)) << atOnce;
        };
        row("trim with a long set", "select length(trim('x', %1)) as n");
        row("trim with a long set, four at once", "select length(trim('x', %1)) as n", 4);
        row("like with a long escape", "select 'a' like '%a' escape %1 as n");
        row("convert to varchar(max)", "select length(convert(varchar(max), %1)) as n");
        row("convert to a long type", "select convert(%1, 'x') as n");
        row("len", "select len(%1) as n");
        row("varchar of a long text", "select length(varchar(%1)) as n");
    }
    void serverFunctionsCountTheirMemory() {
        QFETCH(QString, sql);
        QFETCH(int, atOnce);
        const qint64 requestMemory = 2 * (64ll << 20) + (16ll << 20);
        QbnodeFixture& server = *shared;
        std::vector<RawSession> sessions(static_cast<size_t>(atOnce));
        for (RawSession& s : sessions) QVERIFY(s.Open(server));
        QVERIFY(ResetPeakMemory(server.Pid()));
        const qint64 before = PeakMemory(server.Pid());
        QVERIFY(before > 0);
        std::atomic<int> answered{0};
        std::vector<std::thread> requests;
        for (RawSession& s : sessions)
            requests.emplace_back([&] {
                bool failed = false;
                QString why;
                if (s.Read(sql, 10000, 60000 * kToolSlowdown, &failed, &why))
                    ++answered;
            });
        for (auto& t : requests) t.join();
        const qint64 grown = PeakMemory(server.Pid()) - before;
        QCOMPARE(answered.load(), atOnce);
        QVERIFY2(grown < atOnce * requestMemory + (16ll << 20) + kToolMemory,
                 qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        for (RawSession& s : sessions) {
            const QString refused = readRefused(s);
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        }
    }

    // The dialect's rewrite takes time in proportion to the text: a statement of a megabyte of
    // quoted like() calls behind ON is read in moments, not in the minutes that a walk back to
    // the statement's start for each would take, and its answer is SQLite's.
    void rewriteTakesTimeInProportionToTheText() {
        RawSession s;
        QVERIFY(s.Open(*shared));
        const QString sql =
            numbered("select 1 as n from Meeting", " join Meeting m", " on \"like\"('a', 'a')",
                     std::numeric_limits<int>::max(), "", 1040000);
        const double cpuBefore = CpuSeconds(shared->Pid());
        QVERIFY(cpuBefore >= 0);
        bool failed = false;
        QString why;
        QVERIFY(s.Read(sql, 1000, 20000 * kToolSlowdown, &failed, &why));
        QVERIFY(failed);
        const double cpu = CpuSeconds(shared->Pid()) - cpuBefore;
        QVERIFY2(cpu < 5, qPrintable(QStringLiteral("%1 s of processor time").arg(cpu)));
        const QString refused = readRefused(s);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }

    // A parse that would run far past the call ends with it: a CASE of nearly sixty thousand
    // constants takes about ten seconds to compile (SQLite compares each constant with those it
    // has set aside before); the answer comes soon after the call's half second. The session
    // answers the next call.
    void parseEndsWithTheCall() {
        RawSession s;
        QVERIFY(s.Open(*shared));
        const QString sql = numbered("select case 0", " when ", " then 1",
                                     std::numeric_limits<int>::max(), " end as n", 1040000);
        bool failed = false;
        QString why;
        QVERIFY(s.Read(sql, 500, 5000 * kToolSlowdown, &failed, &why));
        QVERIFY(failed);
        QVERIFY2(why.contains(QLatin1String("time limit")), qPrintable(why));
        const QString refused = readRefused(s);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY(ServedMeanwhile(client.get()));
    }
};

QTEST_GUILESS_MAIN(TestQbnodeMemory)
#include "test_qbnode_memory.moc"
