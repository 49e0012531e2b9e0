#pragma once
// Database initialisation and demo data for the application server.
//
// SeedDemo fills an empty (or demo-only) database with a realistic demo: companies with a
// logo, the program row of the pre-settlement, users, employees with one or two contracts,
// badges, cost centres, work groups, shifts, the fixed-date national holidays of the
// month's year and the next, a month of time-clock marks, countries and political
// divisions. Everything is written in one transaction: on any failure nothing
// stays. The same options, month and seed give the same rows, apart from the password
// hashes and the audit times.
//
// Thread: runs on the caller's thread with the caller's connection.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>

class QTextStream;

namespace zafiro::server {

struct TSeedOptions {
    int InEmpleados = 300;     // employees, spread over the companies
    int InDias = 22;           // days with marks per employee
    int InEmpresas = 2;        // companies
    QDate DtMes;               // any day of the month of the marks; invalid: the current month
    quint64 InSemilla = 20240501; // seed of the generator
    QString StClave;           // the demo users' password; empty: a random one
    bool BoReemplazar = false; // replace existing demo data instead of refusing
};

struct TSeedSummary {
    int InEmpresas = 0;
    int InEmpleados = 0;
    int InContratos = 0;
    int InEmpleadosDosContratos = 0;
    int InContratosSinGrupo = 0;
    int InMarcas = 0;
    int InMarcasIncompletas = 0; // without entry or without exit
    int InMarcasIgnoradas = 0;   // IGN_ORAR 'S' or not validated
    int InMarcasLiquidadas = 0;  // already settled, with their results
    int InFestivos = 0;          // holiday rows (GN_FESTI), all companies
    int InPaises = 0;
    int InDivisiones = 0;
    QDate DtDesde;               // first and last day of the month of the marks
    QDate DtHasta;
    QStringList SlUsuarios;      // user codes created
    QString StClave;             // the password of those users
    bool BoClaveGenerada = false; // true when StClave was generated (print it once)
};

// Limits of the options; ValidateSeedOptions refuses anything outside them.
inline constexpr int kMaxEmpleadosDemo = 200000;
inline constexpr int kMaxEmpresasDemo = 99;

// Throws core::Exception with a Spanish message naming the option when a value is out of
// range (the number of days is checked against the month).
void ValidateSeedOptions(const TSeedOptions& pOptions);

// Seeds the demo into pDb, whose schema must be present (ApplySchema). Refuses with
// core::Exception, writing nothing, when the database already holds demo data (unless
// pOptions.BoReemplazar, which first deletes the demo companies' rows) or holds data that
// is not the demo's. Throws core::EDatabaseError when the database fails.
TSeedSummary SeedDemo(QSqlDatabase& pDb, const TSeedOptions& pOptions);

// The command line of "seed-demo" without the subcommand itself:
//   --db <file|postgresql://…> [--employees N] [--days D] [--companies C] [--month yyyy-mm]
//   [--seed S] [--password-file F | --password-env VAR | --password P] [--replace]
// Both "--name value" and "--name=value". Throws core::Exception for an unknown option,
// a missing value or a value out of range. pStDb receives the location.
TSeedOptions ParseSeedOptions(const QStringList& pArgs, QString& pStDb);

// The subcommands. pArgs are the arguments after the subcommand name (a leading
// "init-db" or "seed-demo" is skipped). The summary goes to pOut and errors to pErr;
// the result is 0 on success, 1 when the work failed or was refused, 2 for bad options.
// Nothing is written to the database (nor an SQLite file created) when the options are bad.
int RunInitDb(const QStringList& pArgs);
int RunInitDb(const QStringList& pArgs, QTextStream& pOut, QTextStream& pErr);
int RunSeedDemo(const QStringList& pArgs);
int RunSeedDemo(const QStringList& pArgs, QTextStream& pOut, QTextStream& pErr);

} // namespace zafiro::server
