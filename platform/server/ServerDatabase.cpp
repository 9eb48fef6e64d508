#include "ServerDatabase.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "ByteCodec.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "WireDataset.h"

namespace qbserver {
namespace {

QString errorOf(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QString quoteName(const QString& n) {
    return QLatin1Char('"') + QString(n).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool fitsInt64(double x) {
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

QString asText(const QVariant& v) {
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Reads every row of a stepped statement into a dataset. Column types come from the declared
// types (or the hints, for a statement over a subquery), else from the values themselves; a
// column whose values do not fit its declared type is sent as text.
bool collect(sqlite3* db, sqlite3_stmt* st, TClientDataSet* out, const QStringList* hints,
             RequestBudget* budget, QString* error) {
    // Step before reading the columns: when another connection changed the schema, the first step
    // prepares the statement anew, and only then do "SELECT *" columns match the table.
    int rc = sqlite3_step(st);
    const int n = sqlite3_column_count(st);
    const ResultColumns columns = ColumnsOf(st, hints);
    const std::vector<QString>& names = columns.names;
    const std::vector<QString>& decls = columns.decls;
    std::vector<std::vector<QVariant>> rows;
    std::vector<unsigned> seen(size_t(n), 0);  // bit per storage class met
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        std::vector<QVariant> row(static_cast<size_t>(n));
        qint64 rowBytes = 0;
        for (int c = 0; c < n; ++c) {
            const int t = sqlite3_column_type(st, c);
            seen[size_t(c)] |= 1u << t;
            rowBytes += RequestBudget::kCellOverhead +
                        (t == SQLITE_TEXT || t == SQLITE_BLOB ? sqlite3_column_bytes(st, c) : 8);
            switch (t) {
                case SQLITE_INTEGER:
                    row[size_t(c)] = qint64(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    row[size_t(c)] = sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    row[size_t(c)] =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c));
                    break;
                case SQLITE_BLOB: {
                    const void* p = sqlite3_column_blob(st, c);
                    row[size_t(c)] =
                        QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, c));
                    break;
                }
                default:
                    break;
            }
        }
        rows.push_back(std::move(row));
        if (!budget->Charge(rowBytes)) {
            if (error)
                *error = budget->Error();
            return false;
        }
    }
    if (rc != SQLITE_DONE) {
        if (error)
            *error = errorOf(db);
        return false;
    }
    const unsigned kInt = 1u << SQLITE_INTEGER, kReal = 1u << SQLITE_FLOAT,
                   kText = 1u << SQLITE_TEXT, kBlob = 1u << SQLITE_BLOB;
    out->ClearFields();
    std::vector<TFieldType> types(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const unsigned s = seen[size_t(c)];
        TFieldType ft = TFieldType(FieldTypeOfColumn(decls[size_t(c)], s));
        // Values that do not fit the declared type: keep them, as text.
        if ((ft == TFieldType::ftInteger || ft == TFieldType::ftFloat ||
             ft == TFieldType::ftBoolean) &&
            (s & (kText | kBlob))) {
            for (const auto& r : rows) {
                const QVariant& v = r[size_t(c)];
                bool ok = true;
                if (v.typeId() == QMetaType::QString) {
                    const double x = v.toString().trimmed().toDouble(&ok);
                    // A number beyond the integers is kept as the float it is.
                    if (ok && ft == TFieldType::ftInteger && !fitsInt64(x))
                        ft = TFieldType::ftFloat;
                }
                if (v.typeId() == QMetaType::Double && ft == TFieldType::ftInteger &&
                    !fitsInt64(v.toDouble()))
                    ft = TFieldType::ftFloat;
                if (v.typeId() == QMetaType::QByteArray)
                    ok = false;
                if (!ok) {
                    ft = TFieldType::ftString;
                    break;
                }
            }
        }
        if (ft == TFieldType::ftDateTime) {
            for (const auto& r : rows) {
                const QVariant& v = r[size_t(c)];
                qbsql::DateParts d;
                if (!v.isNull() &&
                    (v.typeId() != QMetaType::QString || !qbsql::ParseDateTime(v.toString(), &d))) {
                    ft = TFieldType::ftString;
                    break;
                }
            }
        }
        if (ft == TFieldType::ftBlob && (s & (kInt | kReal)))
            ft = TFieldType::ftString;
        types[size_t(c)] = ft;
        out->AddField(names[size_t(c)], ft);
    }
    out->CreateDataSet();
    for (auto& r : rows) {
        for (int c = 0; c < n; ++c) {
            QVariant& v = r[size_t(c)];
            if (v.isNull())
                continue;
            switch (types[size_t(c)]) {
                case TFieldType::ftString:
                    v = asText(v);
                    break;
                case TFieldType::ftInteger:
                    v = v.typeId() == QMetaType::QString ? qint64(v.toString().trimmed().toDouble())
                                                         : v.toLongLong();
                    break;
                case TFieldType::ftFloat:
                    v = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble()
                                                         : v.toDouble();
                    break;
                case TFieldType::ftBoolean:
                    v = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble() != 0
                                                         : v.toLongLong() != 0;
                    break;
                case TFieldType::ftDateTime: {
                    qbsql::DateParts d;
                    qbsql::ParseDateTime(v.toString(), &d);
                    v = qbsql::ToQDateTime(d);
                    break;
                }
                case TFieldType::ftBlob:
                    v = v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                            : v.toString().toUtf8();
                    break;
            }
        }
        out->AppendRow(std::move(r));
    }
    out->First();
    return true;
}

void bindValue(sqlite3_stmt* st, int index, const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(st, index);
            break;
        case QMetaType::Bool:
            sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QDateTime: {
            if (!v.toDateTime().isValid()) {
                sqlite3_bind_null(st, index);
                break;
            }
            const QByteArray t =
                qbsql::FormatDateTime(qbsql::FromQDateTime(v.toDateTime())).toUtf8();
            sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            if (b.isEmpty())
                sqlite3_bind_null(st, index);
            else
                sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
}

// Only blanks and semicolons may follow the one statement of a condition or a paging query.
bool restIsEmpty(const char* tail) {
    for (; tail && *tail; ++tail)
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail)))
            return false;
    return true;
}

