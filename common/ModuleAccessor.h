#pragma once
#include <QString>

class QObject;
class TDBAccessor;
class TUserConnection;

// A form's database accessor, named "dba" and set as every module sets it: no BCD values, cursor
// stability, no load balancing. The main window waits 30 s for a task and raises inside a
// transaction; the other modules wait 10 s and do not.
TDBAccessor* NewModuleAccessor(QObject* owner, int taskTimeout = 10,
                               bool raiseInTransaction = false);

// Aims the accessor at the connection's user node and the database id (the input goods
// "DatabaseId" in most modules); no connection leaves the target node empty.
void AimModuleAccessor(TDBAccessor* dba, TUserConnection* connection, const QString& databaseId);
