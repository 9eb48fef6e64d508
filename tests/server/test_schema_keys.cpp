// Keys are never handed out twice: a new row never takes the key of a deleted one (a new meeting
// would take over the deleted meeting's CHRY rows, a new category its attendees), in a fresh
// database and in one of an older schema, which the server brings up to date on start keeping
// every row, key, custom column and index. Attendee numbers stored with blanks around them are
// trimmed on start where no clash follows, so the door checks them in, and meeting rows that
// deleted attendees left behind are removed.
#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include "CheckinText.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TUserConnection.h"

namespace {

const int kLastStep = 11;

const QStringList kTables = {"Employee",    "Department", "Meeting",   "CHRY",
                             "ExtraColumn", "SysLog",     "Arguments", "SmsOutbox"};

// The tables as the older schema made them: keys without AUTOINCREMENT. Employee has a custom
// column, as one added through the custom fields.
const QStringList kOlderTables = {
    "CREATE TABLE Employee (Id INTEGER PRIMARY KEY, CardId VARCHAR(50) COLLATE NOCASE, DepId "
    "INTEGER, "
    "Name VARCHAR(50) COLLATE NOCASE, Mobile VARCHAR(20) COLLATE NOCASE, WeiXinId VARCHAR(50) "
    "COLLATE NOCASE, "
    "Job VARCHAR(50) COLLATE NOCASE, Company VARCHAR(100) COLLATE NOCASE, Mailbox VARCHAR(100) "
    "COLLATE NOCASE, "
    "Remark VARCHAR(500) COLLATE NOCASE, Photo BLOB, WXImg BLOB, CreateTime DATETIME DEFAULT "
    "(strftime('%Y-%m-%d %H:%M:%f','now','localtime')), "
    "EmpNo VARCHAR(50) COLLATE NOCASE GENERATED ALWAYS AS (CardId) VIRTUAL, "
    "EmpName VARCHAR(50) COLLATE NOCASE GENERATED ALWAYS AS (Name) VIRTUAL, "
    "Number INTEGER GENERATED ALWAYS AS (Id) VIRTUAL)",
    "ALTER TABLE Employee ADD ShopName Varchar(50)",
    "CREATE INDEX IX_Employee_CardId ON Employee(CardId)",
    "CREATE INDEX IX_Employee_DepId ON Employee(DepId)",
    "CREATE TABLE Department (ID INTEGER PRIMARY KEY, DepName VARCHAR(40) COLLATE NOCASE, "
    "Password VARCHAR(40) COLLATE NOCASE, DepId VARCHAR(12) COLLATE NOCASE, PY VARCHAR(20) COLLATE "
    "NOCASE)",
    "CREATE TABLE Meeting (ID INTEGER PRIMARY KEY, Title VARCHAR(50) COLLATE NOCASE, BeginTime "
    "DATETIME, "
    "EndTime DATETIME, Remark VARCHAR(200) COLLATE NOCASE, IsClose BIT)",
    "CREATE TABLE CHRY (ID INTEGER PRIMARY KEY, CardId VARCHAR(50) COLLATE NOCASE, MeetingId "
    "INTEGER, ISCH BIT, "
    "IsQd BIT DEFAULT 0, QdTime DATETIME, QdPhoto BLOB, "
    "EmpNo VARCHAR(50) COLLATE NOCASE GENERATED ALWAYS AS (CardId) VIRTUAL)",
    "CREATE INDEX IX_CHRY_Meeting_Card ON CHRY(MeetingId, CardId)",
    "CREATE INDEX IX_CHRY_CardId ON CHRY(CardId)",
    "CREATE INDEX IX_CHRY_Meeting_Flags ON CHRY(MeetingId, ISCH, IsQd)",
};

QList<QVariantList> rowsOf(const QbnodeFixture& server, const QString& table) {
    return server.Query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
}

QStringList indexesOf(const QbnodeFixture& server) {
    QStringList names;
    for (const QVariantList& r : server.Query("SELECT name FROM sqlite_schema WHERE type = 'index' "
                                              "AND sql IS NOT NULL ORDER BY name"))
        names << r[0].toString();
    return names;
}

// Adds a row to the table, deletes the newest, adds another: the keys of the two.
QPair<qint64, qint64> keysAroundADelete(const QbnodeFixture& server, const QString& table) {
    server.Exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
    const qint64 deleted =
        server.Scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(table)).toLongLong();
    server.Exec(QStringLiteral("DELETE FROM %1 WHERE rowid = %2").arg(table).arg(deleted));
    server.Exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
    return {deleted,
            server.Scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(table)).toLongLong()};
}