struct Stmt {
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

// SQLite reads a statement text only up to a NUL; what follows would be lost or never ended.
bool refuseNul(const QString& sql, QString* error) {
    if (!sql.contains(QChar(u'\0')))
        return false;
    if (error)
        *error = QStringLiteral("the statement text holds a NUL character");
    return true;
}

// No statement of the system comes near a megabyte. A longer text is refused before it is
// rewritten or parsed: both cost time and memory in proportion to it (parsing up to 64 bytes
// for each byte of text).
constexpr qint64 kMaxStatementBytes = 1 << 20;
// What the server wraps around a client's statement (the paging query's count and page).
constexpr int kStatementFrameBytes = 1024;

bool refuseLong(qint64 bytes, QString* error) {
    if (bytes <= kMaxStatementBytes)
        return false;
    if (error)
        *error = QStringLiteral("the statement text is longer than the server's limit of %1 bytes")
                     .arg(kMaxStatementBytes);
    return true;
}

// A statement text that is too long for certain: a UTF-16 unit takes at least a byte in UTF-8.
bool refuseLong(const QString& sql, QString* error) {
    return refuseLong(qint64(sql.size()), error);
}

// SQLite's memory for one request: twice the longest value (a value and the record made of it),
// and room for the connection's caches, the sorter and the parse of a long statement.
constexpr qint64 kRequestMemorySlack = 16ll << 20;

// Ends a statement of a request whose time is up.
int progress(void* budget) {
    return static_cast<RequestBudget*>(budget)->Expired() ? 1 : 0;
}

// PRAGMAs a client may run. A client reads the register's structure and settings but changes
// none: the connection's settings are the server's (its journal, its recursive triggers, its
// LIKE, its wait for the writer, its memory), and some are the file's (journal mode, schema
// version, user version) or the whole process's (temp_store_directory, the heap limits). The
// first list answers what it is asked about, whatever the argument; the second may be read
// without an argument and is refused with one; every other pragma (wal_checkpoint, optimize,
// shrink_memory, case_sensitive_like, ...) is refused.
constexpr const char* kPragmasAsked[] = {
    "collation_list",   "compile_options", "data_version",  "database_list", "foreign_key_check",
    "foreign_key_list", "freelist_count",  "function_list", "index_info",    "index_list",
    "index_xinfo",      "integrity_check", "module_list",   "page_count",    "pragma_list",
    "quick_check",      "table_info",      "table_list",    "table_xinfo"};
constexpr const char* kPragmasRead[] = {"analysis_limit",
                                        "application_id",
                                        "auto_vacuum",
                                        "automatic_index",
                                        "busy_timeout",
                                        "cache_size",
                                        "cache_spill",
                                        "cell_size_check",
                                        "defer_foreign_keys",
                                        "encoding",
                                        "foreign_keys",
                                        "hard_heap_limit",
                                        "ignore_check_constraints",
                                        "journal_mode",
                                        "journal_size_limit",
                                        "legacy_alter_table",
                                        "locking_mode",
                                        "max_page_count",
                                        "mmap_size",
                                        "page_size",
                                        "query_only",
                                        "read_uncommitted",
                                        "recursive_triggers",
                                        "reverse_unordered_selects",
                                        "schema_version",
                                        "secure_delete",
                                        "soft_heap_limit",
                                        "synchronous",
                                        "temp_store",
                                        "temp_store_directory",
                                        "threads",
                                        "trusted_schema",
                                        "user_version",
                                        "wal_autocheckpoint",
                                        "writable_schema"};

template <size_t N>
bool listed(const char* const (&names)[N], const char* name) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return sqlite3_stricmp(n, name) == 0; });
}

