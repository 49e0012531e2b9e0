// A month settled end to end through a real zafiro-appserver, on both backends: a bad
// mark, a long mark, an overlap, two marks of one day and a holiday. The results, the
// log, the batch's message and the closing reconciliation are exactly those expected,
// and a second run of the period settles nothing and says why; or, once marks are added
// to the settled days, settles them against what those days already hold.
#include "ServidorPrueba.h"

#include "server/Conciliacion.h"

#include <QStringList>
#include <cmath>
#include <map>

namespace zafiro::test {
namespace {

constexpr int64_t kHora = 3600000;

class LiquidacionMesTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        // Employees 101 to 103 with 08:00-17:00 on Monday 4 and Tuesday 5 March (marks 1 to 6).
        FBase->Sembrar(3, 2);
        FBase->Sql(QStringLiteral("INSERT INTO GN_FESTI (COD_EMPR, FEC_FEST, NOM_FEST) VALUES (1, ?, 'Festivo de la empresa uno'),"
                                  " (2, ?, 'Festivo de la empresa dos')"),
                   {FBase->Fecha(2024, 3, 6), FBase->Fecha(2024, 3, 11)});
        // 101: two marks on the holiday, Wednesday 6, and a mark without exit on Friday 8.
        Marca(101, 101, {6, 8}, {6, 12});
        Marca(102, 101, {6, 13}, {6, 18});
        Marca(103, 101, {8, 8}, {0, 0});
        // 102: 22 hours from Thursday 7.
        Marca(104, 102, {7, 6}, {8, 4});
        // 103: two marks that overlap on Thursday 7, and a night on Monday 11 (a holiday of
        // the other company only).
        Marca(105, 103, {7, 8}, {7, 14});
        Marca(106, 103, {7, 13}, {7, 18});
        Marca(107, 103, {11, 20}, {12, 4});
        ASSERT_NO_FATAL_FAILURE(Servir());
    }

    struct TMomento {
        int Dia, Hora;
        int Segundo = 0;
    };

    // A day 0 exit: none.
    void Marca(int pInRmt, int pInEmpl, TMomento pEntrada, TMomento pSalida, const QString& pStContrato = QStringLiteral("1"))
    {
        const auto momento = [&](const TMomento& m) {
            return server::DateValue(FBase->Db(), core::EncodeDateTime(2024, 3, uint16_t(m.Dia), uint16_t(m.Hora), 0,
                                                                       uint16_t(m.Segundo), 0));
        };
        FBase->Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                                  " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (1, ?, ?, ?, ?, 10, 1, ?, ?, ?, 'S', 'N')"),
                   {pInRmt, double(pInEmpl), pStContrato, QStringLiteral("C%1").arg(pInEmpl), FBase->Fecha(2024, 3, pEntrada.Dia),
                    momento(pEntrada), pSalida.Dia ? momento(pSalida) : QVariant(QMetaType(QMetaType::QString))});
    }

    // The batch of employees 101 to 103 under contract 1, and pStMas.
    static QString SentenciaDelLote(const QString& pStMas = QString())
    {
        QString base = (SentenciaEmpleados() + QStringLiteral(" Order by a.cod_empl ")).trimmed();
        base = base.left(base.toUpper().indexOf(QStringLiteral("ORDER BY")));
        return base
               + QStringLiteral("AND ((A.COD_EMPL = 101 and A.NRO_CONT = '1')or(A.COD_EMPL = 102 and A.NRO_CONT = '1')"
                                "or(A.COD_EMPL = 103 and A.NRO_CONT = '1')%1)ORDER BY A.COD_EMPL, A.NRO_CONT")
                     .arg(pStMas);
    }

    // One run: a session, Procesar with the three employees, and the reconciliation read
    // back through the progress row's provider, as the run reads it before clearing it.
    struct TCorrida {
        int32_t InSesion = 0;
        int InResultado = -1;
        QString StMensaje;
        server::TConciliacion Conciliacion;
        QStringList SlLog;
    };

    TCorrida Correr(const QString& pStSentencia = SentenciaDelLote(), double pDoCantidad = 3)
    {
        TCorrida r;
        auto c = Conectar(FServidor->Endpoint());
        r.InSesion = IniciarSesion(*c)[5].ToInt();
        std::vector<Variant> a{Lote(pStSentencia, r.InSesion, 1, pDoCantidad), Variant::Array(), Variant(QString())};
        r.InResultado = c->Call(QStringLiteral("Procesar"), a).ToInt();
        r.StMensaje = a[2].ToString();
        const Variant registro = Proveedor(*c, QStringLiteral("DtsPGnRgpro"), QString(),
                                           {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1))),
                                            Parametro(QStringLiteral("PIN_RMT_IPRO"), Variant(r.InSesion)),
                                            Parametro(QStringLiteral("PST_COD_PROG"), Variant()),
                                            Parametro(QStringLiteral("PST_COD_USUA"), Variant())});
        EXPECT_EQ(registro[1].ArrayLength(), 1);
        EXPECT_EQ(registro[0][8][0].ToString(), QStringLiteral("DES_RGPR"));
        if (registro[1].ArrayLength() == 1)
            r.Conciliacion = server::TConciliacion::DeFila(registro[1][0][8].ToString());
        const Variant log = Proveedor(*c, QStringLiteral("DtsPGnDloge"), QString(),
                                      {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1))),
                                       Parametro(QStringLiteral("PIN_RMT_LOGP"), Variant(r.InSesion)),
                                       Parametro(QStringLiteral("PST_COD_PROG"), Variant(kProg))});
        int txt = -1;
        for (int i = 0; i < log[0].ArrayLength(); ++i)
            if (log[0][i][0].ToString() == u"TXT_ERRO")
                txt = i;
        EXPECT_GE(txt, 0);
        for (int i = 0; txt >= 0 && i < log[1].ArrayLength(); ++i)
            r.SlLog << log[1][i][txt].ToString();
        return r;
    }

    // HOR_TRAB, HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI of each settled mark, by RMT_CTRR.
    std::map<int, std::vector<double>> Resultados()
    {
        std::map<int, std::vector<double>> filas;
        QSqlQuery q = FBase->Sql(QStringLiteral("SELECT RMT_CTRR, HOR_TRAB, HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI FROM NM_PRELI"
                                                " WHERE COD_EMPR = 1 ORDER BY RMT_CTRR"));
        while (q.next())
            for (int c = 1; c <= 5; ++c)
                filas[q.value(0).toInt()].push_back(std::round(q.value(c).toDouble() * 1e6) / 1e6);
        return filas;
    }
};