// A stopped register brought back to an earlier schema version, with a category (1) and two
// meetings (1, 2) that end in the future, for an upgrade step to find on the next start.
bool registerOfVersion(QbnodeFixture& server, int version) {
    const QString future = QDateTime::currentDateTime().addDays(2).toString("yyyy-MM-dd hh:mm:ss");
    return server.Start() && server.Stop() &&
           server.Exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) &&
           server.Exec("INSERT INTO Department (ID, DepName) VALUES (1, '教师')") &&
           server.Exec(
               "INSERT INTO Meeting (ID, Title, BeginTime, EndTime) VALUES "
               "(1, '年会', ?1, ?1), (2, '培训', ?1, ?1)",
               {future});
}

}  // namespace

class TestSchemaKeys : public QObject {
    Q_OBJECT
private slots:
    void freshDatabase() {
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        QCOMPARE(server.Scalar("PRAGMA user_version").toInt(), kLastStep);
        for (const QString& table : kTables) {
            const auto [deleted, next] = keysAroundADelete(server, table);
            QVERIFY2(
                next > deleted,
                qPrintable(QStringLiteral("%1: %2 after %3").arg(table).arg(next).arg(deleted)));
        }
    }

    // The meeting of the fault: its CHRY rows stay with the deleted meeting, not the next one.
    void deletedMeetingKeepsItsAttendees() {
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        QVERIFY(server.Exec("INSERT INTO Meeting (Title) VALUES ('旧会议')"));
        const qint64 old = server.Scalar("SELECT max(ID) FROM Meeting").toLongLong();
        QVERIFY(server.Exec(
            "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES ('A1', ?, 1, 1)", {old}));
        QVERIFY(server.Exec("DELETE FROM Meeting WHERE ID = ?", {old}));
        QVERIFY(server.Exec("INSERT INTO Meeting (Title) VALUES ('新会议')"));
        const qint64 fresh = server.Scalar("SELECT max(ID) FROM Meeting").toLongLong();
        QVERIFY(fresh != old);
        QCOMPARE(server.Scalar("SELECT count(*) FROM CHRY WHERE MeetingId = ?", {fresh}).toInt(),
                 0);
    }

    void olderDatabaseUpgraded() {
        QbnodeFixture server;
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        QVERIFY(server.Stop());
        for (const char* table : {"Employee", "Department", "Meeting", "CHRY"})
            QVERIFY(server.Exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
        for (const QString& sql : kOlderTables) QVERIFY2(server.Exec(sql), qPrintable(sql));
        QVERIFY(server.Exec("DELETE FROM sqlite_sequence"));
        QVERIFY(server.Exec("PRAGMA user_version = 2"));
        // Keys with gaps, rows that point to them, a custom column and a picture.
        QVERIFY(
            server.Exec("INSERT INTO Department (ID, DepName) VALUES (1, '贵宾'), (4, '记者')"));
        QVERIFY(server.Exec(
            "INSERT INTO Employee (Id, CardId, DepId, Name, Photo, ShopName) VALUES "
            "(1, 'A1', 1, '张三', x'FFD8FF', '一号店'), (7, 'B2', 4, '李四', NULL, NULL)"));
        QVERIFY(
            server.Exec("INSERT INTO Meeting (ID, Title, BeginTime) VALUES "
                        "(2, '年会', '2026-01-05 09:00:00'), (5, '培训', NULL)"));
        QVERIFY(
            server.Exec("INSERT INTO CHRY (ID, CardId, MeetingId, ISCH, IsQd, QdTime) VALUES "
                        "(3, 'A1', 2, 1, 1, '2026-01-05 09:01:00'), (8, 'B2', 5, 1, 0, NULL)"));
        QMap<QString, QList<QVariantList>> before;
        for (const QString& table : kTables) before[table] = rowsOf(server, table);
        // Every index comes back; a later step replaces the card index with the door's, and
        // another adds the index of the meeting's attending rows.
        QStringList indexes = indexesOf(server);
        indexes.replaceInStrings(QRegularExpression(QStringLiteral("^IX_CHRY_Meeting_Card$")),
                                 QStringLiteral("IX_CHRY_Meeting_Card_State"));
        indexes << QStringLiteral("IX_CHRY_Meeting_Attending");
        indexes.sort();

        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("PRAGMA user_version").toInt(), kLastStep);
        for (const QString& table : kTables) {
            QCOMPARE(rowsOf(server, table), before[table]);
            QVERIFY2(server.Scalar("SELECT sql FROM sqlite_schema WHERE name = ?", {table})
                         .toString()
                         .contains("AUTOINCREMENT"),
                     qPrintable(table));
        }
        QCOMPARE(indexesOf(server), indexes);
        QCOMPARE(
            server
                .Scalar(
                    "SELECT count(*) FROM sqlite_schema WHERE name LIKE '%before_autoincrement%'")
                .toInt(),
            0);
        QCOMPARE(server.Scalar("SELECT ShopName FROM Employee WHERE Id = 1").toString(),
                 QStringLiteral("一号店"));
        QCOMPARE(server.Scalar("SELECT Number FROM Employee WHERE CardId = 'B2'").toInt(), 7);
        QCOMPARE(server.Scalar("SELECT EmpNo FROM CHRY WHERE ID = 8").toString(),
                 QStringLiteral("B2"));

        const auto [deleted, next] = keysAroundADelete(server, QStringLiteral("Meeting"));
        QCOMPARE(deleted, 6);
        QCOMPARE(next, 7);
        // A second start leaves the upgraded database alone.
        QVERIFY(server.Restart());
        QCOMPARE(rowsOf(server, QStringLiteral("CHRY")), before[QStringLiteral("CHRY")]);
        QCOMPARE(server.Scalar("PRAGMA user_version").toInt(), kLastStep);
    }