// Why a client may not run the pragma; empty when it may.
QString pragmaRefusal(const char* name, const char* value) {
    if (!name)
        return QStringLiteral("not authorized: a PRAGMA without a name");
    if (listed(kPragmasAsked, name) || (!value && listed(kPragmasRead, name)))
        return {};
    const QString shown = QString::fromUtf8(name).left(64);
    if (listed(kPragmasRead, name))
        return QStringLiteral("not authorized: a client may read PRAGMA %1, not set it").arg(shown);
    return QStringLiteral("not authorized: PRAGMA %1 is not open to clients").arg(shown);
}

bool budgetExpired(void* budget) {
    return static_cast<RequestBudget*>(budget)->Expired();
}

// The statement in SQLite's dialect, rewritten within the request's time and memory; false with
// the limit that stopped it.
bool rewritten(const QString& sql, RequestBudget& budget, const qbsql::MatchStop& stop,
               QString* out, QString* error) {
    if (qbsql::Rewrite(sql, &stop, out))
        return true;
    if (error)
        *error = budget.Exceeded() ? budget.Error()
                                   : QStringLiteral("out of memory while reading the statement");
    return false;
}

}  // namespace

namespace {

bool namedIn(const std::vector<QByteArray>& names, const char* name) {
    return name && std::any_of(names.begin(), names.end(), [&](const QByteArray& n) {
               return sqlite3_stricmp(n.constData(), name) == 0;
           });
}

}  // namespace

bool OwnObjects::IsTable(const char* name) const {
    return namedIn(tables, name);
}

bool OwnObjects::IsTrigger(const char* name) const {
    return namedIn(triggers, name);
}

QString ServerDatabase::ownRefusal(int action, const char* arg1, const char* arg2,
                                   const char* trigger) const {
    // sqlite_sequence keeps each table's highest key: set back or raised to the end, it hands
    // out keys again or makes every insert into the table fail.
    auto ownTable = [&](const char* name) {
        return name &&
               ((own_ && own_->IsTable(name)) || sqlite3_stricmp(name, "sqlite_sequence") == 0);
    };
    auto ownTrigger = [&](const char* name) { return own_ && own_->IsTrigger(name); };
    auto shown = [](const char* name) { return QString::fromUtf8(name).left(64); };
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // Renaming or dropping a client's table moves or deletes its entry: SQLite's own
            // work.
            if (renamesOrDrops_ && !trigger && sqlite3_stricmp(arg1, "sqlite_sequence") == 0)
                return {};
            // The server's own triggers keep its tables; a client's trigger is the client's.
            if (ownTable(arg1) && !ownTrigger(trigger))
                return QStringLiteral(
                           "not authorized: table %1 is kept by the server; a client "
                           "may read it, not write it")
                    .arg(shown(arg1));
            return {};
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
            if (ownTable(arg1))
                return QStringLiteral("not authorized: table %1 is kept by the server")
                    .arg(shown(arg1));
            return {};
        case SQLITE_ALTER_TABLE:
            if (ownTable(arg2))
                return QStringLiteral("not authorized: table %1 is kept by the server")
                    .arg(shown(arg2));
            return {};
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TEMP_INDEX:
            if (ownTable(arg2))
                return QStringLiteral("not authorized: table %1 is kept by the server")
                    .arg(shown(arg2));
            return {};
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
            if (ownTable(arg2))
                return QStringLiteral(
                           "not authorized: table %1 is kept by the server; a client "
                           "may not put a trigger on it")
                    .arg(shown(arg2));
            [[fallthrough]];
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_TEMP_TRIGGER:
            if (ownTrigger(arg1))
                return QStringLiteral("not authorized: trigger %1 is kept by the server")
                    .arg(shown(arg1));
            return {};
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_VTABLE:
            if (ownTable(arg1))
                return QStringLiteral("not authorized: the name %1 is kept by the server")
                    .arg(shown(arg1));
            return {};
        default:
            return {};
    }
}

