#pragma once
// The benchmark's database: a fresh SQLite file or a fresh PostgreSQL database on the
// cluster the benchmark was given, with the suite schema and a month of time-clock
// marks for one company.
//
// Thread: the connection belongs to the thread that opened the database.
#include "platform/core/DateTime.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zafiro::bench {

struct TTamano {
    int InEmpleados = 5000;
    int InDias = 22; // working days of March 2024 with a mark per employee
};

// What was seeded, for the report and the checks.
struct TSembrado {
    int InEmpleados = 0;
    int InMarcas = 0;
    int InIncompletas = 0; // marks without exit: logged, not settled
    int InNocturnas = 0;   // marks of the night shift
    int InDominicales = 0; // marks on Sunday 3 March
    int InFestivas = 0;    // marks on the holidays, 28 and 29 March
    int InRevision = 0;    // second marks of a day and marks of 22 hours
    QString StUsuario;     // the user the run logs in with
    QString StClave;       // its password, random for every benchmark; never shown
};

// Runs a statement with positional values (without values the text runs as it stands:
// PostgreSQL cannot prepare DDL) and returns it for reading. Throws core::EDatabaseError
// naming the statement's beginning.
QSqlQuery EjecutarSql(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores = {});

// The period every run settles: March 2024, paid on 5 April.
core::TDateTime FechaInicio();
core::TDateTime FechaFin();
core::TDateTime FechaPago();
inline constexpr int16_t kEmpresa = 1;

class TBaseBench {
public:
    // pStPgUrl empty: an SQLite file in a temporary folder; otherwise a database created
    // on that cluster and dropped again by the destructor. Throws core::EDatabaseError.
    explicit TBaseBench(const QString& pStPgUrl);
    ~TBaseBench();
    TBaseBench(const TBaseBench&) = delete;
    TBaseBench& operator=(const TBaseBench&) = delete;

    bool EsSqlite() const { return FStPgUrl.isEmpty(); }
    // Where another connection (another thread or process) opens the same database.
    const QString& Ubicacion() const { return FStUbicacion; }
    QSqlDatabase& Db() { return FDb; }

    // Schema and marks, in one transaction. Throws core::EDatabaseError.
    TSembrado Sembrar(const TTamano& pTamano);
    // Refreshes the planner's statistics, as a maintained database has them.
    void Analizar();

private:
    QString FStPgUrl;
    QString FStNombreBd;
    QTemporaryDir FDir;
    QString FStUbicacion;
    QString FStConexion;
    QSqlDatabase FDb;
};

} // namespace zafiro::bench