    // A register of the previous version with numbers typed with blanks, in Employee and CHRY,
    // comes up trimmed where no clash follows, and the door checks those attendees in by the
    // number without its blanks; each clash is left as it was and named in the log.
    void numbersTrimmedOnStart() {
        const struct {
            const char* what;
            const char* table;
            int key;
            QString stored, after;
        } rows[] = {
            {"blanks at both ends", "Employee", 1, " S1 ", "S1"},
            {"its CHRY row", "CHRY", 10, " S1 ", "S1"},
            {"its CHRY row of another meeting, in another case", "CHRY", 11, " s1", "s1"},
            {"a tab behind", "Employee", 2, "T1\t", "T1"},
            {"a tab behind, its CHRY row", "CHRY", 12, "T1\t", "T1"},
            {"blanks only", "Employee", 3, "  ", "  "},
            {"already trimmed", "Employee", 4, "A1", "A1"},
            {"clashes with another attendee", "Employee", 5, " a1", " a1"},
            {"clashes with another attendee, its CHRY row", "CHRY", 13, " a1", " a1"},
            {"two that trim alike", "Employee", 6, "B1 ", "B1 "},
            {"two that trim alike, the other", "Employee", 7, "\tB1", "\tB1"},
            // Trimmed by a later step, once the row it clashed with, which names no attendee, is
            // gone.
            {"its CHRY row clashes in its meeting", "Employee", 8, " C1", "C1"},
            {"the CHRY row of that clash", "CHRY", 14, " C1", "C1"},
            {"the other CHRY row of that clash, naming no attendee", "CHRY", 15, "C1", ""},
            {"a CHRY row that names no attendee", "CHRY", 16, " Z9", ""},
        };
        QbnodeFixture server;
        QVERIFY(registerOfVersion(server, 7));
        for (const auto& r : rows) {
            const bool chry = QLatin1String(r.table) == QLatin1String("CHRY");
            const QString sql =
                chry ? "INSERT INTO CHRY (ID, CardId, MeetingId, ISCH, IsQd) VALUES (?, ?, ?, 1, 0)"
                     : "INSERT INTO Employee (Id, CardId, DepId, Name) VALUES (?, ?, 1, ?)";
            QVERIFY2(server.Exec(
                         sql, {r.key, r.stored,
                               chry ? (r.key == 11 ? 2 : 1) : QVariant(QString::fromUtf8(r.what))}),
                     r.what);
        }
        const QString counts =
            "SELECT Attending || '/' || CheckedIn FROM MeetingCounts "
            "WHERE MeetingId = 1";
        QCOMPARE(server.Scalar(counts).toString(), QStringLiteral("6/0"));

        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("PRAGMA user_version").toInt(), kLastStep);
        const auto numberOf = [&](const char* table, int key) {
            return server
                .Scalar(QStringLiteral("SELECT CardId FROM %1 WHERE rowid = ?")
                            .arg(QLatin1String(table)),
                        {key})
                .toString();
        };
        const auto afterStart = [&] {
            QStringList wrong;
            for (const auto& r : rows)
                if (numberOf(r.table, r.key) != r.after)
                    wrong << QStringLiteral("%1: \"%2\"")
                                 .arg(QString::fromUtf8(r.what), numberOf(r.table, r.key));
            return wrong;
        };
        QCOMPARE(afterStart(), QStringList());
        QCOMPARE(server.Scalar(counts).toString(), QStringLiteral("4/0"));
        // One line per attendee left as it was, naming the row it would clash with.
        const QString log = server.ServerLog();
        for (const char* line :
             {R"(attendee number " a1" (Employee row Id 5) and its CHRY rows keep their blanks: )"
              R"(trimmed, it would clash with Employee row Id 4 ("A1"))",
              R"(attendee number "B1 " (Employee row Id 6) and its CHRY rows keep their blanks: )"
              R"(trimmed, it would clash with Employee row Id 7 ("\x09B1"))",
              R"(attendee number "\x09B1" (Employee row Id 7) and its CHRY rows keep their )"
              R"(blanks: trimmed, it would clash with Employee row Id 6 ("B1 "))",
              R"(attendee number " C1" (Employee row Id 8) and its CHRY rows keep their blanks: )"
              R"(trimmed, it would clash with CHRY row ID 14 (" C1") beside CHRY row ID 15 ("C1"))",
              "trimmed the blanks around 2 attendee numbers and 3 CHRY rows",
              "removed 2 CHRY rows whose number names no attendee (0 of them checked in, in 1 "
              "meetings)",
              "trimmed the blanks around 1 attendee numbers and 1 CHRY rows"})
            QVERIFY2(log.contains(QString::fromUtf8(line)), qPrintable(log));