// No statement may reach a file beside the register. Every ATTACH is refused, whatever
// expression names the file (only a plain literal is shown here), and so is VACUUM, which
// attaches one of its own; the connection's limit of attached databases is 0 as well.
// fts3_tokenizer answers the address of a tokenizer in the server's memory. While a client's
// request is served, a pragma runs only as pragmaRefusal allows, and the server's own tables
// and triggers stay as ownRefusal says; the server's own work sets the connection up, writes the
// schema version and keeps its tables.
int ServerDatabase::authorize(void* self, int action, const char* arg1, const char* arg2,
                              const char*, const char* trigger) {
    if (action == SQLITE_ATTACH)
        return SQLITE_DENY;
    if (action == SQLITE_FUNCTION && arg2 && sqlite3_stricmp(arg2, "fts3_tokenizer") == 0)
        return SQLITE_DENY;
    auto* db = static_cast<ServerDatabase*>(self);
    if (!db->client())
        return SQLITE_OK;
    QString why = action == SQLITE_PRAGMA ? pragmaRefusal(arg1, arg2)
                                          : db->ownRefusal(action, arg1, arg2, trigger);
    if (!why.isEmpty()) {
        db->refusal_ = std::move(why);
        return SQLITE_DENY;
    }
    switch (action) {
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_ALTER_TABLE:
            db->changesSchema_ = true;
            db->renamesOrDrops_ = true;
            break;
        case SQLITE_DROP_TABLE:
            db->renamesOrDrops_ = true;
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

QString ServerDatabase::failure() {
    QString why;
    if (budget_.Exceeded())
        why = budget_.Error();
    else if ((sqlite3_errcode(db_) & 0xff) == SQLITE_AUTH && !refusal_.isEmpty())
        why = refusal_;
    else
        why = errorOf(db_);
    refusal_.clear();
    return why;
}

NamedRow RowFromParcel(const TQBParcel& parcel) {
    NamedRow row;
    for (const TGoods& g : parcel.Goods()) {
        QVariant v;
        switch (g.type) {
            case GoodsType::String:
            case GoodsType::AnsiString:
                v = g.value.toString();
                break;
            case GoodsType::Integer:
                v = g.value.toLongLong();
                break;
            case GoodsType::Boolean:
                v = qint64(g.value.toBool() ? 1 : 0);
                break;
            case GoodsType::DateTime:
                v = g.value.toDateTime();
                break;
            case GoodsType::Binary:
            case GoodsType::Stream:
                v = g.value.toByteArray();
                break;
        }
        row.push_back(NamedValue{g.name, v});
    }
    return row;
}

NamedRow RowFromDataSet(const TClientDataSet& ds) {
    NamedRow row;
    if (ds.RecordCount() == 0)
        return row;
    for (int c = 0; c < ds.FieldCount(); ++c) {
        const QVariant& cell = ds.Cell(0, c);
        if (!cell.isValid() || cell.isNull())
            continue;
        QVariant v;
        switch (ds.Fields(c)->DataType()) {
            case TFieldType::ftString:
                v = cell.toString();
                break;
            case TFieldType::ftInteger:
                v = cell.toLongLong();
                break;
            case TFieldType::ftBoolean:
                v = qint64(cell.toBool() ? 1 : 0);
                break;
            case TFieldType::ftFloat:
                v = cell.toDouble();
                break;
            case TFieldType::ftDateTime:
                v = cell.toDateTime();
                break;
            case TFieldType::ftBlob:
                v = cell.toByteArray();
                break;
        }
        row.push_back(NamedValue{ds.Fields(c)->FieldName(), v});
    }
    return row;
}

ServerDatabase::~ServerDatabase() {
    if (!db_)
        return;
    if (!sqlite3_get_autocommit(db_))
        exec("ROLLBACK", nullptr);
    sqlite3_close_v2(db_);
}

namespace {

// Another session holds the write lock. SQLite's own wait sleeps 1, 2, 5, 10, ... ms between
// tries, far longer than the one-row writes of the check-in desks take: many desks writing at
// once would mostly sleep. Short waits first, then longer ones, about 10 s in all.
int waitForWriter(void*, int tries) {
    constexpr int kShort = 40, kMedium = 120, kAll = kMedium + 4950;
    if (tries >= kAll)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(tries < kShort    ? 25
                                                          : tries < kMedium ? 250
                                                                            : 2000));
    return 1;
}

}  // namespace

bool ServerDatabase::Open(const QString& file, QString* error, qint64 maxValueBytes) {
    // Before the first connection: SQLite's allocator is chosen before SQLite starts. Without
    // it no request's memory would be counted, and no ceiling would hold.
    if (!RequestBudget::CountSqliteMemory()) {
        if (error)
            *error = QStringLiteral(
                "cannot count SQLite's memory: SQLite was in use before the server set it up");
        return false;
    }
    // Temporary files count against their session and lie beside the register; without the
    // file system layer that counts them, a sort could fill the disk.
    if (!RequestBudget::KeepTemporaryFilesIn(QFileInfo(file).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot keep SQLite's temporary files beside the register");
        return false;
    }
    const QByteArray f = file.toUtf8();
    if (sqlite3_open_v2(f.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error)
            *error = db_ ? errorOf(db_) : QStringLiteral("cannot open the database");
        return false;
    }
    sqlite3_busy_handler(db_, waitForWriter, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    // No statement can write the schema's text, the pages themselves or the shadow tables of a
    // virtual table, or run without a journal: a restart would find the register unreadable.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_set_authorizer(db_, authorize, this);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, int(kMaxStatementBytes + kStatementFrameBytes));
    // No value is made longer than a request may read, so one value cannot take more memory,
    // and a request holds no more than a few such values at once.
    if (maxValueBytes > 0) {
        const qint64 longest = std::min<qint64>(maxValueBytes, std::numeric_limits<int>::max());
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, int(longest));
        budget_.SetMemoryLimit(2 * longest + kRequestMemorySlack);
        // A sort or a temporary table may spill as much to its files.
        budget_.SetTemporaryLimit(2 * longest + kRequestMemorySlack);
    }
    sqlite3_progress_handler(db_, 1000, progress, &budget_);
    likeStop_ = {budgetExpired, &budget_};
    if (!qbsql::RegisterDialect(db_, &clock_, &likeStop_)) {
        if (error)
            *error = QStringLiteral("cannot register the SQL dialect");
        return false;
    }
    // The row a REPLACE deletes fires the delete triggers, so what they keep stays exact.
    return exec("PRAGMA journal_mode=WAL", error) && exec("PRAGMA synchronous=NORMAL", error) &&
           exec("PRAGMA recursive_triggers=ON", error);
}

void ServerDatabase::tick() {
    clock_.now = QDateTime::currentDateTime();
}

bool ServerDatabase::exec(const char* sql, QString* error) {
    // Beginning and ending transactions never fail for the request's limits.
    RequestBudget::Unlimited unlimited(budget_);
    const OwnWork own(*this);
    tick();
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(msg ? msg : "error");
    sqlite3_free(msg);
    return false;
}

bool ServerDatabase::InTransaction() const {
    return db_ && !sqlite3_get_autocommit(db_);
}

bool ServerDatabase::eachStatement(const QString& sql,
                                   const std::function<bool(sqlite3_stmt*)>& run, QString* error) {
    if (refuseNul(sql, error) || refuseLong(sql, error))
        return false;
    QString dialect;
    if (!rewritten(sql, budget_, likeStop_, &dialect, error))
        return false;
    const QByteArray text = dialect.toUtf8();
    if (refuseLong(text.size(), error))
        return false;
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end) {
        Stmt s;
        const char* tail = nullptr;
        tick();
        // What the authorizer notes of this statement, and of nothing after it.
        struct Notes {
            ServerDatabase* db;
            explicit Notes(ServerDatabase* d) : db(d) {
                db->changesSchema_ = db->renamesOrDrops_ = false;
            }
            ~Notes() { db->changesSchema_ = db->renamesOrDrops_ = false; }
        } notes(this);
        if (sqlite3_prepare_v2(db_, p, int(end - p), &s.st, &tail) != SQLITE_OK) {
            if (error)
                *error = failure();
            return false;
        }
        // A prepare that reads nothing would be asked again forever.
        if (!s.st && (!tail || tail <= p)) {
            if (error)
                *error = QStringLiteral("the statement text cannot be read past byte %1")
                             .arg(p - text.constData());
            return false;
        }
        p = tail;
        if (!s.st)
            continue;
        if ((changesSchema_ && client()) ? !runSchemaChange(s.st, run, error) : !run(s.st))
            return false;
    }
    return true;
}

bool ServerDatabase::runSchemaChange(sqlite3_stmt* st,
                                     const std::function<bool(sqlite3_stmt*)>& run,
                                     QString* error) {
    if (!exec("SAVEPOINT qb_schema", error))
        return false;
    const bool ran = run(st);
    int used = 0, highest = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_SCHEMA_USED, &used, &highest, 0);
    if (ran && used <= kMaxSchemaBytes)
        return exec("RELEASE qb_schema", error);
    exec("ROLLBACK TO qb_schema", nullptr);
    exec("RELEASE qb_schema", nullptr);
    if (ran && error)
        *error = QStringLiteral(
                     "the schema would take %1 bytes of memory in each session, more than the "
                     "server's limit of %2 bytes; drop tables or columns first")
                     .arg(used)
                     .arg(kMaxSchemaBytes);
    return false;
}

