// The settlement over days across runs, on a real database: a run settles some marks,
// then marks are added and a second run settles them against what the days already
// hold: the day's ordinary hours paid once, overlaps with settled marks and across the
// employee's contracts held, impossible shift hours refused, every pending mark counted
// under its one cause.
#include "tests/server/Liquidacion_test.h"

#include "server/Liquidacion.h"

#include <gtest/gtest.h>
#include <map>

using namespace zafiro;
using namespace zafiro::test;
using server::ECausaPendiente;
using server::TEmpleadoLote;
using server::TParametrosLiquidacion;
using server::TResultadoLote;

namespace {

using C = ECausaPendiente;

// March 2024: Sunday 10, Monday 4 and 25 (25 a holiday of the company), Sunday 31.
struct TInstante {
    int Dia = 0, Hora = 0, Minuto = 0, Segundo = 0; // day 0: none
};

struct TMarcaCaso {
    const char* Contrato;
    TInstante Entrada, Salida;
    int Turno = 1;
};

// A settled mark with its hours, or a pending one with its cause and logged reason, in
// which "#n" stands for the number of the case's n-th mark (counting from 1, the first
// run's marks first).
struct TEsperada {
    bool Liquidar;
    double Ordinarias = 0, Extras = 0, Nocturnas = 0, Dominicales = 0;
    C Causa = C::Invalida;
    const char* Motivo = ""; // empty: nothing logged
};

TEsperada L(double o, double e, double n = 0, double d = 0) { return {true, o, e, n, d}; }
TEsperada P(C c, const char* m = "") { return {false, 0, 0, 0, 0, c, m}; }

struct TCasoCorridas {
    const char* Nombre;
    std::vector<TMarcaCaso> Primera; // settled by the first run (all of them must settle)
    std::vector<TMarcaCaso> Segunda; // added afterwards, settled by the second run
    std::vector<TEsperada> Esperadas; // one per mark of the second run
    bool ValFecFina = true;           // of the second run
};

TMarcaCaso M(const char* c, TInstante e, TInstante s, int t = 1) { return {c, e, s, t}; }

const std::vector<TCasoCorridas>& Casos()
{
    static const std::vector<TCasoCorridas> casos = {
        // A day settled, then a mark added to it.
        {"SoloQuedanLasOrdinariasQueElDiaNoPago", {M("1", {4, 8}, {4, 14})}, {M("1", {4, 15}, {4, 19})}, {L(2, 2)}},
        {"ElDiaYaPagoSusOrdinarias", {M("1", {4, 8}, {4, 16})}, {M("1", {4, 17}, {4, 19})}, {L(0, 2)}},
        {"ExtrasNocturnas", {M("1", {4, 8}, {4, 16})}, {M("1", {4, 18}, {4, 22})}, {L(0, 4, 3)}},
        {"ExtrasEnFestivo", {M("1", {25, 8}, {25, 16})}, {M("1", {25, 17}, {25, 19})}, {L(0, 2, 0, 2)}},
        {"ExtrasEnDomingo", {M("1", {10, 8}, {10, 16})}, {M("1", {10, 17}, {10, 19})}, {L(0, 2, 0, 2)}},
        {"UnaMarcaAnteriorTampocoVuelveAPagarlas", {M("1", {4, 8}, {4, 16})}, {M("1", {4, 5}, {4, 7})}, {L(0, 2, 1)}},
        {"OtroDiaTieneLasSuyas", {M("1", {4, 8}, {4, 16})}, {M("1", {5, 8}, {5, 17})}, {L(8, 1)}},
        {"ElTurnoDelDiaEsElDeSuPrimeraMarcaLiquidada", {M("1", {4, 8}, {4, 12}, 6)}, {M("1", {4, 13}, {4, 17})}, {L(2, 2)}},
        // Overlaps with a settled mark.
        {"SolapaUnaLiquidada",
         {M("1", {5, 6}, {5, 19})},
         {M("1", {5, 18}, {5, 20}), M("1", {5, 20}, {5, 21})},
         {P(C::Solapada, "se solapa con la marcación #1, ya liquidada; queda retenida para revisión"), P(C::ConSuDia)}},
        {"TocarUnaLiquidadaNoEsSolapar", {M("1", {5, 6}, {5, 14})}, {M("1", {5, 14}, {5, 16})}, {L(0, 2)}},
        // The employee's contracts.
        {"DosContratosQueSeSolapan",
         {},
         {M("1", {6, 8}, {6, 16}), M("2", {6, 12}, {6, 20})},
         {P(C::Solapada, "se solapa con la marcación #2 del contrato 2; queda retenida para revisión"),
          P(C::Solapada, "se solapa con la marcación #1 del contrato 1; queda retenida para revisión")}},
        {"DosContratosQueSeTocan", {}, {M("1", {6, 8}, {6, 12}), M("2", {6, 12}, {6, 20})}, {L(4, 0), L(8, 0, 1)}},
        {"SolapaUnaLiquidadaDeOtroContrato",
         {M("2", {7, 8}, {7, 16})},
         {M("1", {7, 10}, {7, 12})},
         {P(C::Solapada, "se solapa con la marcación #1 del contrato 2, ya liquidada; queda retenida para revisión")}},
        // The shift's ordinary hours: shifts 11 to 15 name -2, 0, 0.5, 24 and 24.5; 16 names none.
        {"TurnoDeMenosDosHoras", {}, {M("1", {11, 8}, {11, 20}, 11), M("1", {11, 21}, {11, 22})},
         {P(C::Invalida, "el turno 11 tiene -2 horas ordinarias; un turno debe tener más de 0 y hasta 24"), P(C::ConSuDia)}},
        {"TurnoDeCeroHoras", {}, {M("1", {12, 8}, {12, 20}, 12)},
         {P(C::Invalida, "el turno 12 tiene 0 horas ordinarias; un turno debe tener más de 0 y hasta 24")}},
        {"TurnoDeMediaHora", {}, {M("1", {13, 8}, {13, 20}, 13)}, {L(0.5, 11.5, 1)}},
        {"TurnoDeVeinticuatroHoras", {}, {M("1", {14, 8}, {14, 20}, 14)}, {L(12, 0, 1)}},
        {"TurnoDeVeinticuatroHorasYMedia", {}, {M("1", {15, 8}, {15, 20}, 15)},
         {P(C::Invalida, "el turno 15 tiene 24,5 horas ordinarias; un turno debe tener más de 0 y hasta 24")}},
        {"TurnoSinHorasTomaLasPorDefecto", {}, {M("1", {18, 8}, {18, 20}, 16)}, {L(8, 4, 1)}},
        // The period's last day, without validating it.
        {"UltimoDiaConUnTurnoEnCursoYUnaMarcaSana",
         {},
         {M("1", {31, 6}, {31, 10}), M("1", {31, 14}, {}), M("1", {30, 8}, {})},
         {P(C::ConSuDia), P(C::EnCurso), P(C::SinSalida, "marcación incompleta, sin hora de salida")},
         false},
        // The limit of a mark's length, to the second.
        {"UnaMarcaEnElLimite", {}, {M("1", {19, 4}, {19, 20})}, {L(8, 8, 3)}},
        {"UnSegundoPasadoElLimite",
         {},
         {M("1", {20, 4}, {20, 20, 0, 1})},
         {P(C::SobreLimite, "la marcación dura 16:00:01 horas, más que el límite de 16:00; queda retenida para revisión")}},
    };
    return casos;
}

class LiquidacionCorridas : public TOnEveryBackend<TBdLiquidacion> {
protected:
    void Prepare() override
    {
        FBase->TurnosDeLasCorridas();
    }

