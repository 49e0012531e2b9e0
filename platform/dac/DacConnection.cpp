#include "platform/dac/DacConnection.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBackend_p.h"
#include "platform/dac/DacPassword.h"
#include "platform/dac/DacSqlError_p.h"
#include "platform/dac/DacValues.h"
#include "platform/dac/SqlText.h"
#include "platform/data/Params.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <mutex>

namespace zafiro::dac {

namespace {

// QtSql's registry of names is shared by the whole process, and adding a name twice replaces the
// earlier connection. The atomic counter keeps names distinct even for objects created on
// different threads; the first is zafiro_dac_1.
QString NewConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("zafiro_dac_%1").arg(++counter);
}

// Reads the password from where the settings say; empty when they name no source
// (PostgreSQL then looks in ~/.pgpass itself).
QString ConfiguredPassword(const TDacConnectionParams& pParams)
{
    // The file wins over the environment variable when both are set. A blank setting counts as not
    // set.
    const QString file = pParams.Value(QStringLiteral("PasswordFile"));
    if (!file.trimmed().isEmpty())
        return ReadPasswordFile(file);
    const QString env = pParams.Value(QStringLiteral("PasswordEnv"));
    if (!env.trimmed().isEmpty())
        return ReadPasswordEnv(env);
    return {};
}

} // namespace

// QtSql registers the clean-up of its driver table the first time the table is used,
// behind a plain flag: two threads adding their first connections at once may both
// register it, and at the application's end the clean-up then registers itself again
// forever (the process never exits). The first use is made once, on one thread.
void PrepareQtSql()
{
    static std::once_flag once;
    std::call_once(once, [] { (void)QSqlDatabase::drivers(); });
}

// The name is fixed for the object's life, so each reopening registers under the same one.
TDacConnection::TDacConnection(QObject* pOwner) : QObject(pOwner), FConnectionName(NewConnectionName()) {}

// Unlike Close, this calls neither BeforeDisconnect nor AfterDisconnect and does not check the
// thread; queries still get Closing so that they can release their statements first.
TDacConnection::~TDacConnection()
{
    try {
        if (FConnected) {
            Q_EMIT Closing();
            DropDatabase();
        }
    } catch (...) {
        // A destructor reports nothing; the QtSql connection is gone either way.
    }
}

QString TDacConnection::DriverName() const
{
    return FReportedDriver.isEmpty() ? BackendDriver() : FReportedDriver;
}

void TDacConnection::SetDriverName(const QString& pStDriver)
{
    // The name is not validated here. Dropping the backend makes the next Backend() call build one
    // for the new name, and an unknown name fails there.
    if (FConnected)
        throw core::EDatabaseError(QStringLiteral("No se puede cambiar el controlador de una conexión abierta"));
    FDriverName = pStDriver.trimmed();
    FBackend.reset();
}

QString TDacConnection::BackendDriver() const
{
    try {
        return Backend().Identifier();
    } catch (const core::EDatabaseError&) {
        return FDriverName; // not one we can run; Open will say so
    }
}

// Created on first need, hence the mutable member. If MakeBackend throws, FBackend stays empty and
// the next call tries again. The reference is valid until SetDriverName discards the object.
const TDacBackend& TDacConnection::Backend() const
{
    if (!FBackend)
        FBackend = MakeBackend(FDriverName);
    return *FBackend;
}

bool TDacConnection::Connected() const
{
    return FConnected;
}

// A closed connection passes from any thread, because the thread that opens it next becomes its
// owner.
void TDacConnection::CheckThread() const
{
    if (FConnected && QThread::currentThread() != FOwnerThread)
        throw core::EDatabaseError(
            QStringLiteral("La conexión de base de datos pertenece a otro hilo; cada hilo debe abrir su propia conexión"));
}