bool ServerDatabase::stepToEnd(sqlite3_stmt* st, QString* error) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE)
        return true;
    if (error)
        *error = failure();
    return false;
}

bool ServerDatabase::ReadDataset(const QString& sql, TClientDataSet* out, QString* error) {
    return firstResultSet(
        sql, [&](sqlite3_stmt* st) { return collect(db_, st, out, nullptr, &budget_, error); },
        error);
}

bool ServerDatabase::ReadDatasetWire(const QString& sql, ByteWriter* out, QString* error) {
    return firstResultSet(
        sql,
        [&](sqlite3_stmt* st) {
            const qsizetype lengthAt = out->size();
            out->u32(0);
            if (!WriteDataset(db_, st, nullptr, &budget_, out, error))
                return false;
            out->patchU32(lengthAt, quint32(out->size() - lengthAt - 4));
            return true;
        },
        error);
}

bool ServerDatabase::firstResultSet(const QString& sql,
                                    const std::function<bool(sqlite3_stmt*)>& read,
                                    QString* error) {
    bool got = false;
    const bool ran = eachStatement(
        sql,
        [&](sqlite3_stmt* st) {
            if (!got && sqlite3_column_count(st) > 0) {
                got = true;
                return read(st);
            }
            return stepToEnd(st, error);
        },
        error);
    if (!ran)
        return false;
    if (!got && error)
        *error = QStringLiteral("the statement returns no result set");
    return got;
}

