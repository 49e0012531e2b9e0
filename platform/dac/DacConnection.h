#pragma once
// A connection of the database access library.
//
// DriverName selects the backend: "SQLite" (embedded default) or "PG" (PostgreSQL),
// both through QtSql. ReportedDriver, when set, is what DriverName() answers and what
// "{IF <driver>}" text is resolved against, while the backend keeps running below; it
// lets a SQLite connection present itself as "MSSQL" or "ORA" so that statements
// written for those servers can be checked by their text.
//
// Settings come from Params() (see DacConnectionParams.h); the password only from a
// password file, an environment variable or libpq's own files, read at each Open and
// never kept, logged or put into a message.
//
// The connection opens on first use (a statement, a transaction, a query that runs).
// After it connected, AfterConnect runs; if it throws, the connection is closed again
// and the error reaches whoever caused the connect.
//
// Thread: a QtSql connection belongs to the thread that opened it. While connected, any
// use from another thread raises core::EDatabaseError; open one connection per thread.
// Each object registers its own QtSql connection name and removes it on Close and on
// destruction.
//
// Errors: core::EDatabaseError carrying the driver's text.
#include "platform/core/Variant.h"
#include "platform/dac/DacConnectionParams.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
class QThread;

namespace zafiro::data {
class TParams;
}

namespace zafiro::dac {

// Call before a QSqlDatabase is added outside TDacConnection when several threads may
// add their first ones at once (TDacConnection calls it itself). Thread-safe.
void PrepareQtSql();

class TDacBackend;
class TDacConnection;

using TDacConnectionEvent = std::function<void(TDacConnection* pSender)>;

class TDacConnection : public QObject {
    Q_OBJECT
public:
    explicit TDacConnection(QObject* pOwner = nullptr);
    ~TDacConnection() override; // closes (a pending transaction is rolled back)

    // ReportedDriver when set, else the backend's identifier ("SQLite", "PG").
    QString DriverName() const;
    // Changes take effect at the next Open; EDatabaseError while connected.
    void SetDriverName(const QString& pStDriver);
    QString BackendDriver() const; // the driver really used: "SQLite" or "PG"
    const QString& ReportedDriver() const { return FReportedDriver; }
    void SetReportedDriver(const QString& pStDriver) { FReportedDriver = pStDriver.trimmed(); }

    TDacConnectionParams& Params() { return FParams; }
    const TDacConnectionParams& Params() const { return FParams; }
    bool LoginPrompt() const { return false; } // credentials are never asked for

    // Does nothing when connected. A failure leaves the connection closed.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool pBoValue) { pBoValue ? Open() : Close(); }

    TDacConnectionEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    // Direct execution (opens first if needed). Parameters as in TDacQuery: by position
    // of first appearance, or by name. Returns the rows affected (0 for other statements).
    int ExecSQL(const QString& pStSQL);
    int ExecSQL(const QString& pStSQL, const std::vector<core::Variant>& pValues);
    int ExecSQL(const QString& pStSQL, const data::TParams& pParams);
    // The first column of the first row; Null when there is no row.
    core::Variant ExecSQLScalar(const QString& pStSQL, const std::vector<core::Variant>& pValues = {});

    // pBoImmediate: on SQLite the write lock is taken at once (BEGIN IMMEDIATE); on
    // PostgreSQL it changes nothing (lock rows with SELECT … FOR UPDATE).
    // EDatabaseError when a transaction is already active.
    void StartTransaction(bool pBoImmediate = false);
    // A failed commit rolls back and raises.
    void Commit();
    void Rollback(); // does nothing without a transaction
    bool InTransaction() const { return FInTransaction; }

    // The thread that opened the connection (nullptr while closed).
    QThread* OwnerThread() const { return FOwnerThread; }
    // EDatabaseError when connected and called from another thread.
    void CheckThread() const;

    // For the library's queries: opens if needed, checks the thread.
    QSqlDatabase Database();
    const TDacBackend& Backend() const; // of the open connection or of DriverName
    const QString& ConnectionName() const { return FConnectionName; }

Q_SIGNALS:
    // Before the QtSql connection goes away: queries drop their prepared statements.
    void Closing();

private:
    int Execute(const QString& pStSQL, const std::vector<core::Variant>* pValues, const data::TParams* pParams,
                core::Variant* pScalar);
    static int Finish(QSqlQuery& pQuery, core::Variant* pScalar);
    void DropDatabase();

    QString FDriverName = QStringLiteral("SQLite");
    QString FReportedDriver;
    TDacConnectionParams FParams;
    QString FConnectionName;
    mutable std::unique_ptr<TDacBackend> FBackend;
    QThread* FOwnerThread = nullptr;
    bool FConnected = false;
    bool FInTransaction = false;
};

} // namespace zafiro::dac