void TDacConnection::Open()
{
    if (FConnected) {
        CheckThread();
        return;
    }
    const TDacBackend& backend = Backend();
    if (BeforeConnect)
        BeforeConnect(this);
    QString password = ConfiguredPassword(FParams);
    const QString where = backend.Describe(FParams);
    PrepareQtSql();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(backend.QtDriver(), FConnectionName);
        QString why;
        bool ok = db.isValid();
        if (!ok) {
            why = QStringLiteral("el controlador %1 de QtSql no está instalado").arg(backend.QtDriver());
        } else {
            try {
                backend.Configure(db, FParams, password);
            } catch (...) {
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(FConnectionName);
                throw;
            }
            ok = db.open();
            // Nothing needs the password once the session exists; do not keep it around.
            db.setPassword(QString());
            if (!ok)
                why = HideSecret(SqlErrorText(db.lastError()), password);
        }
        password.fill(QChar(u'\0'));
        password.clear();
        if (!ok) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FConnectionName);
            throw core::EDatabaseError(QStringLiteral("No se pudo conectar a la base de datos %1: %2").arg(where, why));
        }
        try {
            backend.Prepare(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FConnectionName);
            throw;
        }
    }
    FOwnerThread = QThread::currentThread();
    FConnected = true;
    FInTransaction = false;
    if (AfterConnect) {
        try {
            AfterConnect(this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

// BeforeDisconnect can still run statements, and if it throws the connection stays open. Closing
// must come before DropDatabase, so that prepared statements go while the driver exists.
// AfterDisconnect already sees a closed connection.
void TDacConnection::Close()
{
    if (!FConnected)
        return;
    CheckThread();
    if (BeforeDisconnect)
        BeforeDisconnect(this);
    Q_EMIT Closing();
    DropDatabase();
    if (AfterDisconnect)
        AfterDisconnect(this);
}

void TDacConnection::DropDatabase()
{
    {
        // The false argument keeps QtSql from opening the connection just to look it up.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isValid()) {
            if (FInTransaction)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnected = false;
    FInTransaction = false;
    FOwnerThread = nullptr;
}

// The caller receives a copy and should let it go before the connection closes.
QSqlDatabase TDacConnection::Database()
{
    Open();
    return QSqlDatabase::database(FConnectionName, false);
}

int TDacConnection::ExecSQL(const QString& pStSQL)
{
    return Execute(pStSQL, nullptr, nullptr, nullptr);
}

int TDacConnection::ExecSQL(const QString& pStSQL, const std::vector<core::Variant>& pValues)
{
    return Execute(pStSQL, &pValues, nullptr, nullptr);
}

int TDacConnection::ExecSQL(const QString& pStSQL, const data::TParams& pParams)
{
    return Execute(pStSQL, nullptr, &pParams, nullptr);
}

core::Variant TDacConnection::ExecSQLScalar(const QString& pStSQL, const std::vector<core::Variant>& pValues)
{
    core::Variant result = core::Variant::Null();
    Execute(pStSQL, &pValues, nullptr, &result);
    return result;
}

// At most one of pValues and pParams is given. cmd.Uses lists, for each placeholder, an index into
// cmd.Names. With Names {A, B} and Uses {0, 1, 0}, two values are expected and three are bound: A,
// B, A.
int TDacConnection::Execute(const QString& pStSQL, const std::vector<core::Variant>* pValues, const data::TParams* pParams,
                            core::Variant* pScalar)
{
    QSqlDatabase db = Database();
    const TSqlCommand cmd = PrepareCommand(pStSQL, DriverName());
    // An empty list passes here; if the statement has parameters, the binding loop reports the
    // first one by name.
    if (pValues && !pValues->empty() && int(pValues->size()) != cmd.Names.size())
        throw core::EDatabaseError(QStringLiteral("La sentencia tiene %1 parámetros y se dieron %2 valores")
                                       .arg(cmd.Names.size())
                                       .arg(pValues->size()));
    if (!pValues && !pParams && !cmd.Names.isEmpty())
        throw core::EDatabaseError(QStringLiteral("No se ha asignado el parámetro '%1'").arg(cmd.Names.first()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Without parameters the text goes as it is: PostgreSQL prepares only data statements.
    if (cmd.Uses.empty()) {
        if (!q.exec(cmd.Native))
            throw core::EDatabaseError(SqlErrorText(q.lastError()));
        return Finish(q, pScalar);
    }
    if (!q.prepare(cmd.Native))
        throw core::EDatabaseError(SqlErrorText(q.lastError()));
    for (int use : cmd.Uses) {
        const QString& name = cmd.Names[use];
        // A named parameter brings its own data type to the conversion; a positional value has
        // none, so it goes as ftUnknown.
        if (pParams) {
            const data::TParam& p = pParams->ParamByName(name);
            q.addBindValue(ToQtValue(p.Value(), p.DataType(), name));
        } else if (pValues->empty()) {
            throw core::EDatabaseError(QStringLiteral("No se ha asignado el parámetro '%1'").arg(name));
        } else {
            q.addBindValue(ToQtValue((*pValues)[size_t(use)], data::TFieldType::ftUnknown, name));
        }
    }
    if (!q.exec())
        throw core::EDatabaseError(SqlErrorText(q.lastError()));
    return Finish(q, pScalar);
}

// pScalar keeps the caller's initial value when there is no row. QtSql answers -1 when the
// affected count is unknown, and that is returned as 0.
int TDacConnection::Finish(QSqlQuery& q, core::Variant* pScalar)
{
    if (pScalar && q.isSelect() && q.next())
        *pScalar = FromQtValue(q.value(0), data::TFieldType::ftUnknown, QString());
    const int rows = q.isSelect() ? 0 : q.numRowsAffected();
    return rows < 0 ? 0 : rows;
}

void TDacConnection::StartTransaction(bool pBoImmediate)
{
    QSqlDatabase db = Database();
    if (FInTransaction)
        throw core::EDatabaseError(QStringLiteral("Ya hay una transacción activa en la conexión"));
    QSqlQuery q(db);
    ExecOrThrow(q, Backend().BeginStatement(pBoImmediate));
    // Set only after the statement succeeded, so a failed BEGIN does not leave a transaction
    // marked as active.
    FInTransaction = true;
}

void TDacConnection::Commit()
{
    if (!FInTransaction)
        throw core::EDatabaseError(QStringLiteral("No hay una transacción activa que confirmar"));
    CheckThread();
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // The reason is saved before the rollback. A refused COMMIT can leave the transaction
        // open, as when SQLite is busy, so ROLLBACK ends it; its own result is ignored because the
        // commit error is the one to report.
        const QString why = SqlErrorText(q.lastError());
        QSqlQuery r(db);
        r.exec(QStringLiteral("ROLLBACK"));
        FInTransaction = false;
        throw core::EDatabaseError(why);
    }
    FInTransaction = false;
}

void TDacConnection::Rollback()
{
    if (!FInTransaction)
        return;
    CheckThread();
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    QSqlQuery q(db);
    // Cleared before the statement runs, so the object leaves the transaction state even if
    // ROLLBACK raises.
    FInTransaction = false;
    ExecOrThrow(q, QStringLiteral("ROLLBACK"));
}

} // namespace zafiro::dac