bool ServerDatabase::Execute(const QString& sql, qint64* rows, QString* error) {
    qint64 changed = 0;
    bool ran = false;
    const bool ok = eachStatement(
        sql,
        [&](sqlite3_stmt* st) {
            ran = true;
            const qint64 before = sqlite3_total_changes64(db_);
            if (!stepToEnd(st, error))
                return false;
            // The statement's own rows, not those its triggers wrote; sqlite3_changes64 still
            // tells an earlier statement's count after one that changes nothing.
            if (sqlite3_total_changes64(db_) != before)
                changed += sqlite3_changes64(db_);
            return true;
        },
        error);
    if (!ok)
        return false;
    if (!ran) {
        if (error)
            *error = QStringLiteral("empty statement");
        return false;
    }
    if (rows)
        *rows = changed;
    return true;
}

bool ServerDatabase::ExecuteBatch(const QStringList& statements, QString* error) {
    qsizetype i = 0;
    return ExecuteBatch(
        quint32(statements.size()), [&] { return statements[i++]; }, error);
}

bool ServerDatabase::ExecuteBatch(quint32 count, const std::function<QString()>& next,
                                  QString* error) {
    const bool own = !InTransaction();
    if (!exec(own ? "BEGIN IMMEDIATE" : "SAVEPOINT qb_batch", error))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString why;
        if (!Execute(next(), nullptr, &why)) {
            if (own) {
                if (InTransaction())
                    exec("ROLLBACK", nullptr);
            } else {
                exec("ROLLBACK TO qb_batch", nullptr);
                exec("RELEASE qb_batch", nullptr);
            }
            if (error)
                *error = QStringLiteral("statement %1 of the batch: %2").arg(i + 1).arg(why);
            return false;
        }
    }
    if (exec(own ? "COMMIT" : "RELEASE qb_batch", error))
        return true;
    if (own && InTransaction())
        exec("ROLLBACK", nullptr);
    return false;
}

QString ServerDatabase::resolveTable(const QString& name, QString* error) {
    QString n = name.trimmed();
    if (n.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive))
        n = n.mid(4);
    if (n.size() >= 2 &&
        ((n.startsWith(u'[') && n.endsWith(u']')) || (n.startsWith(u'"') && n.endsWith(u'"'))))
        n = n.mid(1, n.size() - 2);
    Stmt s;
    sqlite3_prepare_v2(
        db_, "SELECT name FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE", -1,
        &s.st, nullptr);
    const QByteArray b = n.toUtf8();
    sqlite3_bind_text(s.st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)));
    if (error)
        *error = QStringLiteral("Invalid object name '%1'.").arg(name);
    return {};
}

namespace {
struct TargetColumns {
    QStringList names;
    std::vector<QVariant> values;
};

// Matches the row to the table's writable columns.
bool matchColumns(sqlite3* db, const QString& table, const NamedRow& row, TargetColumns* out,
                  QString* error) {
    struct Col {
        QString name;
        bool writable;
    };
    QHash<QString, Col> cols;
    {
        Stmt s;
        const QByteArray q = ("PRAGMA table_xinfo(" + quoteName(table) + ")").toUtf8();
        if (sqlite3_prepare_v2(db, q.constData(), -1, &s.st, nullptr) != SQLITE_OK) {
            if (error)
                *error = errorOf(db);
            return false;
        }
        while (sqlite3_step(s.st) == SQLITE_ROW) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 1)));
            const bool key = sqlite3_column_int(s.st, 5) > 0;
            const bool generated = sqlite3_column_int(s.st, 6) != 0;
            cols.insert(name.toCaseFolded(), Col{name, !key && !generated});
        }
    }
    QSet<QString> done;
    for (const NamedValue& v : row) {
        const QString folded = v.name.trimmed().toCaseFolded();
        auto it = cols.find(folded);
        if (it == cols.end()) {
            if (error)
                *error = QStringLiteral("Invalid column name '%1'.").arg(v.name);
            return false;
        }
        if (!it->writable || done.contains(folded))
            continue;
        done.insert(folded);
        out->names << quoteName(it->name);
        out->values.push_back(v.value);
    }
    if (out->names.isEmpty()) {
        if (error)
            *error = QStringLiteral("the row carries no value to write");
        return false;
    }
    return true;
}
}  // namespace

