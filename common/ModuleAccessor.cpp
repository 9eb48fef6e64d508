/*
 * Makes and aims the database accessor of a module form. NewModuleAccessor fixes its settings once
 * at creation, and AimModuleAccessor then points it at a connection's user node and a database id.
 */
#include "ModuleAccessor.h"

#include "TDBAccessor.h"
#include "TUserConnection.h"

TDBAccessor* NewModuleAccessor(QObject* owner, int taskTimeout, bool raiseInTransaction) {
    auto* dba = new TDBAccessor(owner);
    dba->setObjectName(QStringLiteral("dba"));
    dba->TaskTimeout = taskTimeout;
    dba->RaiseInTransaction = raiseInTransaction;
    dba->EnableBCD = false;
    dba->IsolationLevel = TIsolationLevel::CursorStability;
    dba->EnableLoadBalance = false;
    return dba;
}

void AimModuleAccessor(TDBAccessor* dba, TUserConnection* connection, const QString& databaseId) {
    dba->SetConnection(connection);
    // A null connection still sets the connection and the database id, and clears the target node
    // to an empty text.
    dba->SetTargetNodeId(connection ? connection->UserNodeId : QString());
    dba->SetDatabaseId(databaseId);
}
