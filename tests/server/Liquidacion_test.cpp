// The settlement of one batch on a real database: hours written, marks that cannot be
// settled logged and left pending, the run's flags, result codes and the progress row.
#include "tests/server/Liquidacion_test.h"

#include "server/Liquidacion.h"
#include "server/LiquidacionReglas.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::test;
using server::TEmpleadoLote;
using server::TParametrosLiquidacion;
using server::TResultadoLote;

namespace {

class Liquidacion : public TOnEveryBackend<TBdLiquidacion> {
protected:
    void Prepare() override
    {
        // 1: day shift of 8 hours; 2: night shift of 8; 3: a shift that names no hours.
        FBase->Turno(1, 8 * 60, 16 * 60, 8.0);
        FBase->Turno(2, 22 * 60, 6 * 60, 8.0);
        FBase->Turno(3, 6 * 60, 14 * 60, std::nullopt);
    }

    TBdLiquidacion& Bd() { return *FBase; }

    // Does what a run does for one batch: registers it in the progress row, then settles it. Tests
    // that need the two steps apart, or need the progress row to stay absent, call the server
    // functions directly.
    TResultadoLote Liquidar(const TParametrosLiquidacion& pParams, const std::vector<TEmpleadoLote>& pEmpleados)
    {
        TParametrosLiquidacion p = pParams;
        // RegistrarLote adds this count to the total of the progress row, so it has to match the
        // employees really passed.
        p.DoCantidad = double(pEmpleados.size());
        server::RegistrarLote(Bd().Db(), p);
        return server::LiquidarLote(Bd().Db(), p, pEmpleados, server::TOpcionesLiquidacion());
    }