        // The door: each number read without its blanks is on the meeting's list and checks in.
        auto client = server.NewConnection();
        QVERIFY(client && client->Connected());
        TDBAccessor dba;
        dba.SetConnection(client.get());
        for (const char* number : {"S1", "T1"}) {
            TClientDataSet member;
            QVERIFY(dba.ReadDataset(Checkin::MembershipSql(QLatin1String(number), 1), &member));
            QCOMPARE(member.RecordCount(), 1);
            int changed = 0;
            QVERIFY(dba.ExecuteCommand(Checkin::SignSql(QLatin1String(number), 1), &changed));
            QCOMPARE(changed, 1);
        }
        QCOMPARE(server.Scalar("SELECT group_concat(ID) FROM CHRY WHERE IsQd = 1").toString(),
                 QStringLiteral("10,12"));
        QCOMPARE(server.Scalar(counts).toString(), QStringLiteral("4/2"));
        // A later start leaves the numbers alone.
        QVERIFY(server.Restart());
        QCOMPARE(afterStart(), QStringList());
    }
    // A register of the previous version: the meeting rows that deleted attendees left behind
    // are removed on start, with the kept counts and the desks' change log; numbers stored with
    // the Unicode blanks that the editor and the door trim now are trimmed with their meeting
    // rows, under the clash rule of the ASCII blanks, and the door checks them in.
    void leftoversRemovedAndUnicodeBlanksTrimmedOnStart() {
        const QString wide(QChar(0x3000));
        const struct {
            const char* what;
            const char* table;
            int key;
            QString stored, after;
            int meeting = 1, isch = 1, isqd = 0;
        } rows[] = {
            {"full-width blanks at both ends", "Employee", 1, wide + "S2" + wide, "S2"},
            {"its CHRY row, checked in", "CHRY", 10, wide + "S2" + wide, "S2", 1, 1, 1},
            {"a no-break space and a byte-order mark", "Employee", 2,
             QChar(0xA0) + QStringLiteral("S3") + QChar(0xFEFF), "S3"},
            {"its CHRY row", "CHRY", 11, QChar(0xA0) + QStringLiteral("S3") + QChar(0xFEFF), "S3"},
            {"an em space and a zero-width space", "Employee", 3,
             QChar(0x2003) + QStringLiteral("S4") + QChar(0x200B), "S4"},
            {"full-width blanks only", "Employee", 4, wide + wide, wide + wide},
            {"clashes with another attendee once trimmed", "Employee", 5, "S6" + wide, "S6" + wide},
            {"its CHRY row", "CHRY", 12, "S6" + wide, "S6" + wide},
            {"the attendee it clashes with", "Employee", 6, "s6", "s6"},
            {"a CHRY row that names an attendee in another case", "CHRY", 16, "S6", "S6"},
            {"a deleted attendee's CHRY row, checked in", "CHRY", 13, "A0040", "", 1, 1, 1},
            {"a deleted attendee's CHRY row of another meeting", "CHRY", 14, "A0040", "", 2},
            {"a deleted attendee's CHRY row, not taking part", "CHRY", 15, "A0041", "", 1, 0},
        };
        QbnodeFixture server;
        QVERIFY(registerOfVersion(server, 8));
        for (const auto& r : rows) {
            const bool chry = QLatin1String(r.table) == QLatin1String("CHRY");
            QVERIFY2(chry ? server.Exec("INSERT INTO CHRY (ID, CardId, MeetingId, ISCH, IsQd) "
                                        "VALUES (?, ?, ?, ?, ?)",
                                        {r.key, r.stored, r.meeting, r.isch, r.isqd})
                          : server.Exec("INSERT INTO Employee (Id, CardId, DepId, Name) VALUES "
                                        "(?, ?, 1, ?)",
                                        {r.key, r.stored, QString::fromUtf8(r.what)}),
                     r.what);
        }
        const QString counts =
            "SELECT group_concat(MeetingId || ':' || Attending || '/' || CheckedIn, ' ') FROM "
            "(SELECT * FROM MeetingCounts ORDER BY MeetingId)";
        QCOMPARE(server.Scalar(counts).toString(), QStringLiteral("1:5/2 2:1/0"));
        const qint64 seenLog = server.Scalar("SELECT max(Seq) FROM ChryLog").toLongLong();

        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("PRAGMA user_version").toInt(), kLastStep);
        const auto afterStart = [&] {
            QStringList wrong;
            for (const auto& r : rows) {
                const QString now = server
                                        .Scalar(QStringLiteral("SELECT CardId FROM %1 WHERE "
                                                               "rowid = ?")
                                                    .arg(QLatin1String(r.table)),
                                                {r.key})
                                        .toString();
                if (now != r.after)
                    wrong << QStringLiteral("%1: \"%2\"").arg(QString::fromUtf8(r.what), now);
            }
            return wrong;
        };
        QCOMPARE(afterStart(), QStringList());
        QCOMPARE(server.Scalar(counts).toString(), QStringLiteral("1:4/1 2:0/0"));
        // The desks read the removed and the trimmed rows again.
        QCOMPARE(server
                     .Scalar("SELECT group_concat(ChryId) FROM (SELECT DISTINCT ChryId FROM "
                             "ChryLog WHERE Seq > ? AND ChryId IS NOT NULL ORDER BY ChryId)",
                             {seenLog})
                     .toString(),
                 QStringLiteral("10,11,13,14,15"));
        const QString log = server.ServerLog();
        for (const QString& line :
             {QStringLiteral("removed 3 CHRY rows whose number names no attendee (1 of them "
                             "checked in, in 2 meetings)"),
              QStringLiteral("attendee number \"S6%1\" (Employee row Id 5) and its CHRY rows keep "
                             "their blanks: trimmed, it would clash with Employee row Id 6 "
                             "(\"s6\")")
                  .arg(wide),
              QStringLiteral("trimmed the blanks around 3 attendee numbers and 2 CHRY rows")})
            QVERIFY2(log.contains(line), qPrintable(log));

        // The door: each number typed without its blanks is on the meeting's list and checks in;
        // the deleted attendee's number is on no list.
        auto client = server.NewConnection();
        QVERIFY(client && client->Connected());
        TDBAccessor dba;
        dba.SetConnection(client.get());
        for (const auto& [number, onList] :
             {std::pair{"S2", 1}, std::pair{"S3", 1}, std::pair{"A0040", 0}}) {
            TClientDataSet member;
            QVERIFY(dba.ReadDataset(Checkin::MembershipSql(QLatin1String(number), 1), &member));
            QCOMPARE(member.RecordCount(), onList);
        }
        // A later start changes nothing.
        QVERIFY(server.Restart());
        QCOMPARE(afterStart(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSchemaKeys)
#include "test_schema_keys.moc"
