/*
 * Creates the benchmark's database, fills it with a repeatable month of marks and removes it at
 * the end. TBaseBench opens the SQLite file or PostgreSQL database in its constructor, Sembrar
 * applies the schema and writes the rows through TInsercion, and the destructor closes and drops.
 * The marks come from arithmetic on the employee number and the day, with no randomness, so two
 * databases of the same size hold the same marks and their settlements can be compared.
 * EjecutarSql is the shared way to run a statement and turn its failure into an exception.
 */
#include "bench/BenchDatos.h"

#include "platform/core/Exceptions.h"
#include "server/Passwords.h"
#include "server/Schema.h"
#include "server/ServerDb.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <vector>

namespace zafiro::bench {

QSqlQuery EjecutarSql(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores)
{
    // The query comes back executed but before its first row, so callers must call next() before
    // reading a value.
    QSqlQuery q(pDb);
    const auto falla = [&] {
        throw core::EDatabaseError(pStSql.left(60) + QStringLiteral(": ") + q.lastError().text());
    };
    if (pValores.isEmpty()) {
        if (!q.exec(pStSql))
            falla();
        return q;
    }
    if (!q.prepare(pStSql))
        falla();
    for (const QVariant& v : pValores)
        q.addBindValue(v);
    if (!q.exec())
        falla();
    return q;
}

namespace {

// Multiplies the values bound per statement: 200 rows of 16 columns bind 3200, and databases limit
// how many they accept.
constexpr int kFilasPorInsercion = 200;

// Two rows of three columns give "(?, ?, ?), (?, ?, ?)".
QString Marcadores(int pInFilas, int pInColumnas)
{
    QStringList celdas(pInColumnas, QStringLiteral("?"));
    const QString fila = QLatin1Char('(') + celdas.join(QStringLiteral(", ")) + QLatin1Char(')');
    return QStringList(pInFilas, fila).join(QStringLiteral(", "));
}

// Writes rows through multi-row inserts of a fixed width, prepared once.
class TInsercion {
public:
    // Keeps a reference to pDb, which must outlive this object. The statement for a full block is
    // prepared here once and used again for each block.
    TInsercion(QSqlDatabase& pDb, QString pStCabecera, int pInColumnas)
        : FDb(pDb), FStCabecera(std::move(pStCabecera)), FInColumnas(pInColumnas), FQryLleno(pDb)
    {
        FQryLleno.setForwardOnly(true);
        if (!FQryLleno.prepare(FStCabecera + Marcadores(kFilasPorInsercion, FInColumnas)))
            throw core::EDatabaseError(FQryLleno.lastError().text());
    }

    void Fila(const QVariantList& pValores)
    {
        // Values are kept flat, row after row, so each call must bring exactly FInColumnas of
        // them; otherwise the columns shift and the test for a full block can miss.
        FPendientes += pValores;
        if (FPendientes.size() == kFilasPorInsercion * FInColumnas)
            Vaciar();
    }