    // Stores a mark with entry and exit on whole hours and returns its key, RMT_CTRR, by which the
    // tests look up its flag and its result row.
    int MarcaCompleta(double pDoEmpl, const QString& pStCont, int pInDia, int pInHoraEntr, int pInHoraSali,
                      int pInTurno = 1)
    {
        TBdLiquidacion::TMarcaPrueba m;
        m.DoCodEmpl = pDoEmpl;
        m.StNroCont = pStCont;
        m.DtDia = core::EncodeDate(2024, 3, uint16_t(pInDia));
        m.DtEntrada = Momento(pInDia, pInHoraEntr);
        // An exit hour that is not later than the entry falls on the next day: 22 and 6 give eight
        // hours across midnight, and equal hours would give 24. Such a mark must not start on the
        // 31st, because the exit would ask for day 32.
        m.DtSalida = pInHoraSali > pInHoraEntr ? Momento(pInDia, pInHoraSali) : Momento(pInDia + 1, pInHoraSali);
        m.InTurno = pInTurno;
        return Bd().Marca(m);
    }
};

// SQLite's automatic checkpoint is moved out of the writer's way during a batch: the WAL
// is still checkpointed as it fills (a batch of 600 employees writes about three times
// the limit of 1000 pages), and the connection gets its automatic checkpoint back.
TEST_P(Liquidacion, ElDiarioDeSqliteSeVuelcaDuranteElLote)
{
    if (GetParam() != TBackend::SQLite)
        GTEST_SKIP() << "the write-ahead log is SQLite's";
    const auto limite = [&] {
        QSqlQuery q(Bd().Db());
        return q.exec(QStringLiteral("PRAGMA wal_autocheckpoint")) && q.next() ? q.value(0).toInt() : -1;
    };
    ASSERT_EQ(limite(), 1000);
    ASSERT_TRUE(Bd().Db().transaction());
    std::vector<TEmpleadoLote> empleados;
    for (int e = 1; e <= 600; ++e) {
        Bd().Empleado(e, QStringLiteral("Nombre"), QStringLiteral("Apellido"));
        for (int dia = 4; dia <= 8; ++dia)
            MarcaCompleta(e, QStringLiteral("1"), dia, 8, 16);
        empleados.push_back({double(e), QStringLiteral("1")});
    }
    ASSERT_TRUE(Bd().Db().commit());
    QSqlQuery(Bd().Db()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    const TResultadoLote r = Liquidar(ParametrosMarzo(), empleados);
    EXPECT_EQ(r.InResultado, 0) << r.StMensaje.toStdString();
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI")), 600 * 5);
    EXPECT_EQ(r.Tiempos.InTransacciones, 600 + 2); // the employees, the progress row's start and close
    EXPECT_EQ(limite(), 1000);
    const qint64 paginas = QFileInfo(Bd().Ubicacion() + QStringLiteral("-wal")).size() / 4096;
    EXPECT_GT(paginas, 0);
    EXPECT_LT(paginas, 1500);
}

// ---------------------------------------------------------------------------------------
// Hours written for the settled marks

struct TCasoDia {
    const char* Nombre;
    int Dia, Entrada, Salida, Turno;
    double Trabajadas, Ordinarias, Extras, Nocturnas, Dominicales;
};

TEST_P(Liquidacion, EscribeLasHorasDeCadaMarcaYLaMarcaComoLiquidada)
{
    // March 2024: Saturday 2, Sunday 3, Monday 4, Tuesday 5, Thursday 7.
    const TCasoDia casos[] = {
        {"dia normal", 4, 7, 16, 1, 9, 8, 1, 0, 0},
        {"turno nocturno que cruza la medianoche", 5, 22, 6, 2, 8, 8, 0, 8, 0},
        {"domingo", 3, 8, 14, 1, 6, 6, 0, 0, 6},
        {"sabado hacia domingo", 2, 18, 3, 2, 9, 8, 1, 8, 3},
        {"turno sin horas: ocho por defecto", 7, 6, 16, 3, 10, 8, 2, 0, 0},
    };
    std::vector<TEmpleadoLote> empleados;
    std::vector<int> marcas;
    double codigo = 1000;
    for (const TCasoDia& c : casos) {
        ++codigo;
        Bd().Empleado(codigo, QStringLiteral("Ana"), QStringLiteral("Pérez"));
        marcas.push_back(MarcaCompleta(codigo, QStringLiteral("C-1"), c.Dia, c.Entrada, c.Salida, c.Turno));
        empleados.push_back({codigo, QStringLiteral("C-1")});
    }

    const TResultadoLote r = Liquidar(ParametrosMarzo(), empleados);
    EXPECT_EQ(r.InResultado, 0);
    EXPECT_TRUE(r.StMensaje.isEmpty()) << r.StMensaje.toStdString();

    for (size_t i = 0; i < std::size(casos); ++i) {
        const TCasoDia& c = casos[i];
        SCOPED_TRACE(c.Nombre);
        EXPECT_EQ(Bd().Liquidada(marcas[i]), QStringLiteral("S"));
        QSqlQuery q = Sql(Bd().Db(),
                          QStringLiteral("SELECT HOR_TRAB, HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI, COD_EMPL, NRO_CONT,"
                                         " FEC_SIST, FEC_PAGO, RMT_LOGP, ACT_USUA, ACT_ESTA"
                                         " FROM NM_PRELI WHERE COD_EMPR = 1 AND RMT_CTRR = ?"),
                          {marcas[i]});
        ASSERT_TRUE(q.next());
        EXPECT_NEAR(q.value(0).toDouble(), c.Trabajadas, 1e-9);
        EXPECT_NEAR(q.value(1).toDouble(), c.Ordinarias, 1e-9);
        EXPECT_NEAR(q.value(2).toDouble(), c.Extras, 1e-9);
        EXPECT_NEAR(q.value(3).toDouble(), c.Nocturnas, 1e-9);
        EXPECT_NEAR(q.value(4).toDouble(), c.Dominicales, 1e-9);
        EXPECT_EQ(q.value(5).toDouble(), empleados[i].DoCodEmpl);
        EXPECT_EQ(q.value(6).toString(), QStringLiteral("C-1"));
        EXPECT_EQ(FechaDe(q.value(7)).Val, core::EncodeDate(2024, 3, uint16_t(c.Dia)).Val);
        EXPECT_EQ(FechaDe(q.value(8)).Val, core::EncodeDate(2024, 4, 5).Val);
        EXPECT_EQ(q.value(9).toInt(), 77);
        EXPECT_EQ(q.value(10).toString(), QStringLiteral("ADMIN"));
        EXPECT_EQ(q.value(11).toString(), QStringLiteral("A"));
        EXPECT_FALSE(q.next()) << "one result row per mark";
    }
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_DLOGE")), 0);
}

// One mark that must be settled stands beside seven that must be passed over, each for one reason
// of its own. All lie on different days, so none can be held because of an overlap or a bad mark
// on its day.
TEST_P(Liquidacion, SoloTocaLasMarcasPendientesDelContratoYDelPeriodo)
{
    Bd().Empleado(2001, QStringLiteral("Luis"), QStringLiteral("Gómez"));
    const int pendiente = MarcaCompleta(2001, QStringLiteral("A"), 4, 8, 16);

    struct TExcluida {
        const char* Nombre;
        TBdLiquidacion::TMarcaPrueba Marca;
    };
    // Builds a mark that would be settled if it lay in the period; each excluded case then changes
    // the one property, or the date, that should rule it out.
    auto marca = [](int pDia, int pMes = 3) {
        TBdLiquidacion::TMarcaPrueba m;
        m.DoCodEmpl = 2001;
        m.StNroCont = QStringLiteral("A");
        m.DtDia = core::EncodeDate(2024, uint16_t(pMes), uint16_t(pDia));
        m.DtEntrada = Momento(pDia, 8, 0, pMes);
        m.DtSalida = Momento(pDia, 16, 0, pMes);
        return m;
    };
    std::vector<TExcluida> excluidas;
    excluidas.push_back({"ya liquidada", marca(5)});
    excluidas.back().Marca.StLiquidada = QStringLiteral("S");
    excluidas.push_back({"ignorada", marca(6)});
    excluidas.back().Marca.StIgnorar = QStringLiteral("S");
    excluidas.push_back({"no validada", marca(7)});
    excluidas.back().Marca.StValida = QStringLiteral("N");
    excluidas.push_back({"antes del periodo", marca(29, 2)});
    excluidas.push_back({"despues del periodo", marca(1, 4)});
    excluidas.push_back({"otro contrato", marca(8)});
    excluidas.back().Marca.StNroCont = QStringLiteral("B");
    excluidas.push_back({"otra empresa", marca(11)});
    // Same employee and same contract number, so the company alone tells this mark apart.
    excluidas.back().Marca.SmEmpr = 2;
    std::vector<int> ids;
    for (const TExcluida& e : excluidas)
        ids.push_back(Bd().Marca(e.Marca));
    // IGN_ORAR 'N' is as good as null.
    TBdLiquidacion::TMarcaPrueba noIgnorada = marca(12);
    noIgnorada.StIgnorar = QStringLiteral("N");
    const int noIgnoradaId = Bd().Marca(noIgnorada);

    const TResultadoLote r = Liquidar(ParametrosMarzo(), {{2001, QStringLiteral("A")}});
    // Code 0 shows that the excluded marks are not even listed: a listed mark that could not be
    // settled would give 2.
    EXPECT_EQ(r.InResultado, 0) << r.StMensaje.toStdString();
    EXPECT_EQ(Bd().Liquidada(pendiente), QStringLiteral("S"));
    EXPECT_EQ(Bd().Liquidada(noIgnoradaId), QStringLiteral("S"));
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI")), 2);
    for (size_t i = 0; i < excluidas.size(); ++i) {
        SCOPED_TRACE(excluidas[i].Nombre);
        // Compared with the value the mark was stored with and not with a fixed 'N', since the
        // first of them was already 'S' before the run.
        EXPECT_EQ(Valor(Bd().Db(), QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE RMT_CTRR = ?"), {ids[i]}).toString(),
                  excluidas[i].Marca.StLiquidada);
        EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI"), QStringLiteral("RMT_CTRR = ?"), {ids[i]}), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Marks that cannot be settled

struct TCasoIncompleta {
    const char* Nombre;
    bool Entrada;
    bool Salida;
    // Counts when Salida is true as well: it puts the exit at 07:00, an hour before the entry.
    bool SalidaAntes;
    // Empty stores a mark without a shift; 99 is a key that SetUp does not create. The two give
    // different reasons.
    std::optional<int> Turno;
    const char* Causa;
};

TEST_P(Liquidacion, MarcasIncompletasSeRegistranEnElLogYQuedanPendientes)
{
    const TCasoIncompleta casos[] = {
        {"sin salida", true, false, false, 1, "marcación incompleta, sin hora de salida"},
        {"sin entrada", false, true, false, 1, "marcación incompleta, sin hora de entrada"},
        {"salida antes de la entrada", true, true, true, 1, "la hora de salida es anterior a la hora de entrada"},
        {"turno desconocido", true, true, false, 99, "el turno 99 no existe para la empresa 1"},
        {"sin turno", true, true, false, std::nullopt, "la marcación no tiene turno"},
    };
    Bd().Empleado(3001, QStringLiteral("Marta"), QStringLiteral("Ruiz"));
    std::vector<int> malas;
    int dia = 4;
    for (const TCasoIncompleta& c : casos) {
        TBdLiquidacion::TMarcaPrueba m;
        m.DoCodEmpl = 3001;
        m.StNroCont = QStringLiteral("K-7");
        // Each bad mark has a day to itself, from the 4th to the 8th, so that it is reported for
        // its own cause and not held because of another. The sound mark on the 20th stays clear of
        // them for the same reason.
        m.DtDia = core::EncodeDate(2024, 3, uint16_t(dia));
        if (c.Entrada)
            m.DtEntrada = Momento(dia, 8);
        if (c.Salida)
            m.DtSalida = c.SalidaAntes ? Momento(dia, 7) : Momento(dia, 16);
        m.InTurno = c.Turno;
        malas.push_back(Bd().Marca(m));
        ++dia;
    }
    // The employee's sound mark is settled all the same.
    const int buena = MarcaCompleta(3001, QStringLiteral("K-7"), 20, 8, 16);

    const TResultadoLote r = Liquidar(ParametrosMarzo(), {{3001, QStringLiteral("K-7")}});
    // Code 2 means that the batch ran to its end but left marks unsettled; it does not undo the
    // mark that was settled.
    EXPECT_EQ(r.InResultado, 2);
    EXPECT_EQ(Bd().Liquidada(buena), QStringLiteral("S"));

    const QStringList textos = Bd().TextosLog();
    // Fatal, because the loop and the message checks below index this list.
    ASSERT_EQ(textos.size(), int(std::size(casos)));
    for (size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(casos[i].Nombre);
        // The log follows the order of the days, so line i belongs to day 4 + i, padded to two
        // digits as in "04/03/2024".
        const QString esperado = QStringLiteral("Empleado 3001, contrato K-7, marcación %1, fecha %2/03/2024: %3.")
                                     .arg(malas[i])
                                     .arg(4 + int(i), 2, 10, QLatin1Char('0'))
                                     .arg(QString::fromUtf8(casos[i].Causa));
        EXPECT_EQ(textos[int(i)], esperado);
        EXPECT_EQ(Bd().Liquidada(malas[i]), QStringLiteral("N"));
        EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI"), QStringLiteral("RMT_CTRR = ?"), {malas[i]}), 0);
    }
    // Every log row belongs to the run, so that the run's report finds it.
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_DLOGE"),
                          QStringLiteral("COD_EMPR = 1 AND RMT_LOGP = 77 AND COD_USUA = 'ADMIN' AND COD_PROG = 'ZNmCtpli'"
                                         " AND RMT_THRD = 1 AND ACT_ESTA = 'A' AND FEC_PROC IS NOT NULL")),
              int(std::size(casos)));

    // The message counts them and quotes the first causes.
    EXPECT_TRUE(r.StMensaje.startsWith(QStringLiteral("Lote 1: 5 marcaciones sin liquidar en 1 empleado.")))
        << r.StMensaje.toStdString();
    EXPECT_TRUE(r.StMensaje.contains(textos[0])) << r.StMensaje.toStdString();
    EXPECT_TRUE(r.StMensaje.contains(textos[2])) << r.StMensaje.toStdString();
    // The message quotes the first three causes; the fifth is found in the log alone.
    EXPECT_FALSE(r.StMensaje.contains(textos[4])) << r.StMensaje.toStdString();

    // A later run finds the same marks pending and logs them again; nothing is doubled.
    const TResultadoLote otra = Liquidar(ParametrosMarzo(78), {{3001, QStringLiteral("K-7")}});
    EXPECT_EQ(otra.InResultado, 2);
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 78")), int(std::size(casos)));
    // The one result row is that of the sound mark, which the second run no longer finds pending.
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI")), 1);
}

struct TCasoUltimoDia {
    const char* Nombre;
    bool ValFecFina;
    int Dia;
    bool Registrada; // logged as an error
};

// A mark without exit on the period's last day may belong to a shift still running. Only the
// combination of day 31 and no validation lets it wait quietly; on day 30 the flag changes
// nothing.
TEST_P(Liquidacion, ValidarElUltimoDiaDelPeriodo)
{
    const TCasoUltimoDia casos[] = {
        {"ultimo dia, validando", true, 31, true},
        {"ultimo dia, sin validar", false, 31, false},
        {"dia anterior, sin validar", false, 30, true},
        {"dia anterior, validando", true, 30, true},
    };
    int sesion = 100;
    for (const TCasoUltimoDia& c : casos) {
        SCOPED_TRACE(c.Nombre);
        // A session and an employee of its own for each case keep its log rows and marks apart
        // from those of the cases before it.
        ++sesion;
        const double empl = 4000 + sesion;
        Bd().Empleado(empl, QStringLiteral("Eva"), QStringLiteral("Sanz"));
        TBdLiquidacion::TMarcaPrueba m;
        m.DoCodEmpl = empl;
        m.StNroCont = QStringLiteral("1");
        m.DtDia = core::EncodeDate(2024, 3, uint16_t(c.Dia));
        m.DtEntrada = Momento(c.Dia, 8);
        const int id = Bd().Marca(m);

        TParametrosLiquidacion p = ParametrosMarzo(sesion);
        p.BoValFecFina = c.ValFecFina;
        const TResultadoLote r = Liquidar(p, {{empl, QStringLiteral("1")}});
        // A mark that is merely waiting leaves the code at 0 and the message empty, as if the
        // batch had nothing to report.
        EXPECT_EQ(r.InResultado, c.Registrada ? 2 : 0);
        EXPECT_EQ(r.StMensaje.isEmpty(), !c.Registrada) << r.StMensaje.toStdString();
        EXPECT_EQ(Bd().Contar(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = ?"), {sesion}), c.Registrada ? 1 : 0);
        // Holds in all four cases: whether it waits or is logged, the mark stays pending for a
        // later run.
        EXPECT_EQ(Bd().Liquidada(id), QStringLiteral("N"));
    }
}

TEST_P(Liquidacion, SinVerErroresElMensajeQuedaVacioPeroElLogSeEscribe)
{
    Bd().Empleado(5001, QStringLiteral("Iván"), QStringLiteral("Mora"));
    TBdLiquidacion::TMarcaPrueba m;
    m.DoCodEmpl = 5001;
    m.StNroCont = QStringLiteral("X");
    m.DtDia = core::EncodeDate(2024, 3, 4);
    m.DtEntrada = Momento(4, 8);
    const int mala = Bd().Marca(m);
    const int buena = MarcaCompleta(5001, QStringLiteral("X"), 5, 8, 16);

    TParametrosLiquidacion p = ParametrosMarzo();
    // The flag silences the message and nothing else: the result code is still 2 and the log line
    // is still written.
    p.BoVerErrores = false;
    const TResultadoLote r = Liquidar(p, {{5001, QStringLiteral("X")}});
    EXPECT_EQ(r.InResultado, 2);
    EXPECT_TRUE(r.StMensaje.isEmpty()) << r.StMensaje.toStdString();
    EXPECT_EQ(Bd().TextosLog(),
              QStringList{QStringLiteral("Empleado 5001, contrato X, marcación %1, fecha 04/03/2024: marcación incompleta, sin hora de salida.")
                              .arg(mala)});
    EXPECT_EQ(Bd().Liquidada(mala), QStringLiteral("N"));
    EXPECT_EQ(Bd().Liquidada(buena), QStringLiteral("S"));
}

// ---------------------------------------------------------------------------------------
// Shift calendar

TEST_P(Liquidacion, ActualizarCalendarioEscribeLosDiasLiquidados)
{
    for (const bool actualizar : {false, true}) {
        SCOPED_TRACE(actualizar ? "con calendario" : "sin calendario");
        const double empl = actualizar ? 6002 : 6001;
        Bd().Empleado(empl, QStringLiteral("Sara"), QStringLiteral("Vidal"));
        MarcaCompleta(empl, QStringLiteral("C"), 4, 8, 16, 1);
        MarcaCompleta(empl, QStringLiteral("C"), 5, 22, 6, 2);
        TBdLiquidacion::TMarcaPrueba incompleta;
        incompleta.DoCodEmpl = empl;
        incompleta.StNroCont = QStringLiteral("C");
        incompleta.DtDia = core::EncodeDate(2024, 3, 6);
        incompleta.DtEntrada = Momento(6, 8);
        Bd().Marca(incompleta);
        // A calendar row already there for a settled day is brought up to date.
        Sql(Bd().Db(),
            QStringLiteral("INSERT INTO NM_CALTU (COD_EMPR, COD_EMPL, NRO_CONT, FEC_CALE, COD_TURN, IND_LIQU, ACT_USUA,"
                           " ACT_HORA, ACT_ESTA) VALUES (1, ?, 'C', ?, 3, 'N', 'OTRO', ?, 'A')"),
            {empl, Bd().Fecha(core::EncodeDate(2024, 3, 5)), Bd().Fecha(core::EncodeDate(2024, 1, 1))});

        TParametrosLiquidacion p = ParametrosMarzo(actualizar ? 91 : 90);
        p.BoActCalendario = actualizar;
        EXPECT_EQ(Liquidar(p, {{empl, QStringLiteral("C")}}).InResultado, 2);

        QSqlQuery q = Sql(Bd().Db(), QStringLiteral("SELECT FEC_CALE, COD_TURN, IND_LIQU, ACT_USUA FROM NM_CALTU"
                                                     " WHERE COD_EMPR = 1 AND COD_EMPL = ? AND NRO_CONT = 'C' ORDER BY FEC_CALE"),
                          {empl});
        std::vector<std::tuple<double, int, QString, QString>> filas;
        while (q.next())
            filas.emplace_back(FechaDe(q.value(0)).Val, q.value(1).toInt(), q.value(2).toString(), q.value(3).toString());
        using F = std::tuple<double, int, QString, QString>;
        const double d4 = core::EncodeDate(2024, 3, 4).Val;
        const double d5 = core::EncodeDate(2024, 3, 5).Val;
        if (actualizar) {
            EXPECT_EQ(filas, (std::vector<F>{{d4, 1, QStringLiteral("S"), QStringLiteral("ADMIN")},
                                             {d5, 2, QStringLiteral("S"), QStringLiteral("ADMIN")}}));
        } else {
            EXPECT_EQ(filas, (std::vector<F>{{d5, 3, QStringLiteral("N"), QStringLiteral("OTRO")}}));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Result codes

TEST_P(Liquidacion, UnLoteQueNoPuedeEmpezarDevuelveUnoSinEscribirNada)
{
    Bd().Empleado(7001, QStringLiteral("Rosa"), QStringLiteral("León"));
    const int id = MarcaCompleta(7001, QStringLiteral("1"), 4, 8, 16);
    TParametrosLiquidacion p = ParametrosMarzo();
    p.DtFecInic = core::EncodeDate(2024, 4, 1);
    // Called directly, because Liquidar would first register the batch and so leave a row in
    // GN_RGPRO, which the checks below expect to be empty.
    const TResultadoLote r = server::LiquidarLote(Bd().Db(), p, {{7001, QStringLiteral("1")}}, server::TOpcionesLiquidacion());
    EXPECT_EQ(r.InResultado, 1);
    EXPECT_EQ(r.StMensaje, QStringLiteral("Lote 1: la fecha inicial es posterior a la fecha final."));

    server::TOpcionesLiquidacion franja;
    // 25 * 60 is 1500 minutes, past the 1440 of a day.
    franja.InNocheInicioMin = 25 * 60;
    const TResultadoLote r2 = server::LiquidarLote(Bd().Db(), ParametrosMarzo(), {{7001, QStringLiteral("1")}}, franja);
    EXPECT_EQ(r2.InResultado, 1);
    EXPECT_EQ(r2.StMensaje, QStringLiteral("Lote 1: la franja nocturna configurada no es válida."));

    EXPECT_EQ(Bd().Liquidada(id), QStringLiteral("N"));
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_RGPRO")), 0);
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_DLOGE")), 0);

    TParametrosLiquidacion negativo = ParametrosMarzo();
    negativo.DoCantidad = -1;
    // A negative count is refused with an exception, not with a result code, and no progress row
    // remains.
    EXPECT_THROW(server::RegistrarLote(Bd().Db(), negativo), core::EDatabaseError);
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_RGPRO")), 0);
}

// A trigger that refuses the result row of one mark: a real refusal by the database in
// the middle of the employee's work, after its marks were claimed.
void RechazarResultadoDe(TBdLiquidacion& pBd, int pInRmtCtrr)
{
    // The key is written into the statement's text, as a trigger body cannot take bound
    // parameters. The trigger has a fixed name, so this can be called once per database.
    if (pBd.EsSqlite()) {
        Sql(pBd.Db(), QStringLiteral("CREATE TRIGGER RECHAZO BEFORE INSERT ON NM_PRELI WHEN NEW.RMT_CTRR = %1"
                                     " BEGIN SELECT RAISE(ABORT, 'resultado rechazado'); END").arg(pInRmtCtrr));
    } else {
        // PostgreSQL keeps the trigger's code in a function, which must exist before the trigger
        // that names it. RETURN NEW lets the rows of the other marks through.
        Sql(pBd.Db(), QStringLiteral("CREATE FUNCTION RECHAZO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                                     " IF NEW.RMT_CTRR = %1 THEN RAISE EXCEPTION 'resultado rechazado'; END IF;"
                                     " RETURN NEW; END $$").arg(pInRmtCtrr));
        Sql(pBd.Db(), QStringLiteral("CREATE TRIGGER RECHAZO BEFORE INSERT ON NM_PRELI FOR EACH ROW EXECUTE FUNCTION RECHAZO()"));
    }
}

// Two marks share Monday 4, and the first of them is refused. Tuesday 5 and the second employee
// show how far the damage reaches: the day is undone as a whole, the rest of the batch is settled.
TEST_P(Liquidacion, UnaFilaRechazadaDejaPendienteSoloSuDia)
{
    Bd().Empleado(8001, QStringLiteral("Ana"), QStringLiteral("Gil"));
    Bd().Empleado(8002, QStringLiteral("Juan"), QStringLiteral("Paz"));
    const int rechazada = MarcaCompleta(8001, QStringLiteral("1"), 4, 8, 12);
    const int mismoDia = MarcaCompleta(8001, QStringLiteral("1"), 4, 13, 17);
    const int otroDia = MarcaCompleta(8001, QStringLiteral("1"), 5, 8, 16);
    const int otroEmpleado = MarcaCompleta(8002, QStringLiteral("1"), 4, 8, 16);
    RechazarResultadoDe(Bd(), rechazada);

    const TResultadoLote r = Liquidar(ParametrosMarzo(), {{8001, QStringLiteral("1")}, {8002, QStringLiteral("1")}});
    EXPECT_EQ(r.InResultado, 2);
    const QString linea = QStringLiteral("Empleado 8001, contrato 1, marcación %1, fecha 04/03/2024:"
                                         " la base de datos rechazó su resultado (resultado rechazado).")
                              .arg(rechazada);
    // The refused mark gets the single log line. The other mark of its day adds to the count of 2
    // in the message but gets no line of its own.
    EXPECT_EQ(Bd().TextosLog(), QStringList{linea});
    EXPECT_EQ(r.StMensaje, QStringLiteral("Lote 1: 2 marcaciones sin liquidar en 1 empleado. ") + linea);
    // The refused mark's day waits whole; the claim was rolled back with it.
    EXPECT_EQ(Bd().Liquidada(rechazada), QStringLiteral("N"));
    // The marks of a day share its ordinary hours, so settling this one alone would give it hours
    // that depend on the refused one.
    EXPECT_EQ(Bd().Liquidada(mismoDia), QStringLiteral("N"));
    EXPECT_EQ(Bd().Liquidada(otroDia), QStringLiteral("S"));
    EXPECT_EQ(Bd().Liquidada(otroEmpleado), QStringLiteral("S"));
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI")), 2);
    EXPECT_EQ(r.Lote.Pendientes[size_t(server::ECausaPendiente::Rechazada)], 1);
    EXPECT_EQ(r.Lote.Pendientes[size_t(server::ECausaPendiente::ConSuDia)], 1);
    // The progress row counts employees gone through, so the one with the refused mark is
    // included.
    EXPECT_EQ(Entero(Bd().Db(), QStringLiteral("SELECT NRO_REGI FROM GN_RGPRO")), 2);
}

// The window counts employees for its gauge; an employee's contracts come in its one term,
// and the progress row must not count it once per contract (a gauge past 100 %).
TEST_P(Liquidacion, UnEmpleadoConDosContratosAvanzaUnaVezElRegistro)
{
    Bd().Empleado(8201, QStringLiteral("Ana"), QStringLiteral("Gil"));
    Bd().Empleado(8202, QStringLiteral("Juan"), QStringLiteral("Paz"));
    MarcaCompleta(8201, QStringLiteral("1"), 4, 6, 10);
    MarcaCompleta(8201, QStringLiteral("2"), 4, 14, 18);
    MarcaCompleta(8202, QStringLiteral("1"), 4, 8, 16);
    // Whatever the order the pairs come in.
    const TResultadoLote r =
        Liquidar(ParametrosMarzo(), {{8201, QStringLiteral("1")}, {8202, QStringLiteral("1")}, {8201, QStringLiteral("2")}});
    EXPECT_EQ(r.InResultado, 0) << r.StMensaje.toStdString();
    EXPECT_EQ(r.Lote.InLiquidadas, 3);
    EXPECT_EQ(Entero(Bd().Db(), QStringLiteral("SELECT NRO_REGI FROM GN_RGPRO")), 2);
}

TEST_P(Liquidacion, ElMensajeYLaConciliacionCuentanLoQueQuedoEscrito)
{
    for (double e : {8101.0, 8102.0, 8103.0})
        Bd().Empleado(e, QStringLiteral("Eva"), QStringLiteral("Sanz"));
    // 8101: a day with a mark without exit and a sound one, and a sound day.
    TBdLiquidacion::TMarcaPrueba sinSalida;
    sinSalida.DoCodEmpl = 8101;
    sinSalida.StNroCont = QStringLiteral("1");
    sinSalida.DtDia = core::EncodeDate(2024, 3, 4);
    sinSalida.DtEntrada = Momento(4, 13);
    Bd().Marca(sinSalida);
    MarcaCompleta(8101, QStringLiteral("1"), 4, 7, 12);
    MarcaCompleta(8101, QStringLiteral("1"), 5, 8, 18);
    // 8102: a refused row, and a mark of 20 hours.
    RechazarResultadoDe(Bd(), MarcaCompleta(8102, QStringLiteral("1"), 6, 8, 16));
    TBdLiquidacion::TMarcaPrueba larga;
    larga.DoCodEmpl = 8102;
    larga.StNroCont = QStringLiteral("1");
    larga.DtDia = core::EncodeDate(2024, 3, 7);
    larga.DtEntrada = Momento(7, 6);
    larga.DtSalida = Momento(8, 2);
    Bd().Marca(larga);
    // 8103: a shift still running on the period's last day, and a sound Sunday.
    TBdLiquidacion::TMarcaPrueba enCurso = sinSalida;
    enCurso.DoCodEmpl = 8103;
    enCurso.DtDia = core::EncodeDate(2024, 3, 31);
    enCurso.DtEntrada = Momento(31, 22);
    Bd().Marca(enCurso);
    MarcaCompleta(8103, QStringLiteral("1"), 3, 8, 14);

    TParametrosLiquidacion p = ParametrosMarzo();
    p.BoValFecFina = false;
    const std::vector<TEmpleadoLote> lote{{8101, QStringLiteral("1")}, {8102, QStringLiteral("1")}, {8103, QStringLiteral("1")}};
    const TResultadoLote r = Liquidar(p, lote);
    EXPECT_EQ(r.InResultado, 2);
    // Every mark left pending counts, the running shift too.
    EXPECT_TRUE(r.StMensaje.startsWith(QStringLiteral("Lote 1: 5 marcaciones sin liquidar en 3 empleados. Empleado 8101,")))
        << r.StMensaje.toStdString();
    server::TConciliacion esperada;
    esperada.InListadas = 7;
    esperada.InLiquidadas = 2;
    esperada.Pendientes = {1, 1, 0, 1, 0, 1, 1};
    esperada.MsTrabajadas = 16 * 3600000LL;
    esperada.MsOrdinarias = 14 * 3600000LL;
    esperada.MsExtras = 2 * 3600000LL;
    esperada.MsDominicales = 6 * 3600000LL;
    EXPECT_EQ(r.Lote.Fila(), esperada.Fila());
    EXPECT_EQ(r.Sesion.Fila(), esperada.Fila());
    EXPECT_EQ(Valor(Bd().Db(), QStringLiteral("SELECT DES_RGPR FROM GN_RGPRO WHERE RMT_IPRO = 77")).toString(), esperada.Fila());
    // What the counts say is what the tables hold.
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI"), QStringLiteral("RMT_LOGP = 77")), 2);
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_CTRRE"), QStringLiteral("LIQ_UIDA = 'N'")), 5);
    EXPECT_EQ(Bd().Contar(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 77")), 3);

    // A second run of the period settles nothing and finds every pending mark with its cause.
    const TResultadoLote otra = Liquidar(ParametrosMarzo(78), lote);
    server::TConciliacion segunda = esperada;
    segunda.InListadas = 5;
    segunda.InLiquidadas = 0;
    segunda.Pendientes = {1, 1, 0, 1, 0, 1, 0};
    segunda.Pendientes[0] = 2; // validating the period's end now: the running shift is an error
    segunda.MsTrabajadas = segunda.MsOrdinarias = segunda.MsExtras = segunda.MsDominicales = 0;
    EXPECT_EQ(otra.Sesion.Fila(), segunda.Fila());
    EXPECT_TRUE(otra.StMensaje.startsWith(QStringLiteral("Lote 1: 5 marcaciones sin liquidar en 3 empleados."))) << otra.StMensaje.toStdString();
}

// Two batches of one session that finish together add up in the progress row.
TEST_P(Liquidacion, LaConciliacionDeLaSesionSumaSusLotes)
{
    Bd().Empleado(8201, QStringLiteral("Ana"), QStringLiteral("Gil"));
    Bd().Empleado(8202, QStringLiteral("Juan"), QStringLiteral("Paz"));
    MarcaCompleta(8201, QStringLiteral("1"), 4, 8, 16);
    MarcaCompleta(8202, QStringLiteral("1"), 4, 22, 6, 2);
    // Both calls use session 77 with different batch numbers, so they add to the same progress
    // row.
    const TResultadoLote uno = Liquidar(ParametrosMarzo(77, 1), {{8201, QStringLiteral("1")}});
    const TResultadoLote dos = Liquidar(ParametrosMarzo(77, 2), {{8202, QStringLiteral("1")}});
    server::TConciliacion suma = uno.Lote;
    suma.Sumar(dos.Lote);
    // The second batch returns the sum with the first, which shows that its counts were added to
    // those already stored and did not replace them.
    EXPECT_EQ(dos.Sesion, suma);
    EXPECT_EQ(suma.InLiquidadas, 2);
    EXPECT_EQ(suma.MsNocturnas, 8 * 3600000LL);
}

TEST_P(Liquidacion, SiNiSiquieraElLogSePuedeEscribirElLoteFalla)
{
    Bd().Empleado(8101, QStringLiteral("Ana"), QStringLiteral("Gil"));
    TBdLiquidacion::TMarcaPrueba m;
    m.DoCodEmpl = 8101;
    m.StNroCont = QStringLiteral("1");
    m.DtDia = core::EncodeDate(2024, 3, 4);
    m.DtEntrada = Momento(4, 8);
    const int id = Bd().Marca(m);
    TParametrosLiquidacion p = ParametrosMarzo();
    p.DoCantidad = 1;
    server::RegistrarLote(Bd().Db(), p);
    // On PostgreSQL the client statements' view of the table goes with it.
    Sql(Bd().Db(), Bd().EsSqlite() ? QStringLiteral("DROP TABLE GN_DLOGE") : QStringLiteral("DROP TABLE GN_DLOGE CASCADE"));
    try {
        server::LiquidarLote(Bd().Db(), p, {{8101, QStringLiteral("1")}}, server::TOpcionesLiquidacion());
        ADD_FAILURE() << "the batch should have failed";
    } catch (const core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error en la liquidación del lote 1: "))) << e.what();
    }
    EXPECT_EQ(Bd().Liquidada(id), QStringLiteral("N"));
}

// ---------------------------------------------------------------------------------------
// Progress row

TEST_P(Liquidacion, ElRegistroDeProgresoCuentaEmpleadosYSumaLotes)
{
    std::vector<TEmpleadoLote> lote1, lote2;
    for (int i = 1; i <= 5; ++i) {
        const double empl = 9000 + i;
        Bd().Empleado(empl, QStringLiteral("Nombre%1 ").arg(i), QStringLiteral(" Apellido%1").arg(i));
        if (i != 2) // an employee without pending marks still counts as done
            MarcaCompleta(empl, QStringLiteral("1"), 4, 8, 16);
        (i <= 3 ? lote1 : lote2).push_back({empl, QStringLiteral("1")});
    }
    const core::TDateTime antes = core::Now();
    TParametrosLiquidacion p1 = ParametrosMarzo(77, 1);
    p1.DoCantidad = 3;
    TParametrosLiquidacion p2 = ParametrosMarzo(77, 2);
    p2.DoCantidad = 2;
    server::RegistrarLote(Bd().Db(), p1);
    server::RegistrarLote(Bd().Db(), p2);

    auto fila = [&] {
        return Sql(Bd().Db(), QStringLiteral("SELECT NRO_REGI, NUM_RGPR, COD_EMPL, NOM_EMPL, FEC_RGPR, RES_RGPR FROM GN_RGPRO"
                                             " WHERE COD_EMPR = 1 AND RMT_IPRO = 77 AND COD_USUA = 'ADMIN'"
                                             " AND COD_PROG = 'ZNmCtpli'"));
    };
    {
        QSqlQuery q = fila();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        EXPECT_EQ(q.value(1).toDouble(), 5.0);
        EXPECT_FALSE(q.next()) << "one row per run";
    }

    EXPECT_EQ(server::LiquidarLote(Bd().Db(), p1, lote1, server::TOpcionesLiquidacion()).InResultado, 0);
    {
        QSqlQuery q = fila();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 3);
        EXPECT_EQ(q.value(2).toDouble(), 9003.0);
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("Nombre3 Apellido3"));
    }
    EXPECT_EQ(server::LiquidarLote(Bd().Db(), p2, lote2, server::TOpcionesLiquidacion()).InResultado, 0);
    const core::TDateTime despues = core::Now();
    QSqlQuery q = fila();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 5);
    EXPECT_EQ(q.value(1).toDouble(), 5.0);
    EXPECT_EQ(q.value(2).toDouble(), 9005.0);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Nombre5 Apellido5"));
    const double fecha = FechaDe(q.value(4)).Val;
    const double unSegundo = 1.0 / 86400.0;
    EXPECT_GE(fecha, antes.Val - unSegundo);
    EXPECT_LE(fecha, despues.Val + unSegundo);
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("P"));
    EXPECT_EQ(Bd().Contar(QStringLiteral("NM_PRELI")), 4);
}

ZAFIRO_ON_EVERY_BACKEND(Liquidacion);

} // namespace
