// The reconciliation's row text: what a batch writes is what the next batch and the run read.
#include "server/Conciliacion.h"

#include <gtest/gtest.h>

using zafiro::server::TConciliacion;

namespace {

TConciliacion Ejemplo()
{
    TConciliacion c;
    c.InListadas = 12;
    c.InLiquidadas = 7;
    // The positions follow the row's keys from SS to EC, so 1, 1, 2, 0, 0, 1, 0 is written as SS=1
    // SL=1 SO=2 SR=0 SI=0 SD=1 EC=0.
    c.Pendientes = {1, 1, 2, 0, 0, 1, 0};
    // The odd millisecond shows that the row keeps exact figures: 60 hours and 1 ms are written as
    // 216000001.
    c.MsTrabajadas = 60 * 3600000LL + 1;
    c.MsOrdinarias = 56 * 3600000LL;
    c.MsExtras = 4 * 3600000LL + 1;
    c.MsNocturnas = 1800000;
    c.MsDominicales = 8 * 3600000LL;
    return c;
}

TEST(Conciliacion, LaFilaSeLeeTalCual)
{
    const TConciliacion c = Ejemplo();
    EXPECT_EQ(c.Fila(), QStringLiteral("CONC L=12 S=7 SS=1 SL=1 SO=2 SR=0 SI=0 SD=1 EC=0 HT=216000001 HO=201600000 HE=14400001"
                                       " HN=1800000 HD=28800000"));
    EXPECT_EQ(TConciliacion::DeFila(c.Fila()), c);
    EXPECT_EQ(c.TotalPendientes(), 5);
    // Twelve listed less seven settled leaves five, the same as the sum of the pending reasons.
    EXPECT_EQ(c.Retenidas(), 5);
}

TEST(Conciliacion, LosLotesSeSuman)
{
    // Starts from a row that was read back, as a later batch does.
    TConciliacion total = TConciliacion::DeFila(Ejemplo().Fila());
    total.Sumar(Ejemplo());
    EXPECT_EQ(total.InListadas, 24);
    EXPECT_EQ(total.Pendientes[2], 4);
    EXPECT_EQ(total.MsTrabajadas, 2 * (60 * 3600000LL + 1));
    // Even a summed row has to stay below 255 characters.
    EXPECT_LT(total.Fila().size(), 255);
}

TEST(Conciliacion, UnTextoAjenoSeLeeVacio)
{
    // The last text shares its first letters with a real row, so the mark must match as a whole
    // word.
    for (const QString& t : {QString(), QStringLiteral("Procesando empleados"), QStringLiteral("CONCILIACION L=3")})
        EXPECT_EQ(TConciliacion::DeFila(t), TConciliacion()) << t.toStdString();
    // A figure that is not a number is skipped; the rest is read.
    const TConciliacion c = TConciliacion::DeFila(QStringLiteral("CONC L=x S=4 ZZ=9"));
    EXPECT_EQ(c.InListadas, 0);
    EXPECT_EQ(c.InLiquidadas, 4);
}

TEST(Conciliacion, LasLineasParaElOficinista)
{
    const QStringList l = Ejemplo().Lineas();
    EXPECT_EQ(l.front(), QStringLiteral("Marcaciones listadas: 12"));
    EXPECT_TRUE(l.contains(QStringLiteral("  solapadas: 2")));
    // The extra millisecond disappears in the rounding to two decimals.
    EXPECT_TRUE(l.contains(QStringLiteral("Horas trabajadas: 60.00")));
    EXPECT_TRUE(l.contains(QStringLiteral("Horas dominicales y festivas: 8.00")));
}

} // namespace