TEST_P(LiquidacionMesTest, UnMesConSusTropiezosSeLiquidaYSeConcilia)
{
    const TCorrida r = Correr();
    const QStringList log{
        QStringLiteral("Empleado 101, contrato 1, marcación 103, fecha 08/03/2024: marcación incompleta, sin hora de salida."),
        QStringLiteral("Empleado 102, contrato 1, marcación 104, fecha 07/03/2024: la marcación dura 22:00 horas, más que el"
                       " límite de 16:00; queda retenida para revisión."),
        QStringLiteral("Empleado 103, contrato 1, marcación 105, fecha 07/03/2024: se solapa con la marcación 106; queda"
                       " retenida para revisión."),
        QStringLiteral("Empleado 103, contrato 1, marcación 106, fecha 07/03/2024: se solapa con la marcación 105; queda"
                       " retenida para revisión."),
    };
    EXPECT_EQ(r.InResultado, 2);
    EXPECT_EQ(r.StMensaje, QStringLiteral("Lote 1: 4 marcaciones sin liquidar en 3 empleados. ") + QStringList(log.mid(0, 3)).join(QLatin1Char(' '))
                               + QStringLiteral(" ..."));
    EXPECT_EQ(r.SlLog, log);

    // Nine hours a day: eight ordinary, one overtime. On the holiday the two marks share
    // the eight ordinary hours and count as Sunday hours; Monday 11 is a holiday of the
    // other company only.
    using V = std::vector<double>;
    const V diaNormal{9, 8, 1, 0, 0};
    const std::map<int, V> esperados{{1, diaNormal}, {2, diaNormal}, {3, diaNormal},      {4, diaNormal},
                                     {5, diaNormal}, {6, diaNormal}, {101, {4, 4, 0, 0, 4}}, {102, {5, 4, 1, 0, 5}},
                                     {107, {8, 8, 0, 8, 0}}};
    EXPECT_EQ(Resultados(), esperados);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt(), 4);

    server::TConciliacion c;
    c.InListadas = 13;
    c.InLiquidadas = 9;
    c.Pendientes = {1, 1, 2, 0, 0, 0, 0};
    c.MsTrabajadas = 71 * kHora;
    c.MsOrdinarias = 64 * kHora;
    c.MsExtras = 7 * kHora;
    c.MsNocturnas = 8 * kHora;
    c.MsDominicales = 9 * kHora;
    EXPECT_EQ(r.Conciliacion.Fila(), c.Fila());

    // A second run of the period settles nothing; every pending mark keeps its cause.
    const TCorrida otra = Correr();
    EXPECT_EQ(otra.InResultado, 2);
    server::TConciliacion c2;
    c2.InListadas = 4;
    c2.Pendientes = {1, 1, 2, 0, 0, 0, 0};
    EXPECT_EQ(otra.Conciliacion.Fila(), c2.Fila());
    EXPECT_EQ(otra.SlLog, log);
    EXPECT_EQ(Resultados(), esperados);

    // The server's own log carries both reconciliations.
    EXPECT_EQ(FServidor->Detener(), 0);
    const QString salida = QString::fromUtf8(FServidor->Proceso().readAllStandardError());
    EXPECT_TRUE(salida.contains(QStringLiteral("Session %1 reconciliation so far: %2").arg(r.InSesion).arg(c.Fila())))
        << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("Session %1 batch 1 reconciliation: %2").arg(otra.InSesion).arg(c2.Fila())))
        << salida.toStdString();
}