    core::TDateTime Instante(const TInstante& t)
    {
        return core::EncodeDateTime(2024, 3, uint16_t(t.Dia), uint16_t(t.Hora), uint16_t(t.Minuto), uint16_t(t.Segundo), 0);
    }

    int Marca(double pDoEmpl, const TMarcaCaso& m)
    {
        TBdLiquidacion::TMarcaPrueba x;
        x.DoCodEmpl = pDoEmpl;
        x.StNroCont = QString::fromLatin1(m.Contrato);
        x.DtDia = core::EncodeDate(2024, 3, uint16_t(m.Entrada.Dia));
        x.DtEntrada = Instante(m.Entrada);
        if (m.Salida.Dia)
            x.DtSalida = Instante(m.Salida);
        x.InTurno = m.Turno;
        return FBase->Marca(x);
    }

    TResultadoLote Liquidar(int32_t pInSesion, double pDoEmpl, bool pBoValFecFina)
    {
        TParametrosLiquidacion p = ParametrosMarzo(pInSesion);
        p.BoValFecFina = pBoValFecFina;
        const std::vector<TEmpleadoLote> lote{{pDoEmpl, QStringLiteral("1")}, {pDoEmpl, QStringLiteral("2")}};
        p.DoCantidad = double(lote.size());
        server::RegistrarLote(FBase->Db(), p);
        return server::LiquidarLote(FBase->Db(), p, lote, server::TOpcionesLiquidacion());
    }
};

TEST_P(LiquidacionCorridas, CadaMarcaNuevaCuentaLoQueSuDiaYaLiquido)
{
    double empleado = 500;
    int32_t sesion = 200;
    for (const TCasoCorridas& caso : Casos()) {
        SCOPED_TRACE(caso.Nombre);
        ++empleado;
        sesion += 2;
        FBase->Empleado(empleado, QStringLiteral("Eva"), QStringLiteral("Sanz"));
        std::vector<int> ids;
        for (const TMarcaCaso& m : caso.Primera)
            ids.push_back(Marca(empleado, m));
        if (!caso.Primera.empty()) {
            const TResultadoLote r = Liquidar(sesion, empleado, true);
            ASSERT_EQ(r.InResultado, 0) << r.StMensaje.toStdString();
            ASSERT_EQ(r.Lote.InLiquidadas, int64_t(caso.Primera.size()));
        }
        std::vector<int> nuevas;
        for (const TMarcaCaso& m : caso.Segunda)
            nuevas.push_back(Marca(empleado, m));
        ids.insert(ids.end(), nuevas.begin(), nuevas.end());
        const TResultadoLote r = Liquidar(sesion + 1, empleado, caso.ValFecFina);

        const auto motivo = [&](const char* pChMotivo) {
            QString texto = QString::fromUtf8(pChMotivo);
            for (size_t i = ids.size(); i >= 1; --i)
                texto.replace(QStringLiteral("#%1").arg(i), QString::number(ids[i - 1]));
            return texto;
        };
        ASSERT_EQ(caso.Esperadas.size(), nuevas.size());
        QStringList lineas;
        server::TConciliacion esperada;
        std::array<int64_t, 5> horas{};
        for (size_t i = 0; i < nuevas.size(); ++i) {
            SCOPED_TRACE("marca nueva " + std::to_string(i + 1));
            const TEsperada& e = caso.Esperadas[i];
            QSqlQuery q = Sql(FBase->Db(),
                              QStringLiteral("SELECT HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI, HOR_TRAB FROM NM_PRELI"
                                             " WHERE COD_EMPR = 1 AND RMT_CTRR = ?"),
                              {nuevas[i]});
            EXPECT_EQ(FBase->Liquidada(nuevas[i]).toStdString(), e.Liquidar ? "S" : "N");
            if (!e.Liquidar) {
                EXPECT_FALSE(q.next());
                ++esperada.Pendientes[size_t(e.Causa)];
                if (*e.Motivo) {
                    const TMarcaCaso& m = caso.Segunda[i];
                    lineas << QStringLiteral("Empleado %1, contrato %2, marcación %3, fecha %4/03/2024: %5.")
                                  .arg(qint64(empleado))
                                  .arg(QString::fromLatin1(m.Contrato))
                                  .arg(nuevas[i])
                                  .arg(m.Entrada.Dia, 2, 10, QLatin1Char('0'))
                                  .arg(motivo(e.Motivo));
                }
                continue;
            }
            ++esperada.InLiquidadas;
            ASSERT_TRUE(q.next());
            const double valores[] = {e.Ordinarias, e.Extras, e.Nocturnas, e.Dominicales};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(q.value(k).toDouble(), valores[k], 1e-9) << "columna " << k;
            EXPECT_NEAR(q.value(4).toDouble(), e.Ordinarias + e.Extras, 1e-9);
            for (int k = 0; k < 4; ++k)
                horas[size_t(k)] += std::llround(valores[k] * 3600000.0);
            horas[4] += std::llround((e.Ordinarias + e.Extras) * 3600000.0);
        }
        const QChar salto(QLatin1Char('\n'));
        EXPECT_EQ(FBase->TextosLog().filter(QStringLiteral("Empleado %1,").arg(qint64(empleado))).join(salto).toStdString(),
                  lineas.join(salto).toStdString());
        esperada.InListadas = esperada.InLiquidadas + esperada.TotalPendientes();
        esperada.MsOrdinarias = horas[0];
        esperada.MsExtras = horas[1];
        esperada.MsNocturnas = horas[2];
        esperada.MsDominicales = horas[3];
        esperada.MsTrabajadas = horas[4];
        EXPECT_EQ(r.Lote.Fila().toStdString(), esperada.Fila().toStdString());
        // The message counts every mark left pending, whatever held it.
        if (lineas.isEmpty()) {
            EXPECT_EQ(r.InResultado, 0);
            EXPECT_TRUE(r.StMensaje.isEmpty()) << r.StMensaje.toStdString();
        } else {
            const int64_t n = esperada.TotalPendientes();
            EXPECT_EQ(r.InResultado, 2);
            EXPECT_EQ(r.StMensaje.toStdString(),
                      (QStringLiteral("Lote 1: %1 sin liquidar en 1 empleado. ")
                           .arg(n == 1 ? QStringLiteral("1 marcación") : QStringLiteral("%1 marcaciones").arg(n))
                       + lineas.join(QLatin1Char(' ')))
                          .toStdString());
        }
    }
}

ZAFIRO_ON_EVERY_BACKEND(LiquidacionCorridas);

} // namespace
