#include "Schema.h"

#include "AttendeeNumbers.h"
#include "ChangeLog.h"
#include "MeetingCounts.h"

#include "SendSysSms.h"
#include "ServerDatabase.h"
#include "ServerSide.h"
#include "TClientDataSet.h"

namespace serverside {
namespace {

QString tablesSql() {
    const QString now = QString::fromLatin1(kLocalNow);
    return QStringLiteral(R"SQL(
CREATE TABLE Employee (
  Id INTEGER PRIMARY KEY,
  CardId VARCHAR(50) COLLATE NOCASE,
  DepId INTEGER,
  Name VARCHAR(50) COLLATE NOCASE,
  Mobile VARCHAR(20) COLLATE NOCASE,
  WeiXinId VARCHAR(50) COLLATE NOCASE,
  Job VARCHAR(50) COLLATE NOCASE,
  Company VARCHAR(100) COLLATE NOCASE,
  Mailbox VARCHAR(100) COLLATE NOCASE,
  Remark VARCHAR(500) COLLATE NOCASE,
  Photo BLOB,
  WXImg BLOB,
  CreateTime DATETIME DEFAULT %1,
  EmpNo VARCHAR(50) COLLATE NOCASE GENERATED ALWAYS AS (CardId) VIRTUAL,
  EmpName VARCHAR(50) COLLATE NOCASE GENERATED ALWAYS AS (Name) VIRTUAL,
  Number INTEGER GENERATED ALWAYS AS (Id) VIRTUAL
);
CREATE INDEX IX_Employee_CardId ON Employee(CardId);
CREATE INDEX IX_Employee_DepId ON Employee(DepId);

CREATE TABLE Department (
  ID INTEGER PRIMARY KEY,
  DepName VARCHAR(40) COLLATE NOCASE,
  Password VARCHAR(40) COLLATE NOCASE,
  DepId VARCHAR(12) COLLATE NOCASE,
  PY VARCHAR(20) COLLATE NOCASE
);

CREATE TABLE Meeting (
  ID INTEGER PRIMARY KEY,
  Title VARCHAR(50) COLLATE NOCASE,
  BeginTime DATETIME,
  EndTime DATETIME,
  Remark VARCHAR(200) COLLATE NOCASE,
  IsClose BIT
);

CREATE TABLE CHRY (
  ID INTEGER PRIMARY KEY,
  CardId VARCHAR(50) COLLATE NOCASE,
  MeetingId INTEGER,
  ISCH BIT,
  IsQd BIT DEFAULT 0,
  QdTime DATETIME,
  QdPhoto BLOB,
  EmpNo VARCHAR(50) COLLATE NOCASE GENERATED ALWAYS AS (CardId) VIRTUAL
);
CREATE INDEX IX_CHRY_Meeting_Card ON CHRY(MeetingId, CardId);
CREATE INDEX IX_CHRY_CardId ON CHRY(CardId);

CREATE TABLE ExtraColumn (
  ID INTEGER PRIMARY KEY,
  FieldName VARCHAR(20) COLLATE NOCASE,
  Field VARCHAR(20) COLLATE NOCASE,
  FieldType INTEGER,
  Info VARCHAR(150) COLLATE NOCASE,
  Length INTEGER
);

CREATE TABLE SysLog (
  ID INTEGER PRIMARY KEY,
  MasterId INTEGER,
  MasterAccount VARCHAR(50) COLLATE NOCASE,
  MasterName VARCHAR(50) COLLATE NOCASE,
  ShpNo VARCHAR(50) COLLATE NOCASE,
  Area VARCHAR(50) COLLATE NOCASE,
  Detail VARCHAR(500) COLLATE NOCASE,
  Type INTEGER,
  CreateTime DATETIME DEFAULT %1
);

CREATE TABLE Arguments (
  ID INTEGER PRIMARY KEY,
  Face_Title VARCHAR(100) COLLATE NOCASE,
  Face_Telephone VARCHAR(50) COLLATE NOCASE,
  Face_Address VARCHAR(200) COLLATE NOCASE,
  Face_Detail VARCHAR(500) COLLATE NOCASE,
  Remind_LoginShow BIT DEFAULT 0,
  Remind_ShowBirthday BIT DEFAULT 0,
  Sys_ExitAutoDBBak BIT DEFAULT 0,
  Sys_DBBakPath VARCHAR(200) COLLATE NOCASE,
  Sys_ICCardPwd VARCHAR(50) COLLATE NOCASE,
  Print_AutoPrint BIT DEFAULT 0,
  Print_Printer VARCHAR(100) COLLATE NOCASE,
  Print_Type INTEGER DEFAULT 0,
  Print_GaugeWidth FLOAT DEFAULT 0,
  Print_Title VARCHAR(100) COLLATE NOCASE,
  Print_FootNote VARCHAR(200) COLLATE NOCASE,
  Print_Number INTEGER DEFAULT 1,
  Print_Contact VARCHAR(100) COLLATE NOCASE,
  Sys_UseICCard INTEGER DEFAULT 0,
  Sys_SMS BIT DEFAULT 0,
  Sys_AutoSMS BIT DEFAULT 0,
  Sys_SMSPort VARCHAR(20) COLLATE NOCASE,
  Sys_SMSSerialNumber VARCHAR(50) COLLATE NOCASE,
  Sys_SMSPassword VARCHAR(50) COLLATE NOCASE,
  Sys_Swipe BIT DEFAULT 0,
  sys_SnapCheck INTEGER DEFAULT 0
);
INSERT INTO Arguments (Face_Title, Face_Telephone, Face_Address, Face_Detail, Sys_DBBakPath, Sys_ICCardPwd,
  Print_Printer, Print_Title, Print_FootNote, Print_Contact, Sys_SMSPort, Sys_SMSSerialNumber, Sys_SMSPassword)
VALUES ('会议签到管理系统', '', '', '', '', '', '', '参会证', '', '', '', '', '');

%2)SQL")
        .arg(now, SmsOutboxTableSql());
}

// Every table with a key of its own.
const char* const kKeyedTables[] = {"Employee",    "Department", "Meeting",   "CHRY",
                                    "ExtraColumn", "SysLog",     "Arguments", "SmsOutbox"};

// The texts of the first column of every row.
bool firstColumn(qbserver::ServerDatabase& db, const QString& sql, QStringList* out,
                 QString* error) {
    TClientDataSet rows;
    if (!db.ReadDataset(sql, &rows, error))
        return false;
    for (rows.First(); !rows.Eof(); rows.Next()) out->append(rows.Fields(0)->AsString());
    return true;
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(u'"', QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Without AUTOINCREMENT SQLite gives a new row the highest key + 1, so the key of a deleted
// newest row is handed out again and rows that still point to it (a meeting's CHRY rows, a
// category's attendees) belong to the new row. SQLite cannot add AUTOINCREMENT to a table: each
// table is made anew with it, as it is now (custom columns included), and its rows are copied
// with their keys; its indexes are made again.
bool rebuildWithAutoincrement(qbserver::ServerDatabase& db, const QString& table, QString* error) {
    QStringList createSql, indexSql, columns;
    if (!firstColumn(
            db,
            QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = '%1'")
                .arg(table),
            &createSql, error) ||
        !firstColumn(db,
                     QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' AND "
                                    "tbl_name = '%1' AND sql IS NOT NULL")
                         .arg(table),
                     &indexSql, error) ||
        !firstColumn(
            db,
            QStringLiteral("SELECT name FROM pragma_table_xinfo('%1') WHERE hidden = 0").arg(table),
            &columns, error))
        return false;
    if (createSql.isEmpty())
        return true;  // a table this database does not have
    QString create = createSql.first();
    if (create.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
        return true;
    const qsizetype key =
        create.indexOf(QLatin1String("INTEGER PRIMARY KEY"), 0, Qt::CaseInsensitive);
    if (key < 0) {
        if (error)
            *error = QStringLiteral("table %1 has no INTEGER PRIMARY KEY").arg(table);
        return false;
    }
    create.insert(key + qsizetype(qstrlen("INTEGER PRIMARY KEY")), QLatin1String(" AUTOINCREMENT"));
    QStringList quotedColumns;
    for (const QString& c : columns) quotedColumns << quoted(c);
    const QString list = quotedColumns.join(QLatin1String(", "));
    const QString old = table + QStringLiteral("_before_autoincrement");
    QStringList steps = {
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(old)), create,
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
            .arg(quoted(table), list, quoted(old)),
        QStringLiteral("DROP TABLE %1").arg(quoted(old))};
    steps += indexSql;
    return db.ExecuteBatch(steps, error);
}

bool keysNeverReused(qbserver::ServerDatabase& db, QString* error) {
    for (const char* table : kKeyedTables)
        if (!rebuildWithAutoincrement(db, QLatin1String(table), error))
            return false;
    return true;
}

}  // namespace

void AddSchemaSteps(qbserver::ServerSide& side) {
    side.AddSchemaStep(1, {tablesSql()});
    // Lets the check-in counts read the index alone.
    side.AddSchemaStep(
        2, {QStringLiteral(
               "CREATE INDEX IF NOT EXISTS IX_CHRY_Meeting_Flags ON CHRY(MeetingId, ISCH, IsQd)")});
    // A deleted row's key is never given to a new row.
    side.AddSchemaStep(3, keysNeverReused);
    // The door's index: the membership read, the repeat test and the check-in update find the
    // attendee's row by meeting and number whatever the planner's statistics say, because it
    // matches more of their columns than the counts' index does. It replaces the index on
    // (MeetingId, CardId), which is its prefix.
    side.AddSchemaStep(4, {QStringLiteral("CREATE INDEX IF NOT EXISTS IX_CHRY_Meeting_Card_State "
                                          "ON CHRY(MeetingId, CardId, ISCH, IsQd)"),
                           QStringLiteral("DROP INDEX IF EXISTS IX_CHRY_Meeting_Card")});
    // The check-in lists' change log (ChangeLog.h).
    side.AddSchemaStep(5, ChangeLogSchemaSql());
    // Every meeting's check-in counts (MeetingCounts.h).
    side.AddSchemaStep(6, MeetingCountsSchemaSql());
    // Counts that INSERT OR REPLACE could reset: the triggers anew, the counts recounted.
    side.AddSchemaStep(7, MeetingCountsSchemaSql());
    // Attendee numbers stored with blanks around them are trimmed (AttendeeNumbers.h).
    side.AddSchemaStep(8, TrimAttendeeNumbers);
    // Meeting rows that deleted attendees left behind (AttendeeNumbers.h); first, so that they
    // stand in the way of no trim.
    side.AddSchemaStep(9, RemoveLeftoverMeetingRows);
    // The numbers trimmed again, also of the Unicode blanks the editor and the door trim now.
    side.AddSchemaStep(10, TrimAttendeeNumberBlanks);
    // A desk reads again only the rows that changed, by key, within its meeting's attending
    // rows. Without statistics the planner takes the counts' index for "MeetingId=? AND ISCH=?"
    // as about ten rows, and past ten keys walks the whole meeting in it instead of looking
    // the keys up. This index ends in the key, so each key is one probe: the read costs what
    // changed, not what the meeting holds. Only attending rows are in it, and a check-in,
    // which writes IsQd and QdTime, does not touch it.
    side.AddSchemaStep(11, {QStringLiteral("CREATE INDEX IF NOT EXISTS IX_CHRY_Meeting_Attending "
                                           "ON CHRY(MeetingId) WHERE ISCH=1")});
}

}  // namespace serverside
