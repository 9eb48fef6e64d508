// The server as a whole against real qbnode processes: fresh settings from --init, the schema
// of a first start, the demo seed, module lists, block-wise downloads checked by the client,
// update descriptions and the restart script, the "SendSysSms" plug-in call and transactions
// that belong to one session.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "QbRoutines.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TDllPlugin.h"
#include "TFileTransfer.h"
#include "TQBParcel.h"
#include "TQBUpgrade.h"
#include "TRemotePublish.h"
#include "TUserConnection.h"

namespace {
// A query in SQL Server dialect, sent through the client: getdate() and convert with style 120
// both give 'yyyy-mm-dd hh:mi:ss' text, so the string comparison orders by time and selects
// meetings whose end is still ahead, newest ID first. seedDemo only needs at least one such row.
const char kNotEnded[] =
    "select ID,Title from Meeting where "
    "convert(varchar(100),getdate(),120)<convert(varchar(100),EndTime,120) order by Id desc";

// The same seed always gives the same bytes, so moduleBytes is reproducible from run to run. Each
// byte comes from bounded(256), a value from 0 to 255, and is then narrowed to char.
QByteArray randomBytes(int n, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray b(n, '\0');
    for (char& c : b) c = char(rng.bounded(256));
    return b;
}

// Creates the parent folders first, so paths such as "sub/x.dll" or "app/rollcall" work in a fresh
// folder. Truncate drops any old contents. The result is true only when the open succeeds and
// every byte is written; empty data gives true and a zero-length file, since write returns 0 and
// the size is 0.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// back the same; tests that must tell them apart use QFileInfo::exists as well.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits until a started qbnode says it is ready.
bool waitReady(QProcess& p, int ms) {
    // Fails after 10 s if the process never starts. After that it polls stdout in 100 ms slices
    // and appends to one buffer, so a "ready" split across two reads is still found. The loop also
    // stops when the process leaves the Running state or the time runs out, and the result rests
    // only on the text gathered so far.
    if (!p.waitForStarted(10000))
        return false;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("ready") && t.elapsed() < ms && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return out.contains("ready");
}

// The goods names, in the order the SMS tests use: sendSysSmsGoesToTheOutbox pairs index i with
// values[i], and its select lists the columns in this same order, so rows[0][i] lines up with
// kSmsGoods[i].
const QStringList kSmsGoods = {
    QStringLiteral("databaseid"), QStringLiteral("SmsAccount"), QStringLiteral("SmsPassword"),
    QStringLiteral("SmsTel"),     QStringLiteral("SmsNr"),      QStringLiteral("SmsSendTime"),
    QStringLiteral("CardId"),     QStringLiteral("Name"),       QStringLiteral("shpNo")};
}  // namespace

// One QbnodeFixture and one connected session are shared by most tests and set up once in
// initTestCase. Tests that need a fresh database, such as the schema upgrade, the demo seed and
// the binary lookup, start their own fixture instead.
class TestQbnodeNode : public QObject {
    Q_OBJECT
    QbnodeFixture server;
    // The shared session, created only after server.Start succeeds. Tests borrow the raw pointer
    // with conn.get() and never take it over.
    std::unique_ptr<TUserConnection> conn;
    // 100000 bytes from seed 7, written as Swipe.dll and compared after each download.
    // downloadBlockWise_data reads it, which works because QtTest runs initTestCase before any
    // data function.
    QByteArray moduleBytes;

private slots:
    void initTestCase() {
        // The module folder gets three files: a large file for the block tests, a file in a
        // subfolder, and an empty file. secret.txt sits in the server folder outside the module
        // folder, so the refusal tests have a real file to try to reach.
        moduleBytes = randomBytes(100000, 7);
        QVERIFY(writeFile(server.ModuleFolder() + QStringLiteral("/Swipe.dll"), moduleBytes));
        QVERIFY(writeFile(server.ModuleFolder() + QStringLiteral("/sub/x.dll"), QByteArray("x")));
        QVERIFY(writeFile(server.ModuleFolder() + QStringLiteral("/empty.dll"), QByteArray()));
        QVERIFY(writeFile(server.Dir() + QStringLiteral("/secret.txt"), QByteArray("not served")));
        // The first entry gives FileType as the string "1" and the second as the number 2.
        // updateDescriptionReportsEachEntry expects both to come back as the text "1" and "2".
        const QJsonObject uvf{
            {QStringLiteral("ModuleList"),
             QJsonArray{
                 QJsonObject{{QStringLiteral("FileName"), QStringLiteral("rollcall")},
                             {QStringLiteral("FileType"), QStringLiteral("1")},
                             {QStringLiteral("FileVersion"), QStringLiteral("1.0.0.9")}},
                 QJsonObject{{QStringLiteral("FileName"), QStringLiteral("modules\\Swipe.dll")},
                             {QStringLiteral("FileType"), 2},
                             {QStringLiteral("FileVersion"), QStringLiteral("2.0.0.0")}}}}};
        QVERIFY(writeFile(server.UpgradeFolder() + QStringLiteral("/rollcall.uvf"),
                          QJsonDocument(uvf).toJson()));
        server.SetSetting(
            QStringLiteral("ModuleLists"),
            QJsonObject{
                {QStringLiteral("rollcall"),
                 QJsonArray{
                     QJsonObject{{QStringLiteral("ModuleFileName"), QStringLiteral("main.dll")},
                                 {QStringLiteral("ModuleType"), 5},
                                 {QStringLiteral("ModuleVersion"), QStringLiteral("1.0.0.3")}},
                     QJsonObject{{QStringLiteral("ModuleFileName"), QStringLiteral("sub\\x.dll")},
                                 {QStringLiteral("ModuleType"), 0},
                                 {QStringLiteral("ModuleVersion"), QStringLiteral("auto")}}}}});
        // Everything above is written before Start, so the server starts with these files and
        // settings already in place. On failure, QVERIFY2 prints the fixture's last error.
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        conn = server.NewConnection();
        QVERIFY2(conn->Connected(), qPrintable(conn->LastError()));
    }