    // Has to be called once after the last row, since nothing else writes an incomplete block.
    // With 450 rows, Fila writes two blocks of 200 and this call the remaining 50.
    void Vaciar()
    {
        if (FPendientes.isEmpty())
            return;
        const int filas = int(FPendientes.size()) / FInColumnas;
        QSqlQuery resto(FDb);
        // A short block has fewer markers than the prepared statement, so it gets one of its own.
        QSqlQuery& q = filas == kFilasPorInsercion ? FQryLleno : resto;
        if (&q == &resto && !resto.prepare(FStCabecera + Marcadores(filas, FInColumnas)))
            throw core::EDatabaseError(resto.lastError().text());
        for (const QVariant& v : FPendientes)
            q.addBindValue(v);
        if (!q.exec())
            throw core::EDatabaseError(q.lastError().text());
        FPendientes.clear();
    }

private:
    QSqlDatabase& FDb;
    QString FStCabecera;
    int FInColumnas;
    QSqlQuery FQryLleno;
    QVariantList FPendientes;
};

QString NombreConexion()
{
    // A plain counter, so this must not be called from two threads at once.
    static int contador = 0;
    return QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++contador);
}

// The working days of March 2024: every weekday and Saturday 2 (Sunday 3 for the few
// who work Sundays), as many as asked for.
std::vector<int> Dias(int pInDias, bool pBoDomingo)
{
    std::vector<int> dias;
    // March 2024 yields at most 22 days, however many are asked for. Three days are 1, 2 and 4, or
    // 1, 3 and 4 for those who work Sundays; the holidays 28 and 29 appear only from 21 and 22
    // days on.
    for (int d = 1; d <= 31 && int(dias.size()) < pInDias; ++d) {
        const int semana = core::DayOfWeek(core::EncodeDate(2024, 3, uint16_t(d))); // 1 Sunday .. 7 Saturday
        const bool laborable = semana >= 2 && semana <= 6;
        if (laborable || (d == 2 && !pBoDomingo) || (d == 3 && pBoDomingo))
            dias.push_back(d);
    }
    return dias;
}

} // namespace

core::TDateTime FechaInicio() { return core::EncodeDate(2024, 3, 1); }
core::TDateTime FechaFin() { return core::EncodeDate(2024, 3, 31); }
core::TDateTime FechaPago() { return core::EncodeDate(2024, 4, 5); }

TBaseBench::TBaseBench(const QString& pStPgUrl) : FStPgUrl(pStPgUrl)
{
    if (EsSqlite()) {
        if (!FDir.isValid())
            throw core::EDatabaseError(QStringLiteral("No se pudo crear la carpeta temporal del banco de pruebas."));
        FStUbicacion = FDir.filePath(QStringLiteral("bench.db"));
    } else {
        FStNombreBd = QStringLiteral("zafiro_bench_%1").arg(QCoreApplication::applicationPid());
        const QString admin = NombreConexion();
        {
            QSqlDatabase db = server::OpenDatabase(FStPgUrl, admin);
            // The name carries the process number, which the system can reuse, so a database left
            // by an earlier process may be in the way. A database name cannot be bound as a value,
            // hence arg().
            EjecutarSql(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FStNombreBd));
            EjecutarSql(db, QStringLiteral("CREATE DATABASE %1").arg(FStNombreBd));
        }
        server::CloseDatabase(admin);
        QUrl url(FStPgUrl);
        // Only the path changes; the rest of the URL stays as given.
        url.setPath(QLatin1Char('/') + FStNombreBd);
        FStUbicacion = url.toString();
    }
    FStConexion = NombreConexion();
    FDb = server::OpenDatabase(FStUbicacion, FStConexion);
}

TBaseBench::~TBaseBench()
{
    // The handle goes before its connection, and the connection before the database is dropped or
    // the temporary folder is removed with FDir.
    FDb = QSqlDatabase();
    server::CloseDatabase(FStConexion);
    if (!EsSqlite()) {
        const QString admin = NombreConexion();
        try {
            QSqlDatabase db = server::OpenDatabase(FStPgUrl, admin);
            QSqlQuery q(db);
            // Executed directly instead of through EjecutarSql, which would throw on failure.
            // FORCE ends sessions that are still connected.
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FStNombreBd));
        } catch (const core::Exception&) {
            // The cluster is thrown away after the benchmark anyway.
        }
        server::CloseDatabase(admin);
    }
}

