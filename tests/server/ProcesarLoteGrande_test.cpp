// A batch as large as a real office's list (the module's default of one worker thread puts
// every employee in one batch) through a real zafiro-appserver process: the batch
// statement with one term per employee is read, counted and settled on both backends.
#include "ServidorPrueba.h"

#include <QStringList>
#include <barrier>
#include <thread>

namespace zafiro::test {
namespace {

constexpr int kEmpleados = 2500;

class ProcesarLoteGrandeTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar(kEmpleados, 1);
        ASSERT_NO_FATAL_FAILURE(Servir());
    }

    // The batch statement as the run builds it: the list's text up to its ordering, "AND",
    // one parenthesised term per employee joined by "or", and the batch's ordering.
    static QString SentenciaDelLote(int pInDesde, int pInCantidad)
    {
        QString base = (SentenciaEmpleados() + QStringLiteral(" Order by a.cod_empl ")).trimmed();
        base = base.left(base.toUpper().indexOf(QStringLiteral("ORDER BY")));
        QStringList terminos;
        for (int k = pInDesde; k < pInDesde + pInCantidad; ++k)
            terminos << QStringLiteral("(A.COD_EMPL = %1 and A.NRO_CONT = '1')").arg(k);
        return base + QStringLiteral("AND (") + terminos.join(QStringLiteral("or")) + QStringLiteral(")ORDER BY A.COD_EMPL");
    }

    // ProcesarService's count of the employees that pStSentencia lists now.
    static int Contar(remote::TRemoteConnection& c, const QString& pStSentencia)
    {
        std::vector<Variant> g{Variant::ArrayOf({Variant("ProcesarService"), Variant(pStSentencia), Variant(core::EncodeDate(2024, 3, 1)),
                                                 Variant(core::EncodeDate(2024, 3, 31)), Variant(core::EncodeDate(2024, 4, 5)),
                                                 Variant(false), Variant(true)}),
                               Variant::Array()};
        c.Call(QStringLiteral("Generic"), g);
        EXPECT_EQ(g[1].ArrayLength(), 1);
        return g[1].ArrayLength() == 1 ? g[1][0].ToInt() : -1;
    }
};

TEST_P(ProcesarLoteGrandeTest, UnLoteDeMilesDeEmpleadosSeCuentaYSeLiquidaEntero)
{
    auto c = Conectar(FServidor->Endpoint());
    const int32_t sesion = IniciarSesion(*c)[5].ToInt();
    const QString sentencia = SentenciaDelLote(101, kEmpleados);
    ASSERT_GT(sentencia.count(QStringLiteral(")or(")), 1000); // past SQLite's depth as sent

    EXPECT_EQ(Contar(*c, sentencia), kEmpleados);

    std::vector<Variant> a{Lote(sentencia, sesion, 1, kEmpleados), Variant::Array(), Variant(QString())};
    EXPECT_EQ(c->Call(QStringLiteral("Procesar"), a).ToInt(), 0) << a[2].ToString().toStdString();
    EXPECT_TRUE(a[2].ToString().isEmpty()) << a[2].ToString().toStdString();
    ASSERT_EQ(a[1].ArrayLength(), 2);
    EXPECT_EQ(a[1][0].ToInt(), kEmpleados);

    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'")).toInt(), kEmpleados);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(DISTINCT COD_EMPL) FROM NM_PRELI WHERE RMT_LOGP = ?"), {sesion}).toInt(), kEmpleados);
    // Company 2's employee was never in the batch.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPL = 201 AND COD_EMPR = 2")).toString(),
              QStringLiteral("N"));
    EXPECT_EQ(Contar(*c, sentencia), 0);
}

// A batch of a few employees next to the large one: the chain below the rewriting limit
// reads as before, and the same employees are counted either way.
TEST_P(ProcesarLoteGrandeTest, LotesCortosYLargosCuentanLoMismoQueLaLista)
{
    auto c = Conectar(FServidor->Endpoint());
    IniciarSesion(*c);
    EXPECT_EQ(Contar(*c, SentenciaEmpleados()), kEmpleados);
    EXPECT_EQ(Contar(*c, SentenciaDelLote(101, 5)), 5);
    EXPECT_EQ(Contar(*c, SentenciaDelLote(101, 33)), 33);
    // Codes past the last employee match nothing, wherever they fall in the tree.
    EXPECT_EQ(Contar(*c, SentenciaDelLote(101 + kEmpleados - 1000, 4000)), 1000);
}

// More large batches at once than the server reads together (on SQLite it checks and
// reads a few large statements at a time and hands their memory back after each): the
// ones that wait still settle, and every employee is settled once, in its own batch.
TEST_P(ProcesarLoteGrandeTest, MasLotesGrandesALaVezDeLosQueSeLeenJuntosSeLiquidanEnteros)
{
    constexpr int kLotes = 6;
    constexpr int kPorLote = kEmpleados / kLotes;
    auto c = Conectar(FServidor->Endpoint());
    const Variant sesion = IniciarSesion(*c);
    std::vector<QString> errores(kLotes);
    std::vector<int> contados(kLotes, -1);
    std::barrier<> salida(kLotes);
    std::vector<std::thread> hilos;
    for (int l = 0; l < kLotes; ++l) {
        hilos.emplace_back([&, l] {
            const int cantidad = l + 1 < kLotes ? kPorLote : kEmpleados - l * kPorLote;
            const QString sentencia = SentenciaDelLote(101 + l * kPorLote, cantidad);
            std::unique_ptr<remote::TRemoteConnection> h;
            try {
                if (sentencia.size() < 16 * 1024)
                    throw core::Exception(QStringLiteral("la sentencia del lote es corta: %1").arg(sentencia.size()));
                h = Conectar(FServidor->Endpoint());
                std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), sesion[1].ToString(), 1), Variant::Array(), Variant(QString())};
                if (h->Call(QStringLiteral("ProgramLogin"), login).ToInt() != 0)
                    throw core::Exception(login[2].ToString());
            } catch (const core::Exception& e) {
                errores[size_t(l)] = e.Message();
                h.reset();
            }
            salida.arrive_and_wait();
            if (!h)
                return;
            try {
                std::vector<Variant> a{Lote(sentencia, sesion[5].ToInt(), int16_t(l + 1), cantidad), Variant::Array(), Variant(QString())};
                if (const int r = h->Call(QStringLiteral("Procesar"), a).ToInt(); r != 0)
                    errores[size_t(l)] = QStringLiteral("resultado %1: %2").arg(r).arg(a[2].ToString());
                contados[size_t(l)] = a[1].ArrayLength() == 2 ? a[1][0].ToInt() : -1;
            } catch (const core::Exception& e) {
                errores[size_t(l)] = e.Message();
            }
        });
    }
    for (std::thread& h : hilos)
        h.join();
    for (int l = 0; l < kLotes; ++l) {
        EXPECT_TRUE(errores[size_t(l)].isEmpty()) << "lote " << l + 1 << ": " << errores[size_t(l)].toStdString();
        EXPECT_EQ(contados[size_t(l)], l + 1 < kLotes ? kPorLote : kEmpleados - l * kPorLote) << "lote " << l + 1;
    }
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'")).toInt(), kEmpleados);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE RMT_LOGP = ?"), {sesion[5].ToInt()}).toInt(), kEmpleados);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(DISTINCT COD_EMPL) FROM NM_PRELI WHERE RMT_LOGP = ?"), {sesion[5].ToInt()}).toInt(),
              kEmpleados);
}

ZAFIRO_ON_EVERY_BACKEND(ProcesarLoteGrandeTest);

} // namespace
} // namespace zafiro::test