    // --init writes a settings file that only its owner reads, with a random transfer key and a
    // hashed password, and prints what the client needs; a client with exactly that connects.
    void initWritesSettingsAClientCanUse() {
        QTemporaryDir dir;
        QProcess init;
        // --init writes into a fresh temporary folder, so it never meets an existing settings
        // file. --user names the single account it creates.
        init.start(server.QbnodePath(), {QStringLiteral("--init"), dir.path(),
                                         QStringLiteral("--user"), QStringLiteral("op1")});
        QVERIFY(init.waitForFinished(60000));
        QCOMPARE(init.exitCode(), 0);
        // stdout must be a single JSON object. "Parameters" holds what a client needs, and
        // "AccountKey" is the key that decrypts the UserId and UserPassword found in it.
        const QJsonObject printed = QJsonDocument::fromJson(init.readAllStandardOutput()).object();
        const QJsonObject p = printed.value(QStringLiteral("Parameters")).toObject();
        const QString accountKey = printed.value(QStringLiteral("AccountKey")).toString();
        // Both keys are 22 characters long and generated apart from each other, so they must not
        // be equal.
        QCOMPARE(accountKey.size(), 22);
        QCOMPARE(p.value(QStringLiteral("TransferKey")).toString().size(), 22);
        QVERIFY(p.value(QStringLiteral("TransferKey")).toString() != accountKey);
        QCOMPARE(p.value(QStringLiteral("RootNodeId")).toString(), QStringLiteral("china"));
        QCOMPARE(p.value(QStringLiteral("UserNodeId")).toString(), QStringLiteral("china"));
        QCOMPARE(p.value(QStringLiteral("RootNodeAddress")).toString(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(p.value(QStringLiteral("RootNodeAddressingPort")).toInt(), 5880);
        QCOMPARE(p.value(QStringLiteral("UserNodeTaskPort")).toInt(), 5881);
        QCOMPARE(p.value(QStringLiteral("UserNodeMsgPort")).toInt(), 5882);
        QString user, password;
        // Only the account key turns the printed UserId and UserPassword back into the plain user
        // name and password.
        QVERIFY(Decrypt(p.value(QStringLiteral("UserId")).toString(), accountKey, &user));
        QVERIFY(Decrypt(p.value(QStringLiteral("UserPassword")).toString(), accountKey, &password));
        QCOMPARE(user, QStringLiteral("op1"));
        QVERIFY(password.size() >= 16);
        // The printed UserPassword is the encrypted form, upper-case hex only, never the plain
        // password.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$"))
                    .match(p.value(QStringLiteral("UserPassword")).toString())
                    .hasMatch());

        const QString file = dir.filePath(QStringLiteral("qbnode.json"));
        // The mask keeps only the group-read and other-read bits; both must be clear, so only the
        // owner can read the file.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const QByteArray settingsText = readFile(file);
        // Neither the plain password nor the account key may appear anywhere in the settings text.
        QVERIFY(!settingsText.contains(password.toUtf8()));
        QVERIFY(!settingsText.contains(accountKey.toUtf8()));
        QJsonObject s = QJsonDocument::fromJson(settingsText).object();
        QCOMPARE(s.value(QStringLiteral("NodeId")).toString(), QStringLiteral("china"));
        QCOMPARE(s.value(QStringLiteral("ListenAddress")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.value(QStringLiteral("Accounts")).toArray().size(), 1);
        QVERIFY(s.contains(QStringLiteral("DatabaseFile")) &&
                s.contains(QStringLiteral("ModuleFolder")) &&
                s.contains(QStringLiteral("ModuleLists")) &&
                s.contains(QStringLiteral("UpgradeFolder")));
        // A second --init never overwrites the keys a running system depends on.
        QProcess again;
        again.start(server.QbnodePath(), {QStringLiteral("--init"), dir.path()});
        QVERIFY(again.waitForFinished(60000));
        // The second run must exit with a non-zero code and leave the settings file byte for byte
        // as it was.
        QVERIFY(again.exitCode() != 0);
        QCOMPARE(readFile(file), settingsText);

        // Serve on free ports (the defaults may be taken on a build machine) and connect.
        const QList<int> ports = QbnodeFixture::FreePorts(3);
        // The ports go in this order: addressing, task, message. The rewritten file is what the
        // node loads with --config.
        s.insert(QStringLiteral("AddressingPort"), ports.at(0));
        s.insert(QStringLiteral("TaskPort"), ports.at(1));
        s.insert(QStringLiteral("MsgPort"), ports.at(2));
        QVERIFY(writeFile(file, QJsonDocument(s).toJson()));
        QProcess node;
        // Separate channels keep stderr out of the stdout text that waitReady searches for
        // "ready".
        node.setProcessChannelMode(QProcess::SeparateChannels);
        node.start(server.QbnodePath(), {QStringLiteral("--config"), file});
        QVERIFY(waitReady(node, 30000));
        // The client is built only from the printed parameters and the decrypted account. The
        // exception is the addressing port, which comes from the rewritten settings.
        TUserConnection c;
        c.TransferKey = p.value(QStringLiteral("TransferKey")).toString();
        c.RootNodeId = p.value(QStringLiteral("RootNodeId")).toString();
        c.RootNodeAddress = p.value(QStringLiteral("RootNodeAddress")).toString();
        c.RootNodeAddressingPort = s.value(QStringLiteral("AddressingPort")).toInt();
        c.UserNodeId = p.value(QStringLiteral("UserNodeId")).toString();
        c.UserId = user;
        c.UserPassword = password;
        QVERIFY2(c.Connect(), qPrintable(c.LastError()));
        // The same account with one extra character on the password must be refused.
        c.UserPassword = password + QStringLiteral("x");
        QVERIFY(!c.Connect());
        // The node creates its database beside the settings file on first start.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("rollcall.db"))));
        // The test waits for the node to exit before QTemporaryDir removes the folder at scope
        // end.
        node.terminate();
        QVERIFY(node.waitForFinished(10000));
    }

    // A program run by hand without ROLLCALL_BIN_DIR (a benchmark, as the README runs it)
    // finds the server built beside it.
    void serverFoundBesideTheBuild() {
        // The variable is saved, cleared for the fixture's lookup, and put back before QVERIFY2.
        // That way a failed start does not return early and leave the variable unset for later
        // tests.
        const QByteArray bin = qgetenv("ROLLCALL_BIN_DIR");
        qunsetenv("ROLLCALL_BIN_DIR");
        QbnodeFixture own;
        const bool started = own.Start();
        qputenv("ROLLCALL_BIN_DIR", bin);
        QVERIFY2(started, qPrintable(own.LastError()));
        // Canonical paths are compared, so symlinks or relative forms of the same binary still
        // count as equal.
        QCOMPARE(QFileInfo(own.QbnodePath()).canonicalFilePath(),
                 QFileInfo(server.QbnodePath()).canonicalFilePath());
    }

    // All seven tables, keys that the database assigns, defaults, case-insensitive text, the
    // settings row and the mirrored columns of the photo check-in.
    void schemaOnFirstStart() {
        // sqlite_schema lists every table. Only names are checked here, so extra tables such as
        // SmsOutbox do not fail the test.
        QStringList tables;
        for (const QVariantList& r : server.Query(
                 QStringLiteral("select name from sqlite_schema where type='table' order by name")))
            tables << r.first().toString();
        for (const char* t :
             {"Arguments", "CHRY", "Department", "Employee", "ExtraColumn", "Meeting", "SysLog"})
            QVERIFY2(tables.contains(QLatin1String(t)), t);
        // Arguments holds exactly one row: the settings row.
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from Arguments")).toInt(), 1);
        for (const char* t :
             {"CHRY", "Department", "Meeting", "ExtraColumn", "SysLog", "Arguments", "Employee"}) {
            // For each table, the column with pk=1 must be named id in any case and typed exactly
            // INTEGER. In SQLite, such a column is the rowid, so the database assigns its values.
            const QVariantList key =
                server
                    .Query(
                        QStringLiteral("select name,type from pragma_table_info('%1') where pk=1")
                            .arg(QLatin1String(t)))
                    .first();
            QCOMPARE(key[0].toString().toLower(), QStringLiteral("id"));
            QCOMPARE(key[1].toString(), QStringLiteral("INTEGER"));
        }
        // Every text column compares without regard to case.
        const QList<QVariantList> textColumns = server.Query(QStringLiteral(
            "select m.name, p.name, p.type from sqlite_schema m join pragma_table_info(m.name) p "
            "where m.type='table' and p.type like 'VARCHAR%'"));
        // The lower bound keeps the loop from passing by having nothing to check, for example if
        // the join matched no rows.
        QVERIFY(textColumns.size() > 40);
        for (const QVariantList& c : textColumns) {
            // The regex searches the stored CREATE statement for "name type COLLATE NOCASE". The
            // type is escaped because it can hold parentheses; for VARCHAR(50), the pattern needs
            // \( and \).
            const QString sql =
                server.Scalar(QStringLiteral("select sql from sqlite_schema where name=?1"), {c[0]})
                    .toString();
            QVERIFY2(QRegularExpression(
                         QStringLiteral("\\b%1 %2 COLLATE NOCASE")
                             .arg(c[1].toString(), QRegularExpression::escape(c[2].toString())))
                         .match(sql)
                         .hasMatch(),
                     qPrintable(c[0].toString() + u'.' + c[1].toString()));
        }
        // These writes go through the client session, not the fixture's direct database access, so
        // the server's own handling of inserts is what gets tested.
        TDBAccessor dba;
        dba.SetConnection(conn.get());
        TQBParcel row;
        row.PutStringGoods(QStringLiteral("CardId"), QStringLiteral("schema-a1"));
        row.PutStringGoods(QStringLiteral("Name"), QStringLiteral("王伟"));
        QVERIFY2(dba.AppendRecord(QStringLiteral("Employee"), &row), qPrintable(dba.LastError()));
        TQBParcel chry;
        chry.PutStringGoods(QStringLiteral("CardId"), QStringLiteral("schema-a1"));
        chry.PutIntegerGoods(QStringLiteral("MeetingId"), 1);
        QVERIFY(dba.AppendRecord(QStringLiteral("chry"), &chry));
        TClientDataSet ds;
        // The table name is lower case and the card ID upper case, yet exactly one row comes back,
        // which relies on NOCASE.
        QVERIFY(dba.ReadDataset(
            QStringLiteral(
                "select Id,CreateTime,EmpNo,EmpName,Number from employee where CARDID='SCHEMA-A1'"),
            &ds));
        QCOMPARE(ds.RecordCount(), 1);
        // CreateTime is filled by a default within 10 s of now. EmpNo mirrors CardId, EmpName
        // mirrors Name, and Number equals the assigned Id.
        QVERIFY(qAbs(ds.FieldByName(QStringLiteral("CreateTime"))
                         ->AsDateTime()
                         .secsTo(QDateTime::currentDateTime())) < 10);
        QCOMPARE(ds.FieldByName(QStringLiteral("EmpNo"))->AsString(), QStringLiteral("schema-a1"));
        QCOMPARE(ds.FieldByName(QStringLiteral("EmpName"))->AsString(), QStringLiteral("王伟"));
        QCOMPARE(ds.FieldByName(QStringLiteral("Number"))->AsLargeInt(),
                 ds.FieldByName(QStringLiteral("Id"))->AsLargeInt());
        // A new CHRY row has IsQd set to false rather than null, and no QdTime yet.
        QVERIFY(dba.ReadDataset(
            QStringLiteral("select IsQd,QdTime,EmpNo from CHRY where cardid='schema-a1'"), &ds));
        QCOMPARE(ds.FieldByName(QStringLiteral("IsQd"))->IsNull(), false);
        QCOMPARE(ds.FieldByName(QStringLiteral("IsQd"))->AsBoolean(), false);
        QVERIFY(ds.FieldByName(QStringLiteral("QdTime"))->IsNull());
        // The mirrored columns are the database's: a row cannot set them.
        TQBParcel mirror;
        mirror.PutStringGoods(QStringLiteral("EmpNo"), QStringLiteral("other"));
        mirror.PutBooleanGoods(QStringLiteral("IsQd"), true);
        // The update finds the row by EmpNo and sets both fields. The result "schema-a1" followed
        // by "1" shows that IsQd took the new value while EmpNo kept the mirrored card ID, not
        // "other".
        QVERIFY(
            dba.UpdateRecord(QStringLiteral("CHRY"), QStringLiteral("EmpNo='schema-a1'"), &mirror));
        QCOMPARE(
            server.Scalar(QStringLiteral("select EmpNo||IsQd from CHRY where CardId='schema-a1'"))
                .toString(),
            QStringLiteral("schema-a11"));
        // The rows are removed so that later counts and seeds on the shared server do not see
        // them.
        QVERIFY(dba.ExecuteSql(QStringLiteral("delete from CHRY where CardId='schema-a1'")));
        QVERIFY(dba.ExecuteSql(QStringLiteral("delete from Employee where CardId='schema-a1'")));
    }

    // A database of the first schema version gets the later index on the next start.
    void olderSchemaIsBroughtUpToDate() {
        // A separate fixture gives this test its own database, so the shared server's schema stays
        // untouched.
        QbnodeFixture old;
        QVERIFY2(old.Start(), qPrintable(old.LastError()));
        // The server is stopped before the file is edited directly. The next Start then runs the
        // upgrade from version 1.
        QVERIFY(old.Stop());
        QVERIFY(old.Exec(QStringLiteral("drop index IX_CHRY_Meeting_Flags")));
        QVERIFY(old.Exec(QStringLiteral("pragma user_version = 1")));
        // This row in CHRY needs the matching Employee row below to survive the upgrade.
        QVERIFY(old.Exec(
            QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH) values ('kept',1,1)")));
        // It names an attendee: a later step removes the rows that name none.
        QVERIFY(old.Exec(QStringLiteral("insert into Employee(CardId,Name) values ('kept','留')")));
        QVERIFY2(old.Start(), qPrintable(old.LastError()));
        // After the restart, user_version reads 11, the dropped index exists once more, and the
        // row named 'kept' is still there.
        QCOMPARE(old.Scalar(QStringLiteral("pragma user_version")).toInt(), 11);
        QCOMPARE(
            old.Scalar(QStringLiteral(
                           "select count(*) from sqlite_schema where name='IX_CHRY_Meeting_Flags'"))
                .toInt(),
            1);
        QCOMPARE(old.Scalar(QStringLiteral("select CardId from CHRY")).toString(),
                 QStringLiteral("kept"));
    }

    // The statements of one card check-in find their rows through an index.
    void checkInStatementsUseIndexes_data() {
        // Each row is one statement that a card check-in sends, copied with its mixed-case column
        // names and spacing.
        QTest::addColumn<QString>("sql");
        QTest::newRow("membership")
            << QStringLiteral("select ID from CHRY where CardId='A1' and MeetingId=7");
        QTest::newRow("repeat") << QStringLiteral(
            "select ID from CHRY where CardId='A1' and MeetingId=7 and Isqd=1 and IsCH=1");
        QTest::newRow("update") << QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2016-05-20 10:00:00' where CardId='A1' and MeetingId=7 "
            "and ISCH=1");
        QTest::newRow("count") << QStringLiteral(
            "select count(*) as num from CHRY where MeetingId=7 and IsCH=1 ");
        QTest::newRow("count checked in") << QStringLiteral(
            "select count(*) as num from CHRY where MeetingId=7 and Isqd=1 and IsCH=1");
        QTest::newRow("list") << QStringLiteral(
            "SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd  FROM (CHRY INNER JOIN "
            "EMPLOYEE ON "
            "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=7 and isch=1   ) INNER JOIN DEPARTMENT "
            "ON "
            "Employee.DEPID=DEPARTMENT.ID order by QdTime desc");
        QTest::newRow("attendee number test")
            << QStringLiteral("select Id from Employee where CardId='A1'");
    }
    void checkInStatementsUseIndexes() {
        QFETCH(QString, sql);
        QStringList plan;
        // Each row of "explain query plan" ends with its detail text, such as "SEARCH CHRY USING
        // INDEX ...". The details are joined so the whole plan appears in the failure message.
        for (const QVariantList& r : server.Query(QStringLiteral("explain query plan ") + sql))
            plan << r.last().toString();
        const QString text = plan.join(u'\n');
        // At least one step must use an index, and no step may read the whole CHRY table; a full
        // read shows as "SCAN CHRY". Scans of other tables, as in the list join, are allowed.
        QVERIFY2(text.contains(QLatin1String("USING INDEX")) ||
                     text.contains(QLatin1String("USING COVERING INDEX")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("SCAN CHRY")), qPrintable(text));
    }

    // --seed-demo fills an empty register once: categories, attendees with photos and QR images,
    // meetings (one running now) and their CHRY rows.
    void seedDemo() {
        // A separate fixture with the seed switch on gives an empty register that gets filled on
        // first start.
        QbnodeFixture demo;
        demo.SetSeedDemo(true);
        QVERIFY2(demo.Start(), qPrintable(demo.LastError()));
        // Five categories and 200 attendees are seeded. Each attendee has Photo and WXImg data
        // starting with the JPEG start marker FFD8, a distinct CardId, and a DepId that points at
        // an existing Department row.
        QCOMPARE(demo.Scalar(QStringLiteral("select count(*) from Department")).toInt(), 5);
        QCOMPARE(demo.Scalar(QStringLiteral("select count(*) from Employee")).toInt(), 200);
        QCOMPARE(
            demo.Scalar(QStringLiteral("select count(*) from Employee where "
                                       "substr(Photo,1,2)=x'FFD8' and substr(WXImg,1,2)=x'FFD8'"))
                .toInt(),
            200);
        QCOMPARE(demo.Scalar(QStringLiteral("select count(distinct CardId) from Employee")).toInt(),
                 200);
        QCOMPARE(demo.Scalar(QStringLiteral("select count(*) from Employee e left join Department "
                                            "d on e.DepId=d.ID where d.ID is null"))
                     .toInt(),
                 0);
        // At least two meetings exist. The query below, with getdate() in the client dialect, must
        // find exactly one meeting running now.
        QVERIFY(demo.Scalar(QStringLiteral("select count(*) from Meeting")).toInt() >= 2);
        auto c = demo.NewConnection();
        TDBAccessor dba;
        dba.SetConnection(c.get());
        TClientDataSet ds;
        QVERIFY(dba.ReadDataset(
            QStringLiteral(
                "select ID from Meeting where BeginTime<=getdate() and getdate()<EndTime"),
            &ds));
        QCOMPARE(ds.RecordCount(), 1);
        const int running = ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        QVERIFY(dba.ReadDataset(QLatin1String(kNotEnded), &ds));
        QVERIFY(ds.RecordCount() >= 1);
        QVERIFY(dba.ReadDataset(
            QStringLiteral("select count(*) as num from CHRY where MeetingId=%1 and IsCH=1 ")
                .arg(running),
            &ds));
        // Field "Num" is read although the alias is "num", so the dataset's field lookup must
        // ignore case.
        const int members = ds.FieldByName(QStringLiteral("Num"))->AsInteger();
        QVERIFY(dba.ReadDataset(
            QStringLiteral(
                "select count(*) as num from CHRY where MeetingId=%1 and Isqd=1 and IsCH=1")
                .arg(running),
            &ds));
        const int checkedIn = ds.FieldByName(QStringLiteral("Num"))->AsInteger();
        // The running meeting must have members, some checked in and some not: 0 < checkedIn <
        // members.
        QVERIFY(members > 0 && checkedIn > 0 && checkedIn < members);
        // Every CHRY row's CardId names an attendee.
        QCOMPARE(demo.Scalar(QStringLiteral("select count(*) from CHRY c left join Employee e on "
                                            "c.CardId=e.CardId where e.Id is null"))
                     .toInt(),
                 0);
        // Checked-in rows carry a time with no fractional seconds, which like '%.%' would catch.
        // Rows not checked in carry no time at all.
        QCOMPARE(demo.Scalar(QStringLiteral("select count(*) from CHRY where IsQd=1 and (QdTime is "
                                            "null or QdTime like '%.%')"))
                     .toInt(),
                 0);
        QCOMPARE(demo.Scalar(QStringLiteral(
                                 "select count(*) from CHRY where IsQd=0 and QdTime is not null"))
                     .toInt(),
                 0);

        // The QR image reads back as the attendee number.
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        // Decoding is skipped with a warning when zbarimg is missing, so the test still passes on
        // machines without it.
        if (!zbar.isEmpty()) {
            QTemporaryDir tmp;
            // offset 17 picks the eighteenth attendee by Id; any seeded row would do.
            const QVariantList one =
                demo.Query(QStringLiteral(
                               "select CardId,WXImg from Employee order by Id limit 1 offset 17"))
                    .first();
            const QString png = tmp.filePath(QStringLiteral("qr.jpg"));
            QVERIFY(writeFile(png, one[1].toByteArray()));
            QProcess p;
            // --raw -q makes zbarimg print only the decoded text, which must equal the attendee's
            // CardId.
            p.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), one[0].toString());
        } else {
            qWarning("zbarimg is not installed: the QR image was not decoded");
        }

        // A second start with the same switch leaves the filled register alone.
        QVERIFY(demo.Restart());
        QCOMPARE(demo.Scalar(QStringLiteral("select count(*) from Employee")).toInt(), 200);
        // The restarted server's log must say it did not seed again.
        QVERIFY(demo.ServerLog().contains(QLatin1String("not seeded")));
    }

