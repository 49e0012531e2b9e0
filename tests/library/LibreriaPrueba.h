#pragma once
// Test context of the general library's database services: one suite runs on a SQLite
// file and on the test PostgreSQL cluster. The context holds a settings folder whose
// zafiro.ini points DBGnLibre at the test database, the suite schema applied to it, and
// a caller connection of its own.
#include "contracts/SDatabase.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Variant.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace zafiro::test {

enum class TMotor { SQLite, PG };

inline std::string NombreMotor(const ::testing::TestParamInfo<TMotor>& pInfo)
{
    return pInfo.param == TMotor::SQLite ? "SQLite" : "PG";
}

class TBaseDePrueba {
public:
    explicit TBaseDePrueba(TMotor pMotor) : FMotor(pMotor)
    {
        QByteArray ini = "[BaseDatos]\n";
        if (pMotor == TMotor::SQLite) {
            FArchivo = FHome.Path() + QStringLiteral("/prueba.db");
            ini += "Driver=SQLite\nDatabase=" + FArchivo.toUtf8() + "\n";
        } else {
            FPg = std::make_unique<ScopedPgDatabase>();
            const QUrl url(FPg->Url());
            ini += "Driver=PG\nDatabase=" + FPg->Name().toUtf8() + "\nServer=" + url.host().toUtf8()
                   + "\nPort=" + QByteArray::number(url.port(5432)) + "\nUser=" + url.userName().toUtf8() + "\n";
        }
        FHome.WriteFile(QStringLiteral("zafiro.ini"), ini);
        FConexion = NuevaConexion();
        AplicarEsquema();
    }

    TMotor Motor() const { return FMotor; }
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
    // Schema changes go straight through QtSql, unprepared, on a connection of their own
    // (PostgreSQL cannot prepare them).
    void Ddl(const QString& pStSQL)
    {
        const QString nombre = QStringLiteral("ddl_%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::contains(nombre) ? QSqlDatabase::database(nombre) : AbrirDdl(nombre);
            QSqlQuery q(db);
            if (!q.exec(pStSQL))
                ADD_FAILURE() << "DDL failed: " << pStSQL.toStdString() << "\n" << q.lastError().text().toStdString();
        }
    }
    ~TBaseDePrueba()
    {
        const QString nombre = QStringLiteral("ddl_%1").arg(quintptr(this));
        if (QSqlDatabase::contains(nombre)) {
            QSqlDatabase::database(nombre).close();
            QSqlDatabase::removeDatabase(nombre);
        }
    }

private:
    QSqlDatabase AbrirDdl(const QString& pStNombre) const
    {
        QSqlDatabase db;
        if (FMotor == TMotor::SQLite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), pStNombre);
            db.setDatabaseName(FArchivo);
        } else {
            const QUrl url(FPg->Url());
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), pStNombre);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setDatabaseName(FPg->Name());
        }
        if (!db.open())
            ADD_FAILURE() << "cannot open the DDL connection: " << db.lastError().text().toStdString();
        return db;
    }

    void AplicarEsquema()
    {
        const QString archivo = SourceDir()
                                + (FMotor == TMotor::SQLite ? QStringLiteral("/server/schema/sqlite.sql")
                                                            : QStringLiteral("/server/schema/postgresql.sql"));
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << archivo.toStdString();
        QString texto = QString::fromUtf8(f.readAll());
        texto.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
        for (const QString& sentencia : texto.split(QLatin1Char(';')))
            if (!sentencia.trimmed().isEmpty())
                Ddl(sentencia);
    }

    TMotor FMotor;
    ScopedSettingsHome FHome;
    QString FArchivo;
    std::unique_ptr<ScopedPgDatabase> FPg;
    std::unique_ptr<suite::SDatabase> FConexion;
};

// Skips a PostgreSQL case when no cluster was started.
#define ZAFIRO_REQUIRE_MOTOR(pMotor)                 \
    do {                                             \
        if ((pMotor) == ::zafiro::test::TMotor::PG)  \
            ZAFIRO_REQUIRE_PG();                     \
    } while (0)

} // namespace zafiro::test
