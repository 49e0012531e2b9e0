// The session's periodic check on SQLite while other connections commit, as the batches of
// a run do while the form polls: its reads must end before it renews the ticket, or the
// renewal meets "database is locked" at once (an open read keeps a stale snapshot, which
// SQLite does not upgrade to a write, busy timeout or not).
#include "ServidorPrueba.h"

#include "server/Sesion.h"

#include <atomic>
#include <thread>

namespace zafiro::test {
namespace {

TEST(SesionRevisionTest, LaRevisionRenuevaElTiqueteMientrasOtrosEscriben)
{
    TBasePrueba base(TBackend::SQLite);
    base.Sembrar(1, 1);
    base.Sql(QStringLiteral("INSERT INTO GN_SESIO (COD_USUA, COD_EMPR, DIR_IPSE, TIC_HASH, FEC_INIC, FEC_EXPI, ACT_USUA, ACT_HORA, ACT_ESTA)"
                            " VALUES ('ANA', 1, '127.0.0.1', 'x', ?, ?, 'ANA', ?, 'A')"),
             {base.Fecha(2026, 1, 1), base.Fecha(2099, 1, 1), base.Fecha(2026, 1, 1)});
    const int32_t numero = base.Valor(QStringLiteral("SELECT MAX(RMT_SESI) FROM GN_SESIO")).toInt();

    auto ajustes = std::make_shared<server::TServerSettings>();
    ajustes->StBaseDatos = base.Location();
    ajustes->InSegundosRevisionSesion = 0; // every call checks
    server::TSesion sesion(ajustes, remote::TPeerInfo{});
    server::TUsuarioSesion& usuario = sesion.Usuario();
    usuario.BoAutenticada = true;
    usuario.StCodUsua = QStringLiteral("ANA");
    usuario.SmCodEmpr = 1;
    usuario.InSessionID = numero;
    sesion.FijarEmpresaActual(1);

    std::atomic<bool> fin{false};
    std::atomic<int> escrituras{0};
    std::thread escritor([&] {
        const QString nombre = QStringLiteral("prueba-revision-escritor");
        {
            QSqlDatabase db = server::OpenDatabase(base.Location(), nombre);
            QSqlQuery q(db);
            while (!fin) {
                if (q.exec(QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = NOM_EMPR WHERE COD_EMPR = 2")))
                    ++escrituras;
            }
        }
        server::CloseDatabase(nombre);
    });
    QString error;
    for (int i = 0; i < 1000 && error.isEmpty(); ++i) {
        try {
            sesion.RevisarSesion();
        } catch (const core::Exception& e) {
            error = e.Message();
        }
    }
    fin = true;
    escritor.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_GT(escrituras.load(), 0);
    EXPECT_GT(double(FechaDe(base.Valor(QStringLiteral("SELECT FEC_EXPI FROM GN_SESIO WHERE RMT_SESI = ?"), {numero}))),
              double(core::Now()));
}

} // namespace
} // namespace zafiro::test