bool ServerDatabase::AppendRecord(const QString& tableName, const NamedRow& row, qint64* rows,
                                  QString* error) {
    const QString table = resolveTable(tableName, error);
    TargetColumns t;
    if (table.isEmpty() || !matchColumns(db_, table, row, &t, error))
        return false;
    QStringList marks;
    for (int i = 1; i <= t.names.size(); ++i) marks << QStringLiteral("?%1").arg(i);
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quoteName(table), t.names.join(u','), marks.join(u','))
                               .toUtf8();
    Stmt s;
    tick();
    if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &s.st, nullptr) != SQLITE_OK) {
        if (error)
            *error = failure();
        return false;
    }
    for (size_t i = 0; i < t.values.size(); ++i) bindValue(s.st, int(i) + 1, t.values[i]);
    if (sqlite3_step(s.st) != SQLITE_DONE) {
        if (error)
            *error = failure();
        return false;
    }
    if (rows)
        *rows = sqlite3_changes64(db_);
    return true;
}

bool ServerDatabase::UpdateRecord(const QString& tableName, const QString& condition,
                                  const NamedRow& row, qint64* rows, QString* error) {
    const QString table = resolveTable(tableName, error);
    TargetColumns t;
    if (refuseNul(condition, error) || refuseLong(condition, error) || table.isEmpty() ||
        !matchColumns(db_, table, row, &t, error))
        return false;
    QStringList sets;
    for (int i = 0; i < t.names.size(); ++i)
        sets << QStringLiteral("%1=?%2").arg(t.names[i]).arg(i + 1);
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoteName(table), sets.join(u','));
    QString where;
    if (!rewritten(condition, budget_, likeStop_, &where, error))
        return false;
    where = where.trimmed();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const QByteArray text = sql.toUtf8();
    if (refuseLong(text.size(), error))
        return false;
    Stmt s;
    const char* tail = nullptr;
    tick();
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &s.st, &tail) != SQLITE_OK) {
        if (error)
            *error = failure();
        return false;
    }
    // Nothing may follow the expression: no second statement, and no RETURNING clause, which
    // would write every row before the first it answers and then report that row as a failure.
    if (!restIsEmpty(tail) || sqlite3_column_count(s.st) != 0) {
        if (error)
            *error = QStringLiteral("the condition must be a single expression");
        return false;
    }
    for (size_t i = 0; i < t.values.size(); ++i) bindValue(s.st, int(i) + 1, t.values[i]);
    if (sqlite3_step(s.st) != SQLITE_DONE) {
        if (error)
            *error = failure();
        return false;
    }
    if (rows)
        *rows = sqlite3_changes64(db_);
    return true;
}

