/*
 * Sends the database operations of the wire protocol on a TUserConnection. Each method packs its
 * op's arguments with ByteWriter; call() puts the node and database ids in front, sends the
 * request through QbCall with TaskTimeout and returns the answer body, which the method then
 * unpacks with ByteReader. Failures are kept in LastError, which each successful call clears;
 * between a successful BeginTrans and the end of the transaction, call throws EDatabaseError
 * instead when RaiseInTransaction is set. Stored-procedure result sets are stored as raw bytes and
 * deserialised only when GetStoredProcDataset asks for one.
 */
#include "TDBAccessor.h"

#include <limits>

#include "ByteCodec.h"
#include "QBException.h"
#include "QbSession.h"
#include "QbWire.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

using namespace qbwire;

struct TDBAccessor::Private {
    TUserConnection* connection = nullptr;
    QString nodeId;
    QString databaseId;
    QString lastError;
    bool inTransaction = false;
    // The byte form of each result set from the last ReadStoredProcDataset; it is cleared at the
    // start of every such call.
    std::vector<QByteArray> procResults;
};

TDBAccessor::TDBAccessor(QObject* parent) : QObject(parent), d(new Private) {}
TDBAccessor::~TDBAccessor() = default;

void TDBAccessor::SetConnection(TUserConnection* c) {
    d->connection = c;
}
void TDBAccessor::SetTargetNodeId(const QString& nodeId) {
    d->nodeId = nodeId;
}
void TDBAccessor::SetDatabaseId(const QString& databaseId) {
    d->databaseId = databaseId;
}
TUserConnection* TDBAccessor::Connection() const {
    return d->connection;
}
QString TDBAccessor::LastError() const {
    return d->lastError;
}

namespace {
// The one-row form of a dataset's current row, so the server never guesses which row is meant.
QByteArray currentRowOf(const TClientDataSet* ds) {
    TClientDataSet one;
    // Copies the field list and then at most one row, the current one; a closed or empty source
    // gives a dataset with fields and no rows.
    for (int i = 0; i < ds->FieldCount(); ++i)
        one.AddField(ds->Fields(i)->FieldName(), ds->Fields(i)->DataType());
    one.CreateDataSet();
    if (ds->Active() && ds->RecordCount() > 0) {
        std::vector<QVariant> row;
        for (int i = 0; i < ds->FieldCount(); ++i) row.push_back(ds->Cell(ds->CurrentRow(), i));
        one.AppendRow(std::move(row));
    }
    return one.Serialize();
}
}  // namespace

// Sends one request with the node and database ids in front. A failure is kept in LastError;
// inside a transaction it raises when the accessor is set to.
bool TDBAccessor::call(quint16 op, const QByteArray& args, QByteArray* body) {
    ByteWriter w;
    w.text(d->nodeId);
    w.text(d->databaseId);
    // The op's arguments follow the two id texts, matching the node, db order of the op table.
    const QbSession::Reply r = QbCall(d->connection, op, w.data() + args, TaskTimeout);
    if (r.ok) {
        if (body)
            *body = r.body;
        d->lastError.clear();
        return true;
    }
    d->lastError = r.error;
    // lastError is set before the throw, so it can still be read after the exception is caught.
    if (RaiseInTransaction && d->inTransaction)
        throw EDatabaseError(r.error);
    return false;
}

bool TDBAccessor::ReadDataset(const QString& sql, TClientDataSet* dataset) {
    if (!dataset) {
        d->lastError = QStringLiteral("no dataset given");
        return false;
    }
    ByteWriter w;
    w.text(sql);
    QByteArray body;
    if (!call(OpReadDataset, w.data(), &body))
        return false;
    // The answer is the dataset's length and bytes; the dataset keeps the answer itself.
    ByteReader r(body);
    const quint32 length = r.u32();
    QString error;
    // The length must cover exactly the rest of the body: a 104-byte body needs a length of 100.
    if (!r.ok() || qsizetype(length) != r.remaining()) {
        d->lastError = QStringLiteral("malformed dataset: wrong length");
        return false;
    }
    // Dropping the 4-byte prefix leaves just the dataset bytes, which Deserialize keeps as its
    // shared wire_ instead of copying them.
    body.remove(0, 4);
    if (!dataset->Deserialize(body, &error)) {
        d->lastError = QStringLiteral("malformed dataset: %1").arg(error);
        return false;
    }
    return true;
}

bool TDBAccessor::ExecuteCommand(const QString& sql, int* rowsAffected) {
    ByteWriter w;
    w.text(sql);
    QByteArray body;
    if (!call(OpExecuteCommand, w.data(), &body))
        return false;
    ByteReader r(body);
    const qint64 n = r.i64();
    if (rowsAffected)
        *rowsAffected = int(n);
    return true;
}

bool TDBAccessor::ExecuteSql(const QString& sql) {
    return ExecuteCommand(sql, nullptr);
}

bool TDBAccessor::ExecuteBatchSql(const QStringList& statements) {
    ByteWriter w;
    // The count comes first, so the server knows how many texts follow.
    w.u32(quint32(statements.size()));
    for (const QString& s : statements) w.text(s);
    return call(OpExecuteBatch, w.data(), nullptr);
}