TSembrado TBaseBench::Sembrar(const TTamano& pTamano)
{
    // Comes before the transaction below, whose rollback therefore covers the rows alone.
    server::ApplySchema(FDb);
    TSembrado s;
    if (!FDb.transaction())
        throw core::EDatabaseError(FDb.lastError().text());
    try {
        // A fixed date instead of the clock keeps the rows equal from one run to the next.
        const QVariant ahora = server::DateValue(FDb, core::EncodeDate(2024, 2, 28));
        EjecutarSql(FDb, QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (%1, 'BENCH',"
                                     " 'Empresa del banco de pruebas', 900100200)").arg(kEmpresa));
        s.StUsuario = QStringLiteral("BENCH");
        s.StClave = server::RandomPassword();
        QSqlQuery usuario(FDb);
        usuario.prepare(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, PAS_HASH, TIP_USUA, IND_AUDI, IND_ACTI)"
                                       " VALUES (?, 'Banco de pruebas', ?, 'A', 'N', 'S')"));
        usuario.addBindValue(s.StUsuario);
        usuario.addBindValue(server::HashPassword(s.StClave));
        if (!usuario.exec())
            throw core::EDatabaseError(usuario.lastError().text());
        EjecutarSql(FDb, QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('BENCH', %1)").arg(kEmpresa));
        EjecutarSql(FDb, QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG, TIP_DOCU) VALUES ('ZNmCtpli',"
                                     " 'Preliquidación de Tiempos', 20)"));
        // Day, night and afternoon shifts; the afternoon one names no hours (8 by default).
        EjecutarSql(FDb, QStringLiteral("INSERT INTO NM_TURNO (COD_EMPR, COD_TURN, NOM_TURN, HOR_INIC, HOR_FINA, NUM_HORA) VALUES"
                                     " (%1, 1, 'Diurno', 480, 960, 8), (%1, 2, 'Nocturno', 1320, 360, 8),"
                                     " (%1, 3, 'Tarde', 840, 1320, NULL)").arg(kEmpresa));
        // Maundy Thursday and Good Friday: the last two working days are holidays.
        EjecutarSql(FDb, QStringLiteral("INSERT INTO GN_FESTI (COD_EMPR, FEC_FEST, NOM_FEST) VALUES (?, ?, 'Jueves Santo'),"
                                        " (?, ?, 'Viernes Santo')"),
                    {kEmpresa, server::DateValue(FDb, core::EncodeDate(2024, 3, 28)), kEmpresa,
                     server::DateValue(FDb, core::EncodeDate(2024, 3, 29))});
        // The last argument must match the columns named here and the values of each Fila call, 8
        // for employees and 16 for marks.
        TInsercion empleados(FDb, QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, APE_EMPL, NOM_EMPL, COD_INTE,"
                                                 " ACT_USUA, ACT_HORA, ACT_ESTA) VALUES "), 8);
        TInsercion marcas(FDb, QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS,"
                                              " COD_TURN, FEC_SIST, HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA, IGN_ORAR, ACT_USUA,"
                                              " ACT_HORA, ACT_ESTA) VALUES "), 16);
        // A null of text type, written as NULL. It also fills IGN_ORAR, which the pending filter
        // accepts as not ignored.
        const QVariant sinSalida(QMetaType(QMetaType::QString));
        static const char* const nombres[] = {"Ana", "Luis", "Marta", "Jorge", "Lucía", "Pedro", "Sofía", "Andrés"};
        static const char* const apellidos[] = {"Gómez", "Rodríguez", "Martínez", "López", "Pérez", "Díaz", "Moreno", "Rojas"};
        int rmt = 0;
        for (int e = 1; e <= pTamano.InEmpleados; ++e) {
            const double codigo = 10000000.0 + e;
            empleados.Fila({kEmpresa, codigo, QString::fromUtf8(apellidos[e % 8]), QString::fromUtf8(nombres[(e / 8) % 8]),
                            QStringLiteral("I%1").arg(e), QStringLiteral("BENCH"), ahora, QStringLiteral("A")});
            // Of every four employees two work days, one afternoons and one nights: 1 to 4 get
            // shifts 3, 1, 1 and 2.
            const int turno = e % 4 == 0 ? 2 : (e % 4 == 1 ? 3 : 1);
            const bool domingo = e % 25 == 0;
            for (int dia : Dias(pTamano.InDias, domingo)) {
                ++rmt;
                const int inicio = turno == 1 ? 8 * 60 : (turno == 2 ? 22 * 60 : 14 * 60);
                // Times are minutes from midnight of the mark's day. Entry falls between 10
                // minutes before the shift and 9 after, exit up to 149 minutes after its eight
                // hours. Employee 4 on day 1 enters at 1311 (21:51) and leaves at 1849, which
                // passes 1440 and so lands on the next day at 6:49.
                const int entrada = inicio - 10 + (e * 7 + dia * 13) % 20;
                const int salida = inicio + 8 * 60 + (e * 11 + dia * 5) % 150;
                const core::TDateTime base = core::EncodeDate(2024, 3, uint16_t(dia));
                // About one mark in 500: employee 16 on day 4 gives 496 + 4 = 500.
                const bool incompleta = (e * 31 + dia) % 500 == 0;
                // The counters overlap: a night mark on the 28th adds to both InNocturnas and
                // InFestivas.
                s.InIncompletas += incompleta ? 1 : 0;
                s.InNocturnas += turno == 2 ? 1 : 0;
                s.InDominicales += dia == 3 ? 1 : 0;
                s.InFestivas += (dia == 28 || dia == 29) ? 1 : 0;
                marcas.Fila({kEmpresa, rmt, codigo, QStringLiteral("1"), QStringLiteral("C%1").arg(e), 1 + e % 5, turno,
                             server::DateValue(FDb, base),
                             server::DateValue(FDb, core::TDateTime(base.Val + entrada / 1440.0)),
                             incompleta ? sinSalida : server::DateValue(FDb, core::TDateTime(base.Val + salida / 1440.0)),
                             QStringLiteral("S"), QStringLiteral("N"), sinSalida, QStringLiteral("BENCH"), ahora,
                             QStringLiteral("A")});
            }
        }
        // A few marks for the rules beyond one mark a day, settled the same way by both
        // sides: a second mark on Monday 4 (overtime of the day, or an overlap with an
        // afternoon shift) and a mark of 22 hours from Sunday 10, held for review.
        for (int e = 1; e <= pTamano.InEmpleados; ++e) {
            const double codigo = 10000000.0 + e;
            const int turno = e % 4 == 0 ? 2 : (e % 4 == 1 ? 3 : 1);
            // Goes on with the same rmt sequence so that mark numbers stay unique. These marks do
            // not depend on InDias and add only to InRevision and the total.
            const auto extra = [&](int pInDia, int pInEntrada, int pInSalida) {
                const core::TDateTime base = core::EncodeDate(2024, 3, uint16_t(pInDia));
                marcas.Fila({kEmpresa, ++rmt, codigo, QStringLiteral("1"), QStringLiteral("C%1").arg(e), 1 + e % 5, turno,
                             server::DateValue(FDb, base), server::DateValue(FDb, core::TDateTime(base.Val + pInEntrada / 1440.0)),
                             server::DateValue(FDb, core::TDateTime(base.Val + pInSalida / 1440.0)), QStringLiteral("S"),
                             QStringLiteral("N"), sinSalida, QStringLiteral("BENCH"), ahora, QStringLiteral("A")});
                ++s.InRevision;
            };
            // With 5000 employees this picks 16 (5, 338, up to 5000) and the next condition 5 (13,
            // 1013, up to 4013), so InRevision is 21.
            if (e % 333 == 5)
                extra(4, 19 * 60, 21 * 60);
            if (e % 1000 == 13)
                extra(10, 6 * 60, 28 * 60);
        }
        // Both buffers must be emptied before the commit, or up to 199 rows of each would be
        // missing.
        empleados.Vaciar();
        marcas.Vaciar();
        s.InEmpleados = pTamano.InEmpleados;
        s.InMarcas = rmt;
        if (!FDb.commit())
            throw core::EDatabaseError(FDb.lastError().text());
    } catch (...) {
        FDb.rollback();
        throw;
    }
    // Runs after the commit, so the statistics describe the full tables.
    Analizar();
    return s;
}

void TBaseBench::Analizar()
{
    EjecutarSql(FDb, QStringLiteral("ANALYZE"));
}

} // namespace zafiro::bench