bool ServerDatabase::PagingQuery(const TQBParcel& in, TQBParcel* out, std::vector<QByteArray>* sets,
                                 QString* error) {
    auto goods = [&](const char* name) {
        const QString n = QString::fromLatin1(name);
        return in.GoodsExists(n) ? in.FindGoods(n) : in.FindGoods(n.mid(1));
    };
    const TGoods* sqlGoods = goods("@sqlstr");
    const TGoods* pageGoods = goods("@currentpage");
    const TGoods* sizeGoods = goods("@pagesize");
    if (!sqlGoods || !pageGoods || !sizeGoods) {
        if (error)
            *error = QStringLiteral("PagingQuery expects @sqlstr, @currentpage and @pagesize");
        return false;
    }
    if (refuseNul(sqlGoods->value.toString(), error) ||
        refuseLong(sqlGoods->value.toString(), error))
        return false;
    QString inner;
    if (!rewritten(sqlGoods->value.toString(), budget_, likeStop_, &inner, error))
        return false;
    inner = inner.trimmed();
    while (inner.endsWith(u';')) inner.chop(1);
    const qint64 page = std::max<qint64>(1, pageGoods->value.toString().toLongLong());
    const qint64 size = sizeGoods->value.toString().toLongLong();
    if (size < 1) {
        if (error)
            *error = QStringLiteral("@pagesize must be at least 1");
        return false;
    }
    if (page - 1 > std::numeric_limits<qint64>::max() / size) {
        if (error)
            *error = QStringLiteral("@currentpage and @pagesize lie beyond any result");
        return false;
    }
    // The inner statement alone: one read-only statement; its declared types type the page.
    // The rows are ordered by the first column that is no picture: an index on it serves the
    // order, and rows with equal values keep the plan's order, the same on every call.
    QStringList hints;
    QString order;
    {
        Stmt s;
        const QByteArray b = inner.toUtf8();
        if (refuseLong(b.size(), error))
            return false;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, b.constData(), int(b.size()), &s.st, &tail) != SQLITE_OK) {
            if (error)
                *error = failure();
            return false;
        }
        if (!s.st || !restIsEmpty(tail) || !sqlite3_stmt_readonly(s.st) ||
            sqlite3_column_count(s.st) == 0) {
            if (error)
                *error = QStringLiteral("@sqlstr must be one SELECT statement");
            return false;
        }
        for (int c = 0; c < sqlite3_column_count(s.st); ++c) {
            const char* decl = sqlite3_column_decltype(s.st, c);
            hints << QString::fromUtf8(decl ? decl : "");
            if (order.isEmpty() && FieldTypeOfDecl(hints.last()) != int(TFieldType::ftBlob))
                order = QStringLiteral(" ORDER BY ") + QString::number(c + 1);
        }
    }
    const qint64 offset = (page - 1) * size;
    // Count and page come from one snapshot.
    const bool own = !InTransaction();
    if (own && !exec("BEGIN", error))
        return false;
    struct EndRead {
        ServerDatabase* db;
        bool own;
        ~EndRead() {
            if (own && db->InTransaction())
                db->exec("COMMIT", nullptr);
        }
    } endRead{this, own};
    const WriteStamp stamp = writeStamp();
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(inner.constData()), inner.size() * 2),
        QCryptographicHash::Sha256);
    qint64 total = 0;
    if (!cachedCount(digest, stamp, &total)) {
        Stmt s;
        const QByteArray q =
            (QStringLiteral("SELECT count(*) FROM (") + inner + QStringLiteral("\n)")).toUtf8();
        const char* tail = nullptr;
        tick();
        if (sqlite3_prepare_v2(db_, q.constData(), int(q.size()), &s.st, &tail) != SQLITE_OK ||
            !restIsEmpty(tail) || sqlite3_step(s.st) != SQLITE_ROW) {
            if (error)
                *error = s.st ? failure() : QStringLiteral("@sqlstr must be one SELECT statement");
            return false;
        }
        total = sqlite3_column_int64(s.st, 0);
        // Not inside the session's own transaction: a rollback leaves the stamp as it was.
        if (own)
            rememberCount(digest, stamp, total);
    }
    TClientDataSet pageSet;
    {
        Stmt s;
        const QByteArray q = (QStringLiteral("SELECT * FROM (") + inner + QStringLiteral("\n)") +
                              order + QStringLiteral(" LIMIT ?1 OFFSET ?2"))
                                 .toUtf8();
        tick();
        if (sqlite3_prepare_v2(db_, q.constData(), int(q.size()), &s.st, nullptr) != SQLITE_OK) {
            if (error)
                *error = failure();
            return false;
        }
        // Past the last row only the columns are read: an offset walk would step every row.
        sqlite3_bind_int64(s.st, 1, offset < total ? size : 0);
        sqlite3_bind_int64(s.st, 2, offset < total ? offset : 0);
        if (!collect(db_, s.st, &pageSet, &hints, &budget_, error))
            return false;
    }
    TClientDataSet countSet;
    countSet.AddField(QStringLiteral("allrecords"), TFieldType::ftInteger);
    countSet.CreateDataSet();
    countSet.AppendRow({QVariant(total)});
    sets->clear();
    sets->push_back(countSet.Serialize());
    sets->push_back(pageSet.Serialize());
    out->Clear();
    out->PutIntegerGoods(QStringLiteral("@allrecords"), total, 3);
    return true;
}

ServerDatabase::WriteStamp ServerDatabase::writeStamp() {
    auto pragma = [&](const char* sql) -> qint64 {
        Stmt s;
        if (sqlite3_prepare_v2(db_, sql, -1, &s.st, nullptr) != SQLITE_OK ||
            sqlite3_step(s.st) != SQLITE_ROW)
            return -1;
        return sqlite3_column_int64(s.st, 0);
    };
    // Other connections' commits move data_version, this connection's rows total_changes, and
    // any change of columns or tables schema_version.
    return {pragma("PRAGMA data_version"), pragma("PRAGMA schema_version"),
            sqlite3_total_changes64(db_)};
}

bool ServerDatabase::cachedCount(const QByteArray& digest, const WriteStamp& stamp,
                                 qint64* total) const {
    for (const PagingCount& c : counts_) {
        if (c.digest != digest)
            continue;
        if (!(c.stamp == stamp))
            return false;
        *total = c.total;
        return true;
    }
    return false;
}

void ServerDatabase::rememberCount(const QByteArray& digest, const WriteStamp& stamp,
                                   qint64 total) {
    if (stamp.data < 0 || stamp.schema < 0)
        return;
    for (auto it = counts_.begin(); it != counts_.end(); ++it) {
        if (it->digest == digest) {
            counts_.erase(it);
            break;
        }
    }
    counts_.push_front({digest, stamp, total});
    if (counts_.size() > kPagingCounts)
        counts_.pop_back();
}

bool ServerDatabase::Begin(QString* error) {
    if (InTransaction()) {
        if (error)
            *error = QStringLiteral("a transaction is already active");
        return false;
    }
    return exec("BEGIN IMMEDIATE", error);
}

bool ServerDatabase::Commit(QString* error) {
    if (!InTransaction()) {
        if (error)
            *error = QStringLiteral("no transaction is active");
        return false;
    }
    return exec("COMMIT", error);
}

bool ServerDatabase::Rollback(QString* error) {
    if (!InTransaction()) {
        if (error)
            *error = QStringLiteral("no transaction is active");
        return false;
    }
    return exec("ROLLBACK", error);
}

}  // namespace qbserver
