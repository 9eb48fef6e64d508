#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <vector>

#include "RequestBudget.h"
#include "SqlDialect.h"

struct sqlite3;
struct sqlite3_stmt;
class ByteWriter;
class TClientDataSet;
class TQBParcel;

namespace qbserver {

// One value of a row of named values: its name (matched to a column without regard to case)
// and its value, already in the type it is bound with (QString, qint64, double, QByteArray, or
// QDateTime, which is written as "yyyy-mm-dd hh:mi:ss[.fff]"). An empty QByteArray stands for
// no picture and is written as NULL.
struct NamedValue {
    QString name;
    QVariant value;
};
using NamedRow = std::vector<NamedValue>;

// What the server keeps for itself in the register (ServerSide::AddOwnTable, AddOwnTrigger):
// no client statement drops, alters, writes, indexes or puts a trigger on these tables, drops
// these triggers or takes one of these names. The server's own triggers still write the tables.
// Names are matched without regard to case.
struct OwnObjects {
    std::vector<QByteArray> tables;
    std::vector<QByteArray> triggers;
    bool IsTable(const char* name) const;
    bool IsTrigger(const char* name) const;
};

// Every goods of the parcel; Booleans become 1 and 0.
NamedRow RowFromParcel(const TQBParcel& parcel);
// The fields of the dataset's first row that are not NULL.
NamedRow RowFromDataSet(const TClientDataSet& dataset);

// One session's SQLite connection with the dialect: WAL, a busy time-out, the dialect's
// functions and collation. Every call answers false with the reason in error. While a request
// is served (Budget().Active()), the connection's and the file's settings stay the server's: a
// pragma may read them, never set them.
class ServerDatabase {
public:
    ServerDatabase() = default;
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // maxValueBytes > 0: no string or blob longer than that can be made (SQLite's length
    // limit), and one request may hold twice that and 16 MiB of SQLite's memory at once; the
    // server sets it to the request's byte limit. A statement text is at most 1 MiB.
    bool Open(const QString& file, QString* error, qint64 maxValueBytes = 0);
    sqlite3* Handle() const { return db_; }
    // The server's own tables and triggers; they must outlive the connection. SQLite's
    // sqlite_sequence, which keeps keys from being handed out again, is always the server's.
    void KeepOwn(const OwnObjects* own) { own_ = own; }

    // Marks the server's own work while a budget runs (the start steps under their time limit,
    // beginning and ending transactions): a client's rules do not apply to it.
    class OwnWork {
    public:
        explicit OwnWork(ServerDatabase& db) : db_(db) { ++db_.ownWork_; }
        ~OwnWork() { --db_.ownWork_; }
        OwnWork(const OwnWork&) = delete;
        OwnWork& operator=(const OwnWork&) = delete;

    private:
        ServerDatabase& db_;
    };

    // The most memory the schema of a connection may take (tables, columns, indexes, triggers
    // and views, the session's temporary ones included): a statement of a client that would make
    // it larger is undone and refused, so that every session's schema fits its request budget.
    static constexpr qint64 kMaxSchemaBytes = 4ll << 20;

