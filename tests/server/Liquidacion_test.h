#pragma once
// A settlement test database on either backend, with helpers to seed marks and read
// results.
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "server/Liquidacion.h"
#include "server/ServerDb.h"
#include "tests/server/SqlPrueba.h"
#include "tests/support/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <optional>
#include <utility>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace zafiro::test {

inline QString NuevoNombreConexion()
{
    // Qt keeps connections in a process-wide table keyed by name, and adding a name again replaces
    // the earlier connection. The counter gives liq_test_0, liq_test_1 and so on, even across
    // threads.
    static std::atomic<int> contador{0};
    return QStringLiteral("liq_test_%1").arg(contador++);
}

// A settlement test database (tests/support/TestDatabase.h) with helpers to seed marks
// and read results.
class TBdLiquidacion : public TSchemaDatabase {
public:
    explicit TBdLiquidacion(TBackend pMotor) : TSchemaDatabase(pMotor) {}

    bool Disponible() const { return Available(); }
    QString Ubicacion() const { return Location(); }
    bool EsSqlite() const { return Backend() == TBackend::SQLite; }

    QVariant Fecha(core::TDateTime pDt) { return server::DateValue(Db(), pDt); }

    void Empleado(double pDoCodEmpl, const QString& pStNombre, const QString& pStApellido, int pSmEmpr = 1)
    {
        Sql(Db(), QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, APE_EMPL, NOM_EMPL) VALUES (?, ?, ?, ?)"),
            {pSmEmpr, pDoCodEmpl, pStApellido, pStNombre});
    }

    void Turno(int pInTurno, int pInInicio, int pInFin, std::optional<double> pDoHoras, int pSmEmpr = 1)
    {
        Sql(Db(), QStringLiteral("INSERT INTO NM_TURNO (COD_EMPR, COD_TURN, NOM_TURN, HOR_INIC, HOR_FINA, NUM_HORA)"
                                " VALUES (?, ?, ?, ?, ?, ?)"),
            {pSmEmpr, pInTurno, QStringLiteral("Turno %1").arg(pInTurno), pInInicio, pInFin,
             pDoHoras ? QVariant(*pDoHoras) : QVariant(QMetaType(QMetaType::Double))});
    }

    // The shifts and holiday of the cases across runs: an 8-hour and a 6-hour shift (1, 6),
    // shifts 11 to 16 with hours -2, 0, 0.5, 24, 24.5 and none, and 25 March 2024 a holiday.
    void TurnosDeLasCorridas()
    {
        Turno(1, 8 * 60, 16 * 60, 8.0);
        Turno(6, 8 * 60, 14 * 60, 6.0);
        const std::pair<int, std::optional<double>> horas[] = {{11, -2.0}, {12, 0.0}, {13, 0.5}, {14, 24.0}, {15, 24.5}, {16, std::nullopt}};
        for (const auto& [turno, h] : horas)
            Turno(turno, 8 * 60, 20 * 60, h);
        Sql(Db(), QStringLiteral("INSERT INTO GN_FESTI (COD_EMPR, FEC_FEST, NOM_FEST) VALUES (1, ?, 'Festivo')"),
            {Fecha(core::EncodeDate(2024, 3, 25))});
    }

    // A test sets only the fields it varies. Left alone, a mark has shift 1, null entry and exit
    // times, 'S' in VAL_IDAD and 'N' in LIQ_UIDA.
    struct TMarcaPrueba {
        double DoCodEmpl = 0;
        QString StNroCont;
        core::TDateTime DtDia;
        std::optional<core::TDateTime> DtEntrada;
        std::optional<core::TDateTime> DtSalida;
        std::optional<int> InTurno = 1;
        QString StLiquidada = QStringLiteral("N");
        QString StValida = QStringLiteral("S");
        QString StIgnorar; // empty: null
        int SmEmpr = 1;
    };

    // Returns the mark's RMT_CTRR.
    int Marca(const TMarcaPrueba& m)
    {
        const int id = ++FUltimaMarca;
        const QVariant nulo(QMetaType(QMetaType::QString));
        Sql(Db(), QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN,"
                                " FEC_SIST, HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA, IGN_ORAR, ACT_USUA, ACT_HORA, ACT_ESTA)"
                                " VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, 'SEED', ?, 'A')"),
            {m.SmEmpr, id, m.DoCodEmpl, m.StNroCont, QStringLiteral("C%1").arg(m.DoCodEmpl),
             m.InTurno ? QVariant(*m.InTurno) : QVariant(QMetaType(QMetaType::Int)), Fecha(m.DtDia),
             m.DtEntrada ? Fecha(*m.DtEntrada) : nulo, m.DtSalida ? Fecha(*m.DtSalida) : nulo, m.StValida, m.StLiquidada,
             m.StIgnorar.isEmpty() ? nulo : QVariant(m.StIgnorar), Fecha(core::EncodeDate(2024, 1, 1))});
        return id;
    }

    int Contar(const QString& pStTabla, const QString& pStWhere = QString(), const QVariantList& pValores = {})
    {
        return Entero(Db(), QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(pStTabla, pStWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pStWhere),
                      pValores);
    }

    QString Liquidada(int pInRmtCtrr)
    {
        return Valor(Db(), QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPR = 1 AND RMT_CTRR = ?"), {pInRmtCtrr}).toString();
    }

    QStringList TextosLog()
    {
        QStringList textos;
        QSqlQuery q = Sql(Db(), QStringLiteral("SELECT TXT_ERRO FROM GN_DLOGE ORDER BY RMT_ERRO"));
        while (q.next())
            textos << q.value(0).toString();
        return textos;
    }

private:
    int FUltimaMarca = 0;
};

// The parameters of a run for company 1 over March 2024 (Friday 1 to Sunday 31).
inline server::TParametrosLiquidacion ParametrosMarzo(int32_t pInSesion = 77, int16_t pSmLote = 1)
{
    server::TParametrosLiquidacion p;
    p.SmCodEmpr = 1;
    p.InSessionID = pInSesion;
    p.StCodUsua = QStringLiteral("ADMIN");
    p.StCodProg = QStringLiteral("ZNmCtpli");
    p.DtFecInic = core::EncodeDate(2024, 3, 1);
    p.DtFecFina = core::EncodeDate(2024, 3, 31);
    p.DtFecPago = core::EncodeDate(2024, 4, 5);
    p.SmLote = pSmLote;
    return p;
}

inline core::TDateTime Momento(int pDia, int pHora, int pMinuto = 0, int pMes = 3)
{
    // Momento(4, 22, 30) is 4 March 2024 at 22:30; pMes = 4 reaches April, for a shift that ends
    // after the month does.
    return core::EncodeDateTime(2024, uint16_t(pMes), uint16_t(pDia), uint16_t(pHora), uint16_t(pMinuto), 0, 0);
}

} // namespace zafiro::test