    // The list comes back in the order the setting gives. The dataset starts on the first record,
    // and Next moves to the second.
    void moduleListByName() {
        TRemotePublish publish;
        publish.UserConn = conn.get();
        publish.TargetNodeId = conn->UserNodeId;
        TClientDataSet ds;
        QVERIFY2(publish.FetchModuleList(QStringLiteral("RollCall"), &ds),
                 qPrintable(publish.LastError()));
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(ds.FieldByName(QStringLiteral("ModuleFileName"))->AsString(),
                 QStringLiteral("main.dll"));
        QCOMPARE(ds.FieldByName(QStringLiteral("ModuleType"))->AsInteger(), 5);
        QCOMPARE(ds.FieldByName(QStringLiteral("ModuleVersion"))->AsString(),
                 QStringLiteral("1.0.0.3"));
        ds.Next();
        QCOMPARE(ds.FieldByName(QStringLiteral("ModuleFileName"))->AsString(),
                 QStringLiteral("sub\\x.dll"));
        QCOMPARE(ds.FieldByName(QStringLiteral("ModuleVersion"))->AsString(),
                 QStringLiteral("0.0.0.0"));
        // An unknown list, or another node, fails and leaves the dataset as it was.
        QVERIFY(!publish.FetchModuleList(QStringLiteral("nosuchlist"), &ds));
        // After a failed fetch, the dataset still holds the two earlier records.
        QCOMPARE(ds.RecordCount(), 2);
        // Only the node the session is on serves the list; any other target node ID fails.
        publish.TargetNodeId = QStringLiteral("elsewhere");
        QVERIFY(!publish.FetchModuleList(QStringLiteral("rollcall"), &ds));
    }

