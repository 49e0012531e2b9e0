#pragma once
// Test context of the general library's database services: one suite runs on a SQLite
// file and on the test PostgreSQL cluster. The context holds a settings folder whose
// zafiro.ini points DBGnLibre at the test database, the suite schema applied to it (by
// the server's own function), and a caller connection of its own.
#include "contracts/SDatabase.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Variant.h"
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace zafiro::test {

class TBaseDePrueba : public TSchemaDatabase {
public:
    explicit TBaseDePrueba(TBackend pMotor) : TSchemaDatabase(pMotor)
    {
        QByteArray ini = "[BaseDatos]\n";
        if (!IsPg()) {
            ini += "Driver=SQLite\nDatabase=" + SqliteFile().toUtf8() + "\n";
        } else {
            const QUrl url = PgUrl();
            ini += "Driver=PG\nDatabase=" + PgName().toUtf8() + "\nServer=" + url.host().toUtf8()
                   + "\nPort=" + QByteArray::number(url.port(5432)) + "\nUser=" + url.userName().toUtf8() + "\n";
        }
        FHome.WriteFile(QStringLiteral("zafiro.ini"), ini);
        FConexion = NuevaConexion();
    }

    TBackend Motor() const { return Backend(); }
    const ScopedSettingsHome& Home() const { return FHome; }
    // The caller's connection, as a module would pass it to the library.
    suite::SDatabase& Conexion() { return *FConexion; }

    // A further connection to the same database, from the same settings.
    std::unique_ptr<suite::SDatabase> NuevaConexion() const
    {
        auto conexion = std::make_unique<suite::SDatabase>();
        conexion->LoadFromSettings(core::TIniFile(FHome.Path() + QStringLiteral("/zafiro.ini")), QStringLiteral("BaseDatos"));
        return conexion;
    }

    core::Variant Escalar(const QString& pStSQL, const std::vector<core::Variant>& pValores = {})
    {
        return FConexion->ExecSQLScalar(pStSQL, pValores);
    }
    int Ejecutar(const QString& pStSQL, const std::vector<core::Variant>& pValores = {})
    {
        return FConexion->ExecSQL(pStSQL, pValores);
    }
    // Schema changes go straight through QtSql, unprepared, on the schema's connection
    // (PostgreSQL cannot prepare them).
    void Ddl(const QString& pStSQL)
    {
        QSqlQuery q(Db());
        if (!q.exec(pStSQL))
            ADD_FAILURE() << "DDL failed: " << pStSQL.toStdString() << "\n" << q.lastError().text().toStdString();
    }

private:
    ScopedSettingsHome FHome;
    std::unique_ptr<suite::SDatabase> FConexion;
};

} // namespace zafiro::test