// The month's second run after marks were added to settled days: a day's ordinary hours
// are not paid again (on the holiday too), a mark over a settled one and one over another
// contract's settled mark are held, the other contract's own day is settled, and a mark one
// second past the limit says so.
TEST_P(LiquidacionMesTest, LoAgregadoADiasLiquidadosSeLiquidaContraLoQueYaTienen)
{
    const TCorrida primera = Correr();
    ASSERT_EQ(primera.Conciliacion.InLiquidadas, 9);
    Marca(108, 101, {4, 18}, {4, 20});            // day 4 paid its 8 ordinary hours with 08:00-17:00
    Marca(109, 101, {6, 19}, {6, 21});            // the holiday paid them with marks 101 and 102
    Marca(110, 102, {5, 16}, {5, 18});            // over the settled 08:00-17:00 (mark 4)
    Marca(111, 103, {11, 21}, {11, 23}, QStringLiteral("2")); // over contract 1's settled night (107)
    Marca(112, 103, {12, 8}, {12, 16}, QStringLiteral("2"));  // contract 2's own day
    Marca(113, 102, {8, 6}, {8, 22, 1});          // 16:00:01
    const TCorrida r = Correr(SentenciaDelLote(QStringLiteral("or(A.COD_EMPL = 103 and A.NRO_CONT = '2')")), 4);

    const QString retenida = QStringLiteral("; queda retenida para revisión.");
    const QStringList log{
        QStringLiteral("Empleado 101, contrato 1, marcación 103, fecha 08/03/2024: marcación incompleta, sin hora de salida."),
        QStringLiteral("Empleado 102, contrato 1, marcación 110, fecha 05/03/2024: se solapa con la marcación 4, ya liquidada") + retenida,
        QStringLiteral("Empleado 102, contrato 1, marcación 104, fecha 07/03/2024: la marcación dura 22:00 horas, más que el"
                       " límite de 16:00") + retenida,
        QStringLiteral("Empleado 102, contrato 1, marcación 113, fecha 08/03/2024: la marcación dura 16:00:01 horas, más que el"
                       " límite de 16:00") + retenida,
        QStringLiteral("Empleado 103, contrato 1, marcación 105, fecha 07/03/2024: se solapa con la marcación 106") + retenida,
        QStringLiteral("Empleado 103, contrato 1, marcación 106, fecha 07/03/2024: se solapa con la marcación 105") + retenida,
        QStringLiteral("Empleado 103, contrato 2, marcación 111, fecha 11/03/2024: se solapa con la marcación 107 del contrato 1,"
                       " ya liquidada") + retenida,
    };
    EXPECT_EQ(r.SlLog.join(QLatin1Char('\n')).toStdString(), log.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(r.InResultado, 2);
    EXPECT_EQ(r.StMensaje.toStdString(), (QStringLiteral("Lote 1: 7 marcaciones sin liquidar en 3 empleados. ")
                                          + QStringList(log.mid(0, 3)).join(QLatin1Char(' ')) + QStringLiteral(" ..."))
                                             .toStdString());

    using V = std::vector<double>;
    const V diaNormal{9, 8, 1, 0, 0};
    const std::map<int, V> esperados{{1, diaNormal},         {2, diaNormal},         {3, diaNormal},       {4, diaNormal},
                                     {5, diaNormal},         {6, diaNormal},         {101, {4, 4, 0, 0, 4}}, {102, {5, 4, 1, 0, 5}},
                                     {107, {8, 8, 0, 8, 0}}, {108, {2, 0, 2, 1, 0}}, {109, {2, 0, 2, 2, 2}}, {112, {8, 8, 0, 0, 0}}};
    EXPECT_EQ(Resultados(), esperados);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt(), 7);

    server::TConciliacion c;
    c.InListadas = 10;
    c.InLiquidadas = 3;
    c.Pendientes = {1, 2, 4, 0, 0, 0, 0};
    c.MsTrabajadas = 12 * kHora;
    c.MsOrdinarias = 8 * kHora;
    c.MsExtras = 4 * kHora;
    c.MsNocturnas = 3 * kHora;
    c.MsDominicales = 2 * kHora;
    EXPECT_EQ(r.Conciliacion.Fila().toStdString(), c.Fila().toStdString());
    EXPECT_EQ(FServidor->Detener(), 0);
    const QString salida = QString::fromUtf8(FServidor->Proceso().readAllStandardError());
    EXPECT_TRUE(salida.contains(QStringLiteral("Session %1 reconciliation so far: %2").arg(r.InSesion).arg(c.Fila())))
        << salida.toStdString();
}

ZAFIRO_ON_EVERY_BACKEND(LiquidacionMesTest);

} // namespace
} // namespace zafiro::test
