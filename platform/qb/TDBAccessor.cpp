#include "TDBAccessor.h"

#include "TClientDataSet.h"
#include "TQBParcel.h"

// Placeholder until the transport lands: every call fails.
struct TDBAccessor::Private {
    TUserConnection* connection = nullptr;
};

TDBAccessor::TDBAccessor(QObject* parent) : QObject(parent), d(new Private) {}
TDBAccessor::~TDBAccessor() = default;
void TDBAccessor::SetConnection(TUserConnection* c) { d->connection = c; }
void TDBAccessor::SetTargetNodeId(const QString&) {}
void TDBAccessor::SetDatabaseId(const QString&) {}
TUserConnection* TDBAccessor::Connection() const { return d->connection; }
bool TDBAccessor::ReadDataset(const QString&, TClientDataSet*) { return false; }
bool TDBAccessor::ExecuteCommand(const QString&, int*) { return false; }
bool TDBAccessor::ExecuteSql(const QString&) { return false; }
bool TDBAccessor::ExecuteBatchSql(const QStringList&) { return false; }
bool TDBAccessor::AppendRecord(const QString&, const TQBParcel*) { return false; }
bool TDBAccessor::AppendRecord(const QString&, const TClientDataSet*) { return false; }
bool TDBAccessor::UpdateRecord(const QString&, const QString&, const TQBParcel*) { return false; }
bool TDBAccessor::UpdateRecord(const QString&, const QString&, const TClientDataSet*) { return false; }
bool TDBAccessor::ReadStoredProcDataset(const QString&, TQBParcel*, int*) { return false; }
bool TDBAccessor::GetStoredProcDataset(int, TClientDataSet*) { return false; }
bool TDBAccessor::BeginTrans() { return false; }
bool TDBAccessor::CommitTrans() { return false; }
bool TDBAccessor::RollbackTrans() { return false; }
QString TDBAccessor::LastError() const { return QStringLiteral("not connected"); }