    // The blocks column is the file size divided by BlockSize, rounded up. 100000 / 1024 = 97.7
    // gives 98 blocks, 100000 / 8192 = 12.2 gives 13, and a 1 MiB block gives 1. The one-byte file
    // takes 1 block and the empty file takes 0.
    void downloadBlockWise_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("blocks");
        QTest::newRow("1 KiB blocks") << QStringLiteral("Swipe.dll") << 1024 << moduleBytes << 98;
        QTest::newRow("8 KiB blocks") << QStringLiteral("Swipe.dll") << 8192 << moduleBytes << 13;
        // "swipe.DLL" checks that the remote name matches without regard to case.
        QTest::newRow("one large block")
            << QStringLiteral("swipe.DLL") << (1 << 20) << moduleBytes << 1;
        QTest::newRow("folder part")
            << QStringLiteral("sub\\x.dll") << 8192 << QByteArray("x") << 1;
        QTest::newRow("empty file") << QStringLiteral("empty.dll") << 8192 << QByteArray() << 0;
        // The description file is read from disk, so the expected bytes are exactly what
        // initTestCase wrote; its path is relative and begins with upgradefiles.
        QTest::newRow("update description")
            << QStringLiteral("upgradefiles\\rollcall.uvf") << 8192
            << readFile(server.UpgradeFolder() + QStringLiteral("/rollcall.uvf")) << 1;
    }
    // Progress arrives on the caller's thread, which keeps serving its events meanwhile.
    void downloadBlockWise() {
        QFETCH(QString, remote);
        QFETCH(int, blockSize);
        QFETCH(QByteArray, expected);
        QFETCH(int, blocks);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("out.dll"));
        // The old contents must be replaced, never appended to or kept.
        QVERIFY(writeFile(local, QByteArray("old contents")));
        TFileTransfer t;
        t.UserConnection = conn.get();
        t.TargetNodeId = conn->UserNodeId;
        t.BlockSize = blockSize;
        QList<QPair<int, int>> progress;
        // Each report records (max, done) in order; max is the total block count.
        connect(&t, &TFileTransfer::OnFileTransferProgress, this,
                [&](TFileTransfer*, int max, int done) { progress << qMakePair(max, done); });
        int ticks = 0;
        // A zero-interval timer counts turns of this thread's event loop. If DownloadFile blocked
        // without serving events, ticks would stay 0.
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(0);
        QVERIFY2(t.DownloadFile(remote, local), qPrintable(t.LastError()));
        timer.stop();
        QCOMPARE(readFile(local), expected);
        // No .part file may be left beside the finished download.
        QVERIFY(!QFileInfo::exists(local + QStringLiteral(".part")));
        // There are blocks + 1 reports, from (blocks, 0) up to (blocks, blocks). The 1 KiB row
        // gives 99 reports, and the empty file gives just (0, 0).
        QCOMPARE(progress.size(), blocks + 1);
        for (int i = 0; i < progress.size(); ++i) QCOMPARE(progress[i], qMakePair(blocks, i));
        // Nearly a hundred round trips leave the caller's loop idle in between: its timer runs.
        if (blocks > 50)
            QVERIFY(ticks > 0);
    }

    void downloadRefusals_data() {
        QTest::addColumn<QString>("remote");
        // The refused paths are: a missing file, climbs above the module folder (also from inside
        // a subfolder), absolute and drive paths, a folder, and the settings file reached through
        // upgradefiles.
        QTest::newRow("missing") << QStringLiteral("nosuch.dll");
        QTest::newRow("climbs out") << QStringLiteral("..\\secret.txt");
        QTest::newRow("climbs out inside") << QStringLiteral("sub\\..\\..\\secret.txt");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        QTest::newRow("drive") << QStringLiteral("c:\\windows\\win.ini");
        QTest::newRow("folder") << QStringLiteral("sub");
        QTest::newRow("settings") << QStringLiteral("upgradefiles\\..\\..\\qbnode.json");
    }
    void downloadRefusals() {
        QFETCH(QString, remote);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("out"));
        // The local file is filled beforehand, so each refusal can be seen to leave it unchanged.
        QVERIFY(writeFile(local, QByteArray("keep me")));
        TFileTransfer t;
        t.UserConnection = conn.get();
        t.TargetNodeId = conn->UserNodeId;
        QVERIFY(!t.DownloadFile(remote, local));
        // A refusal must fail with an error text, not just a false result.
        QVERIFY(!t.LastError().isEmpty());
        QCOMPARE(readFile(local), QByteArray("keep me"));
    }

    // A resumed download takes its first blocks from the partial file; when those do not match,
    // the client's SHA-256 check refuses the whole file and the old one stays.
    void resumedDownloadIsCheckedWhole() {
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("Swipe.dll"));
        QVERIFY(writeFile(local, QByteArray("old")));
        TFileTransfer t;
        t.UserConnection = conn.get();
        t.TargetNodeId = conn->UserNodeId;
        t.BlockSize = 8192;
        // The partial file holds the first 5 blocks, 5 * 8192 = 40960 bytes, all matching the
        // server's file. The third argument tells DownloadFile to reuse those 5 blocks.
        QByteArray part = moduleBytes.left(5 * 8192);
        QVERIFY(writeFile(local + QStringLiteral(".part"), part));
        QVERIFY2(t.DownloadFile(QStringLiteral("Swipe.dll"), local, 5), qPrintable(t.LastError()));
        QCOMPARE(readFile(local), moduleBytes);

        QVERIFY(writeFile(local, QByteArray("old")));
        // Flipping the lowest bit of byte 100 changes block 0 in the partial file. Because the
        // client reuses that block, the assembled file differs from the server's, and the checksum
        // refuses it.
        part[100] = char(part[100] ^ 0x01);
        QVERIFY(writeFile(local + QStringLiteral(".part"), part));
        QVERIFY(!t.DownloadFile(QStringLiteral("Swipe.dll"), local, 5));
        QVERIFY(t.LastError().contains(QLatin1String("checksum")));
        // After the refusal, the old file is kept and the partial file is removed.
        QCOMPARE(readFile(local), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(local + QStringLiteral(".part")));
    }

    void downloadWithoutConnectionFails() {
        TFileTransfer t;
        QTemporaryDir dir;
        // The first attempt has no connection set at all. The second uses a session created
        // without connecting. Neither may create the local file.
        QVERIFY(!t.DownloadFile(QStringLiteral("Swipe.dll"), dir.filePath(QStringLiteral("x"))));
        auto offline = server.NewConnection(false);
        t.UserConnection = offline.get();
        QVERIFY(!t.DownloadFile(QStringLiteral("Swipe.dll"), dir.filePath(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    }

    void updateDescriptionReportsEachEntry() {
        TQBUpgrade up;
        up.UserConn = conn.get();
        up.TargetNodeId = conn->UserNodeId;
        up.ConfigFile = QStringLiteral("upgradefiles\\rollcall.uvf");
        QStringList seen;
        connect(&up, &TQBUpgrade::OnCheckModule, this,
                [&](TQBUpgrade*, const QString& type, const QString& name, const QString& version) {
                    seen << type + u'|' + name + u'|' + version;
                });
        // Entries are reported in file order, with FileType as text. The string "1" and the number
        // 2 both come out as plain digits.
        QVERIFY2(up.StartUpgrade(), qPrintable(up.LastError()));
        QCOMPARE(seen, (QStringList{QStringLiteral("1|rollcall|1.0.0.9"),
                                    QStringLiteral("2|modules\\Swipe.dll|2.0.0.0")}));
        // Missing or not a description: False and no entry.
        seen.clear();
        // The first case is a description that does not exist. Swipe.dll exists but is not a
        // description, so it fails the same way, and neither case reports an entry.
        up.ConfigFile = QStringLiteral("upgradefiles\\other.uvf");
        QVERIFY(!up.StartUpgrade());
        up.ConfigFile = QStringLiteral("Swipe.dll");
        QVERIFY(!up.StartUpgrade());
        QVERIFY(seen.isEmpty());
    }

    // The restart script waits for nothing here (no process to end), replaces the program file
    // with the download and starts it; BeforeRestart comes first.
    void replaceSelfRunsTheRestartScript() {
        QTemporaryDir dir;
        // TMPDIR is pointed at the test folder, and the test later checks that the restart script
        // sits under it. A null value means the variable was unset before, which is how it is
        // restored.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toUtf8());
        const QString program = dir.filePath(QStringLiteral("app/rollcall"));
        const QString download = dir.filePath(QStringLiteral("rollcall.new"));
        QVERIFY(writeFile(program, QByteArray("old program")));
        // The new program is a shell script that writes "started" beside itself. After the
        // replacement, that file is app/started.
        const QByteArray next = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n";
        QVERIFY(writeFile(download, next));
        TQBUpgrade up;
        up.ProgramFile = program;
        // With TerminateApplication false, ReplaceSelf leaves this test process running.
        up.TerminateApplication = false;
        bool scriptThereBefore = false;
        // This handler runs when BeforeRestart fires and records whether the script already exists
        // at that moment.
        connect(&up, &TQBUpgrade::BeforeRestart, this,
                [&] { scriptThereBefore = QFileInfo::exists(up.RestartScript()); });
        QSignalSpy before(&up, &TQBUpgrade::BeforeRestart);
        QVERIFY2(up.ReplaceSelf(download), qPrintable(up.LastError()));
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        QCOMPARE(before.count(), 1);
        QVERIFY(scriptThereBefore);
        QVERIFY(up.RestartScript().startsWith(dir.path()));
        // The script runs apart from this process, so the test polls for up to 20 s for its marker
        // file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("app/started"))),
                                 20000);
        // The program file now holds the downloaded bytes, the download itself is gone, and a
        // download that does not exist is refused.
        QCOMPARE(readFile(program), next);
        QVERIFY(!QFileInfo::exists(download));
        QVERIFY(!up.ReplaceSelf(dir.filePath(QStringLiteral("nothing"))));
    }

    // "SendSysSms" keeps each request with its goods and the time; the gateway password is not
    // kept at all.
    void sendSysSmsGoesToTheOutbox() {
        // The outbox is emptied first, so exactly one row is expected afterwards.
        QVERIFY(server.Exec(QStringLiteral("delete from SmsOutbox")));
        TDllPlugin plugin;
        plugin.UserConnection = conn.get();
        plugin.TargetNodeId = conn->UserNodeId;
        plugin.TargetDatabaseId = QStringLiteral("kelt");
        // The values follow the order of kSmsGoods. The password contains both quote kinds, and
        // SmsSendTime is a null string.
        const QStringList values = {
            QStringLiteral("kelt"),         QStringLiteral("acct"),
            QStringLiteral("p'w\"d"),       QStringLiteral("13800000001,13800000002"),
            QStringLiteral("明天九点开会"), QString(),
            QStringLiteral("群发"),         QStringLiteral("群发"),
            QStringLiteral("S01")};
        TQBParcel in, out;
        for (int i = 0; i < kSmsGoods.size(); ++i) in.PutAnsiStringGoods(kSmsGoods[i], values[i]);
        QVERIFY2(plugin.BinaryRPC(QStringLiteral("SendSysSms"), QString(), &in, &out),
                 qPrintable(plugin.LastError()));
        QVERIFY(out.GetBooleanGoods(QStringLiteral("ProcessResult")));
        // The selected columns follow kSmsGoods, with CreateTime appended at index 9.
        const QList<QVariantList> rows =
            server.Query(QStringLiteral("select "
                                        "databaseid,SmsAccount,SmsPassword,SmsTel,SmsNr,"
                                        "SmsSendTime,CardId,Name,shpNo,CreateTime from SmsOutbox"));
        QCOMPARE(rows.size(), 1);
        // Every goods value is stored unchanged except the password at index 2, whose column must
        // be null.
        for (int i = 0; i < kSmsGoods.size(); ++i) {
            if (kSmsGoods[i] == QLatin1String("SmsPassword"))
                continue;
            QCOMPARE(rows[0][i].toString(), values[i]);
        }
        QVERIFY(rows[0][2].isNull());
        // Only the first 19 characters are parsed, so any fraction or zone suffix is ignored. The
        // time must be within 10 s of now.
        const QDateTime at = QDateTime::fromString(rows[0][9].toString().left(19),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 10);
    }

    void sendSysSmsRefusals_data() {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("dropGoods");
        QTest::addColumn<bool>("connected");
        // Each row changes one thing: one goods missing, an unknown plug-in name, or a session
        // that never connected.
        QTest::newRow("a goods missing")
            << QStringLiteral("SendSysSms") << QStringLiteral("SmsTel") << true;
        QTest::newRow("unknown plug-in") << QStringLiteral("SendMail") << QString() << true;
        QTest::newRow("not connected") << QStringLiteral("SendSysSms") << QString() << false;
    }
    void sendSysSmsRefusals() {
        QFETCH(QString, plugin);
        QFETCH(QString, dropGoods);
        QFETCH(bool, connected);
        QVERIFY(server.Exec(QStringLiteral("delete from SmsOutbox")));
        // With false, NewConnection returns a session that is not connected.
        auto c = server.NewConnection(connected);
        TDllPlugin p;
        p.UserConnection = c.get();
        p.TargetNodeId = QStringLiteral("china");
        TQBParcel in, out;
        // Every goods gets the value "v" except dropGoods. An empty dropGoods matches no name, so
        // nothing is dropped.
        for (const QString& g : kSmsGoods)
            if (g != dropGoods)
                in.PutAnsiStringGoods(g, QStringLiteral("v"));
        QVERIFY(!p.BinaryRPC(plugin, QString(), &in, &out));
        QVERIFY(!p.LastError().isEmpty());
        // Each refusal fails with an error and writes nothing to the outbox.
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from SmsOutbox")).toInt(), 0);
    }

    // A transaction belongs to the session that began it: others do not see its rows until the
    // commit, and a session that is lost mid-way leaves nothing behind.
    void transactionsArePerSession() {
        // Department is emptied first, so the counts start at 0.
        QVERIFY(server.Exec(QStringLiteral("delete from Department")));
        auto other = server.NewConnection();
        TDBAccessor a, b;
        a.SetConnection(conn.get());
        b.SetConnection(other.get());
        // The lambda returns -1 when the read fails, which keeps a failure apart from an empty
        // table.
        auto count = [&](TDBAccessor& x) {
            TClientDataSet ds;
            return x.ReadDataset(QStringLiteral("select count(*) as num from Department"), &ds)
                       ? ds.FieldByName(QStringLiteral("num"))->AsInteger()
                       : -1;
        };
        TQBParcel row;
        row.PutStringGoods(QStringLiteral("DepName"), QStringLiteral("嘉宾"));
        QVERIFY(a.BeginTrans());
        QVERIFY(!a.BeginTrans());  // no nesting
        QVERIFY(a.AppendRecord(QStringLiteral("Department"), &row));
        // Session a sees its own uncommitted row, and b sees none. b cannot commit a transaction
        // it never began.
        QCOMPARE(count(a), 1);
        QCOMPARE(count(b), 0);
        QVERIFY(!b.CommitTrans());  // b has none to commit
        QVERIFY(a.CommitTrans());
        QCOMPARE(count(b), 1);
        // The delete is rolled back, so b still counts the one committed row.
        QVERIFY(a.BeginTrans());
        QVERIFY(a.ExecuteSql(QStringLiteral("delete from Department")));
        QVERIFY(a.RollbackTrans());
        QCOMPARE(count(b), 1);

        // A third session begins a transaction, appends, and disconnects without committing.
        auto lost = server.NewConnection();
        TDBAccessor l;
        l.SetConnection(lost.get());
        QVERIFY(l.BeginTrans());
        QVERIFY(l.AppendRecord(QStringLiteral("Department"), &row));
        lost->Disconnect();
        // Its write lock goes with it: another session can write at once.
        QVERIFY2(b.AppendRecord(QStringLiteral("Department"), &row), qPrintable(b.LastError()));
        // The result is 2: the row a committed plus the row b just added. The lost session's row
        // is gone.
        QCOMPARE(count(b), 2);
    }

    void heartbeatKeepsAnIdleConnection() {
        // The session is created unconnected, so the heartbeat period can be set before Connect.
        auto c = server.NewConnection(false);
        c->HeartbeatPeriodMs = 200;
        QVERIFY(c->Connect());
        QSignalSpy lost(c.get(), &TUserConnection::OnDisconnect);
        // 1.5 s of idle time covers about seven 200 ms heartbeat periods. The connection must stay
        // up with no disconnect reported.
        QTest::qWait(1500);
        QVERIFY(c->Connected());
        QCOMPARE(lost.count(), 0);
        // The program's own disconnect is reported too, once.
        c->Disconnect();
        // The disconnect signal is awaited, and 200 ms more must bring no second report.
        QTRY_COMPARE(lost.count(), 1);
        QTest::qWait(200);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!c->Connected());
    }
};

// The test runs without a GUI, but it still needs an event loop, because QTimer, QSignalSpy, qWait
// and the QTRY macros all depend on events. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestQbnodeNode)
#include "test_qbnode_node.moc"