    // Runs every statement of the text; the dataset holds the first result that has columns.
    bool ReadDataset(const QString& sql, TClientDataSet* out, QString* error);
    // As ReadDataset, but the result goes straight into out in the dataset's wire form
    // (TClientDataSet::Serialize, behind its u32 length), with no dataset in between. On
    // failure out holds a partial answer that the caller drops.
    bool ReadDatasetWire(const QString& sql, ByteWriter* out, QString* error);
    // Runs every statement of the text; rows counts the rows they changed.
    bool Execute(const QString& sql, qint64* rows, QString* error);
    // All statements or none.
    bool ExecuteBatch(const QStringList& statements, QString* error);
    // The same for count statements that next gives one at a time, as each is run.
    bool ExecuteBatch(quint32 count, const std::function<QString()>& next, QString* error);
    // Writes the named values that match columns; the key and generated columns are never
    // written; an unknown name refuses the row. The condition is SQL without WHERE.
    bool AppendRecord(const QString& table, const NamedRow& row, qint64* rows, QString* error);
    bool UpdateRecord(const QString& table, const QString& condition, const NamedRow& row,
                      qint64* rows, QString* error);
    // PagingQuery: "@sqlstr", "@currentpage", "@pagesize" in; "@allrecords" out; result set 0
    // holds the count, result set 1 the page, ordered by its first column that is no picture
    // (rows with equal values in the plan's order, the same on every call). The count of a
    // query text is kept until anything is written, so that the next page costs only its own
    // rows; count and page come from one snapshot.
    bool PagingQuery(const TQBParcel& in, TQBParcel* out, std::vector<QByteArray>* sets,
                     QString* error);

    // The limits of the request being served: the rows read charge it and a statement ends once
    // its deadline has passed.
    RequestBudget& Budget() { return budget_; }

    bool Begin(QString* error);
    bool Commit(QString* error);
    bool Rollback(QString* error);
    bool InTransaction() const;

private:
    static int authorize(void* self, int action, const char* arg1, const char* arg2,
                         const char* database, const char* trigger);
    // A statement of a client's request, not the server's own work.
    bool client() const { return budget_.Active() && ownWork_ == 0; }
    // Why the client may not do this to the server's own tables and triggers; empty when it may.
    QString ownRefusal(int action, const char* arg1, const char* arg2, const char* trigger) const;
    // Runs a client's statement that creates or alters something, undone when the schema then
    // takes more than kMaxSchemaBytes.
    bool runSchemaChange(sqlite3_stmt* st, const std::function<bool(sqlite3_stmt*)>& run,
                         QString* error);
    // The reason the last statement failed: the limit the request passed, the authorizer's
    // refusal, or SQLite's message.
    QString failure();
    bool exec(const char* sql, QString* error);
    // Rewrites the text into SQLite's dialect and hands each of its statements to run, in order;
    // stops at the first that fails to prepare or that run refuses.
    bool eachStatement(const QString& sql, const std::function<bool(sqlite3_stmt*)>& run,
                       QString* error);
    // Steps the statement to its end, discarding any rows.
    bool stepToEnd(sqlite3_stmt* st, QString* error);
    // Runs every statement of the text, reading the first that answers rows with read and
    // stepping the others; false when none answers rows.
    bool firstResultSet(const QString& sql, const std::function<bool(sqlite3_stmt*)>& read,
                        QString* error);
    QString resolveTable(const QString& name, QString* error);
    void tick();

    struct WriteStamp {
        qint64 data = -1, schema = -1, own = -1;
        bool operator==(const WriteStamp&) const = default;
    };
    // A count is kept under a digest of its query text, so that an idle session holds a few
    // bytes for each, however long the texts were.
    struct PagingCount {
        QByteArray digest;
        WriteStamp stamp;
        qint64 total = 0;
    };
    static constexpr size_t kPagingCounts = 16;
    WriteStamp writeStamp();
    bool cachedCount(const QByteArray& digest, const WriteStamp& stamp, qint64* total) const;
    void rememberCount(const QByteArray& digest, const WriteStamp& stamp, qint64 total);
    std::deque<PagingCount> counts_;  // newest first

    sqlite3* db_ = nullptr;
    qbsql::StatementClock clock_;
    RequestBudget budget_;
    qbsql::MatchStop likeStop_;  // a long LIKE match ends with the request's time
    QString refusal_;            // why the authorizer refused the statement last prepared
    const OwnObjects* own_ = nullptr;
    int ownWork_ = 0;
    bool changesSchema_ = false;   // the statement being run creates or alters something
    bool renamesOrDrops_ = false;  // ... or renames or drops a table
};

}  // namespace qbserver