namespace {
QByteArray recordArgs(const QString& table, const QString* condition, quint8 kind,
                      const QByteArray& row) {
    ByteWriter w;
    w.text(table);
    // Only updates pass a condition; a null pointer leaves it out and gives the append layout of
    // table, kind, row.
    if (condition)
        w.text(*condition);
    w.u8(kind);
    w.bytes(row);
    return w.take();
}
}  // namespace

bool TDBAccessor::AppendRecord(const QString& table, const TQBParcel* row) {
    // A missing or empty parcel is refused here, without sending a request.
    if (!row || row->GoodsCount() == 0) {
        d->lastError = QStringLiteral("the parcel holds no goods");
        return false;
    }
    return call(OpAppendRecord, recordArgs(table, nullptr, RowParcel, row->Serialize()), nullptr);
}

bool TDBAccessor::AppendRecord(const QString& table, const TClientDataSet* row) {
    if (!row || !row->Active() || row->RecordCount() == 0) {
        d->lastError = QStringLiteral("the dataset holds no row");
        return false;
    }
    return call(OpAppendRecord, recordArgs(table, nullptr, RowDataSet, currentRowOf(row)), nullptr);
}

bool TDBAccessor::UpdateRecord(const QString& table, const QString& condition, const TQBParcel* row,
                               int* rowsAffected) {
    if (!row || row->GoodsCount() == 0) {
        d->lastError = QStringLiteral("the parcel holds no goods");
        return false;
    }
    return update(recordArgs(table, &condition, RowParcel, row->Serialize()), rowsAffected);
}

bool TDBAccessor::UpdateRecord(const QString& table, const QString& condition,
                               const TClientDataSet* row, int* rowsAffected) {
    if (!row || !row->Active() || row->RecordCount() == 0) {
        d->lastError = QStringLiteral("the dataset holds no row");
        return false;
    }
    return update(recordArgs(table, &condition, RowDataSet, currentRowOf(row)), rowsAffected);
}

// The server answers an update with the count of rows it changed.
bool TDBAccessor::update(const QByteArray& args, int* rowsAffected) {
    QByteArray body;
    if (!call(OpUpdateRecord, args, &body))
        return false;
    // When the caller does not want the count, the body is not parsed at all.
    if (!rowsAffected)
        return true;
    ByteReader r(body);
    const qint64 n = r.i64();
    // The count must fit the int out-parameter; a negative value or one above INT_MAX counts as
    // malformed.
    if (!r.ok() || n < 0 || n > std::numeric_limits<int>::max()) {
        d->lastError = QStringLiteral("malformed update answer");
        return false;
    }
    *rowsAffected = int(n);
    return true;
}

bool TDBAccessor::ReadStoredProcDataset(const QString& procedure, TQBParcel* parameters,
                                        int* resultSetCount) {
    d->procResults.clear();
    if (!parameters) {
        d->lastError = QStringLiteral("no parameter parcel given");
        return false;
    }
    ByteWriter w;
    w.text(procedure);
    w.bytes(parameters->Serialize());
    QByteArray body;
    if (!call(OpStoredProc, w.data(), &body))
        return false;
    ByteReader r(body);
    TQBParcel out;
    // The answer is a parcel's bytes, a u32 count, then that many dataset byte blocks; the loop
    // stops at the first read that fails.
    const bool parcelOk = out.Deserialize(r.bytes());
    const quint32 n = r.u32();
    std::vector<QByteArray> sets;
    for (quint32 i = 0; i < n && r.ok(); ++i) sets.push_back(r.bytes());
    if (!r.ok() || !parcelOk) {
        d->lastError = QStringLiteral("malformed stored procedure answer");
        return false;
    }
    // Only goods whose direction is 2 or 3 are written back into the caller's parcel; the others
    // stay as they were sent.
    for (const TGoods& g : out.Goods())
        if (g.direction == 2 || g.direction == 3)
            parameters->PutGoods(g);
    // The result sets are stored only after the whole answer has been checked, so a malformed
    // answer leaves none.
    d->procResults = std::move(sets);
    if (resultSetCount)
        *resultSetCount = int(d->procResults.size());
    return true;
}

bool TDBAccessor::GetStoredProcDataset(int index, TClientDataSet* dataset) {
    // The index counts from 0, in the order the server sent the result sets.
    if (!dataset || index < 0 || index >= int(d->procResults.size())) {
        d->lastError = QStringLiteral("no result set %1").arg(index);
        return false;
    }
    QString error;
    if (!dataset->Deserialize(d->procResults[size_t(index)], &error)) {
        d->lastError = error;
        return false;
    }
    return true;
}

bool TDBAccessor::BeginTrans() {
    if (!call(OpBeginTrans, QByteArray(), nullptr))
        return false;
    // The flag is set only once the server accepts, so a failed BeginTrans never raises.
    d->inTransaction = true;
    return true;
}

bool TDBAccessor::CommitTrans() {
    const bool ok = call(OpCommitTrans, QByteArray(), nullptr);
    // A failed commit leaves the transaction open on this side, so later failures still raise and
    // a rollback can follow.
    if (ok)
        d->inTransaction = false;
    return ok;
}

bool TDBAccessor::RollbackTrans() {
    // The transaction is over on this side whatever the answer: a lost session rolls back too.
    d->inTransaction = false;
    // Because the flag is already cleared, a failed rollback is only reported and never raises.
    return call(OpRollbackTrans, QByteArray(), nullptr);
}
