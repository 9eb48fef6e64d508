#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "QbExport.h"

class TUserConnection;
class TClientDataSet;
class TQBParcel;

enum class TIsolationLevel { ReadUncommitted, CursorStability, RepeatableRead, Serializable };

// Database calls through the user connection. Every call answers True or False; a failed call
// leaves its reason in LastError. With RaiseInTransaction set, a failure inside a transaction
// raises EDatabaseError instead of answering False.
class QB_API TDBAccessor : public QObject {
    Q_OBJECT
public:
    explicit TDBAccessor(QObject* parent = nullptr);
    ~TDBAccessor() override;

    int TaskTimeout = 10;  // seconds
    bool RaiseInTransaction = false;
    bool EnableBCD = false;
    TIsolationLevel IsolationLevel = TIsolationLevel::CursorStability;
    bool EnableLoadBalance = false;

    void SetConnection(TUserConnection* connection);
    void SetTargetNodeId(const QString& nodeId);
    void SetDatabaseId(const QString& databaseId);
    TUserConnection* Connection() const;

    // Read: the dataset is refilled and open on the rows; on failure it is left as it was.
    bool ReadDataset(const QString& sql, TClientDataSet* dataset);
    // Command: one statement; rowsAffected receives the count when given.
    bool ExecuteCommand(const QString& sql, int* rowsAffected = nullptr);
    bool ExecuteSql(const QString& sql);
    // All statements or none.
    bool ExecuteBatchSql(const QStringList& statements);
    // A row of named values: a parcel (one goods per column) or a one-row dataset. Only the
    // columns that carry a value are written; the key never is. A parcel with no goods answers
    // False at once, without contacting the server. An update answers True also when its
    // condition matched no row; rowsAffected, when given, receives the count of rows changed.
    bool AppendRecord(const QString& table, const TQBParcel* row);
    bool AppendRecord(const QString& table, const TClientDataSet* row);
    bool UpdateRecord(const QString& table, const QString& condition, const TQBParcel* row,
                      int* rowsAffected = nullptr);
    bool UpdateRecord(const QString& table, const QString& condition, const TClientDataSet* row,
                      int* rowsAffected = nullptr);
    // Stored procedure: output parameters come back into the parcel; the result sets are kept
    // for GetStoredProcDataset.
    bool ReadStoredProcDataset(const QString& procedure, TQBParcel* parameters,
                               int* resultSetCount = nullptr);
    bool GetStoredProcDataset(int index, TClientDataSet* dataset);
    // Transactions of this accessor's session.
    bool BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();

    QString LastError() const;

private:
    bool call(quint16 op, const QByteArray& args, QByteArray* body);
    bool update(const QByteArray& args, int* rowsAffected);
    struct Private;
    std::unique_ptr<Private> d;
};
