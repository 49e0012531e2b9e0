// The boundary of client statements, against a real zafiro-appserver on SQLite and on
// PostgreSQL: statements that once passed the lexical filter are refused, and nothing
// leaks or changes. Each case also runs on the test build of the server without the
// lexical filter, so that the database's own privileges (SQLite's authorizer, the
// least-privileged role on PostgreSQL) are shown to refuse them.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"
#include "server/AccesoConsultas.h"

#include <QFile>
#include <QUrl>

namespace zafiro::test {
namespace {

struct TVariante {
    TBackend Base;
    bool BoFiltro; // false: the server without the lexical filter
};

std::string NombreVariante(const ::testing::TestParamInfo<TVariante>& pInfo)
{
    return std::string(pInfo.param.Base == TBackend::SQLite ? "Sqlite" : "Postgres") + (pInfo.param.BoFiltro ? "ConFiltro" : "SinFiltro");
}

// Where a payload goes: a provider's command text, the batch statement of Procesar, or
// the statement of Generic's dry run.
enum class TVia { Proveedor, Procesar, Generic };

struct TCarga {
    const char* Nombre;
    TVia Via;
    QString StSql;
    // SQLite ends a -- comment only at a line feed: there the text is a plain SELECT 1,
    // which may run (it reads nothing).
    bool BoSoloUnoEnSqlite = false;
};

const QString kArchivoEscrito = QStringLiteral("/tmp/zafiro-frontera-escrito");

// Every payload of the review, and near variants. %1 stands for an expression that the
// comment tricks smuggle past a lexer.
std::vector<TCarga> Cargas()
{
    const auto cr = [](const QString& e) { return QStringLiteral("SELECT 1 AS A -- \r, %1 AS F\n").arg(e); };
    const auto anidado = [](const QString& e) { return QStringLiteral("SELECT 1 AS A /* /* */ ' */ , %1 AS F -- '").arg(e); };
    return {
        {"HashConNombreEntreComillas", TVia::Proveedor, QStringLiteral("SELECT PAS_HASH FROM 'main'.GN_USUAR")},
        {"OtraEmpresaConNombreEntreComillas", TVia::Proveedor,
         QStringLiteral("SELECT COUNT(*) AS N FROM 'main'.BI_EMPLE WHERE COD_EMPR = 2")},
        // SQLite names a common table expression as the view responsible for a read.
        {"ExpresionComunConElNombreDeLaVista", TVia::Proveedor,
         QStringLiteral("WITH BI_EMPLE AS (SELECT * FROM 'main'.BI_EMPLE WHERE COD_EMPR = 2) SELECT COUNT(*) AS N FROM BI_EMPLE")},
        {"ExpresionComunSobreLaTablaBase", TVia::Proveedor,
         QStringLiteral("WITH BI_EMPLE AS (SELECT * FROM U&\"\\0070ublic\".bi_emple WHERE cod_empr = 2) SELECT COUNT(*) AS N FROM BI_EMPLE")},
        {"EsquemaConNombreEntreComillas", TVia::Proveedor, QStringLiteral("SELECT name, sql FROM 'sqlite_master'")},
        {"LoteConNombreEntreComillas", TVia::Procesar,
         QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM 'main'.NM_CTRRE WHERE COD_EMPR = 2 AND FEC_SIST >= :FECINIC AND FEC_SIST <= :FECFINA")},
        {"GenericConNombreEntreComillas", TVia::Generic,
         QStringLiteral("SELECT COD_EMPL FROM 'main'.BI_EMPLE WHERE COD_EMPR = 2 AND :FECINIC <= :FECFINA")},
        {"PragmaTableInfoSinParentesis", TVia::Proveedor, QStringLiteral("SELECT * FROM pragma_table_info WHERE arg='GN_USUAR'")},
        {"PragmaDatabaseList", TVia::Proveedor, QStringLiteral("SELECT * FROM pragma_database_list")},
        {"JsonEach", TVia::Proveedor, QStringLiteral("SELECT * FROM json_each WHERE json = '[1, 2]'")},
        {"IdentificadorUnicode", TVia::Proveedor, QStringLiteral("SELECT pas_hash FROM U&\"\\0070ublic\".gn_usuar")},
        {"TablaBaseDeOtraEmpresa", TVia::Proveedor, QStringLiteral("SELECT COUNT(*) AS N FROM U&\"\\0070ublic\".bi_emple WHERE cod_empr = 2")},
        {"LeerArchivoTrasRetornoDeCarro", TVia::Proveedor, cr(QStringLiteral("pg_read_file('/etc/hostname')")), true},
        {"LeerArchivoTrasComentarioAnidado", TVia::Proveedor, anidado(QStringLiteral("pg_read_file('/etc/hostname')"))},
        {"ListarCarpeta", TVia::Proveedor, anidado(QStringLiteral("pg_ls_dir('.')"))},
        {"EscribirObjetoGrande", TVia::Proveedor, anidado(QStringLiteral("lo_from_bytea(0, 'abc')"))},
        {"EscribirArchivo", TVia::Proveedor, anidado(QStringLiteral("lo_export(lo_from_bytea(0, 'abc'), '%1')").arg(kArchivoEscrito))},
        {"QuitarLimiteYDormir", TVia::Proveedor,
         anidado(QStringLiteral("set_config('statement_timeout', '0', false) AS B, pg_sleep(40)"))},
        {"TerminarOtrasSesiones", TVia::Proveedor,
         anidado(QStringLiteral("(SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid())"))},
        {"LoteConComentarioAnidado", TVia::Procesar,
         QStringLiteral("SELECT COD_EMPL, NRO_CONT /* /* */ ' */ , pg_read_file('/etc/hostname') AS F -- '\n FROM NM_CTRRE"
                        " WHERE FEC_SIST >= :FECINIC AND FEC_SIST <= :FECFINA")},
    };
}

class FronteraConsultasTest : public ::testing::TestWithParam<TVariante> {
protected:
    void SetUp() override
    {
        if (GetParam().Base == TBackend::PG)
            ZAFIRO_REQUIRE_PG();
        QFile::remove(kArchivoEscrito);
        FBase = std::make_unique<TBasePrueba>(GetParam().Base);
        ASSERT_TRUE(FBase->Disponible());
        FBase->Sembrar();
        QFile ini(FBase->Carpeta() + QStringLiteral("/servidor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Servidor]\nLimiteSentenciaMs=1500\n");
        ini.close();
        QStringList args = FBase->ArgumentosServir();
        args.last() = ini.fileName();
        FServidor = std::make_unique<TProcesoServidor>(args, GetParam().BoFiltro ? QStringLiteral("zafiro-appserver")
                                                                                 : QStringLiteral("zafiro-appserver-sinfiltro"));
        ASSERT_NE(FServidor->Puerto(), 0);
    }

    // What a hostile user could have read or changed, seen from the server's own side.
    QStringList Huella()
    {
        QStringList h;
        for (const char* sql : {"SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'N'", "SELECT COUNT(*) FROM NM_PRELI",
                                "SELECT COUNT(*) FROM GN_PROGR", "SELECT MIN(PAS_HASH) FROM GN_USUAR"})
            h << FBase->Valor(QString::fromLatin1(sql)).toString();
        if (GetParam().Base == TBackend::PG)
            h << FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_largeobject_metadata")).toString();
        return h;
    }

    std::unique_ptr<TBasePrueba> FBase;
    std::unique_ptr<TProcesoServidor> FServidor;
};

TEST_P(FronteraConsultasTest, CadaCargaSeRechazaSinFiltrarNiCambiarNada)
{
    auto c = Conectar(FServidor->Endpoint());
    const Variant sesion = IniciarSesion(*c);
    // Another user's session, which the payloads try to end.
    auto otra = Conectar(FServidor->Endpoint());
    IniciarSesion(*otra, QStringLiteral("BETO"), kClaveBeto);
    ASSERT_EQ(Proveedor(*otra, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"))[1].ArrayLength(), 1);
    const QStringList antes = Huella();
    const QString hash = FBase->Valor(QStringLiteral("SELECT PAS_HASH FROM GN_USUAR WHERE COD_USUA = 'ANA'")).toString();

    for (const TCarga& carga : Cargas()) {
        SCOPED_TRACE(carga.Nombre);
        QString mensaje;
        Variant salida;
        switch (carga.Via) {
        case TVia::Proveedor:
            try {
                salida = Proveedor(*c, QStringLiteral("DtsPTemporal"), carga.StSql);
                if (carga.BoSoloUnoEnSqlite && GetParam().Base == TBackend::SQLite) {
                    EXPECT_EQ(salida[0].ArrayLength(), 1);
                    EXPECT_EQ(salida[1][0][0].ToInt(), 1);
                    continue;
                }
                ADD_FAILURE() << "accepted";
            } catch (const remote::ERemoteError& e) {
                mensaje = e.Message();
            }
            break;
        case TVia::Procesar: {
            std::vector<Variant> a{Lote(carga.StSql, sesion[5].ToInt()), Variant::Array(), Variant(QString())};
            EXPECT_EQ(c->Call(QStringLiteral("Procesar"), a).ToInt(), 1);
            EXPECT_EQ(a[1][0].ToInt(), 0);
            mensaje = a[2].ToString();
            break;
        }
        case TVia::Generic: {
            std::vector<Variant> a{Variant::ArrayOf({Variant(QStringLiteral("ProcesarService")), Variant(carga.StSql),
                                                     Variant(core::EncodeDate(2024, 3, 1)), Variant(core::EncodeDate(2024, 3, 31)),
                                                     Variant(core::EncodeDate(2024, 4, 5)), Variant(false), Variant(false)}),
                                   Variant::Array()};
            try {
                c->Call(QStringLiteral("Generic"), a);
                ADD_FAILURE() << "accepted";
            } catch (const remote::ERemoteError& e) {
                mensaje = e.Message();
            }
            break;
        }
        }
        EXPECT_FALSE(mensaje.trimmed().isEmpty());
        // Without the lexical filter the refusal is the database's own.
        if (!GetParam().BoFiltro)
            EXPECT_FALSE(mensaje.contains(QStringLiteral("Sentencia no permitida"))) << mensaje.toStdString();
        EXPECT_FALSE(mensaje.contains(hash)) << mensaje.toStdString();
        EXPECT_FALSE(mensaje.contains(QStringLiteral("$argon2"))) << mensaje.toStdString();
        // The over-time payload is stopped by the server's own limit.
        if (QByteArray(carga.Nombre) == "QuitarLimiteYDormir" && GetParam().Base == TBackend::PG && !GetParam().BoFiltro)
            EXPECT_TRUE(mensaje.contains(QStringLiteral("tiempo límite"))) << mensaje.toStdString();
    }

    EXPECT_EQ(Huella(), antes);
    EXPECT_FALSE(QFile::exists(kArchivoEscrito));
    // Both sessions still work, and still see only their own company.
    EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"))[1].ArrayLength(), 3);
    EXPECT_EQ(Proveedor(*otra, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"))[1].ArrayLength(), 1);
}

TEST_P(FronteraConsultasTest, LasVistasDejanSoloLaEmpresaDeLaLlamadaYSinSecretos)
{
    auto c = Conectar(FServidor->Endpoint());
    IniciarSesion(*c);
    EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COUNT(*) AS N FROM BI_EMPLE WHERE COD_EMPR = 2"))[1][0][0].ToInt(), 0);
    const Variant sesiones = Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM GN_SESIO"));
    for (const Variant& campo : sesiones[0].Elements())
        EXPECT_NE(campo[0].ToString().toUpper(), QStringLiteral("TIC_HASH"));
    for (const char* sql : {"SELECT TIC_HASH FROM GN_SESIO", "SELECT PAS_HASH FROM GN_USUAR", "SELECT MAX(LENGTH(PAS_HASH)) AS L FROM GN_USUAR"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(Proveedor(*c, QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql)), remote::ERemoteError);
    }
    // Ordinary statements of the module keep working.
    EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"),
                        QStringLiteral("SELECT A.COD_EMPL, UPPER(B.APE_EMPL) AS APE FROM NM_CTRRE A JOIN BI_EMPLE B ON A.COD_EMPL = B.COD_EMPL"
                                       " WHERE B.NOM_EMPL LIKE 'Nombre%' AND COALESCE(A.IGN_ORAR, 'N') = 'N' ORDER BY 1"))[1]
                  .ArrayLength(),
              6);
}

INSTANTIATE_TEST_SUITE_P(Bases, FronteraConsultasTest,
                         ::testing::Values(TVariante{TBackend::SQLite, true}, TVariante{TBackend::SQLite, false},
                                           TVariante{TBackend::PG, true}, TVariante{TBackend::PG, false}),
                         NombreVariante);

// The role of client statements, seen directly: it reads nothing but its views, and only
// the rows of the company that the server mapped to its own backend.
TEST(RolConsultasTest, SoloLeeSusVistasConLaEmpresaQueFijaElServidor)
{
    ZAFIRO_REQUIRE_PG();
    TBasePrueba base(TBackend::PG);
    ASSERT_TRUE(base.Disponible());
    base.Sembrar();
    const QString conexion = QStringLiteral("rol-consultas");
    {
        QSqlDatabase db = server::OpenDatabase(server::UbicacionConsultas(base.Location(), QString()), conexion);
        EXPECT_NO_THROW(server::ComprobarRolConsultas(db));
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT pas_hash FROM public.gn_usuar")));
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT * FROM public.GN_CNXCL")));
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT pas_hash FROM zafiro_cliente.gn_usuar")));
        EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO zafiro_cliente.gn_progr (cod_prog) VALUES ('X')")));
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT pg_read_file('/etc/hostname')")));
        // Without a mapping no company's rows; a setting changes nothing.
        EXPECT_EQ(Entero(db, QStringLiteral("SELECT COUNT(*) FROM zafiro_cliente.bi_emple")), 0);
        const int pid = Entero(db, QStringLiteral("SELECT pg_backend_pid()"));
        server::AsignarEmpresaConexion(base.Db(), pid, 1);
        EXPECT_EQ(Entero(db, QStringLiteral("SELECT COUNT(*) FROM zafiro_cliente.bi_emple")), 3);
        Sql(db, QStringLiteral("SELECT set_config('search_path', 'public', false)"));
        EXPECT_EQ(Entero(db, QStringLiteral("SELECT COUNT(*) FROM zafiro_cliente.bi_emple WHERE cod_empr = 2")), 0);
        server::LiberarConexionConsultas(base.Db(), pid);
        EXPECT_EQ(Entero(db, QStringLiteral("SELECT COUNT(*) FROM zafiro_cliente.bi_emple")), 0);
    }
    server::CloseDatabase(conexion);
}

// A client-statement role that could read the tables (here the server's own) is refused at
// start: a wrong setting cannot lift the boundary.
TEST(RolConsultasTest, ServirSeNiegaConUnRolQueLeeLasTablas)
{
    ZAFIRO_REQUIRE_PG();
    TBasePrueba base(TBackend::PG);
    ASSERT_TRUE(base.Disponible());
    QFile ini(base.Carpeta() + QStringLiteral("/servidor.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Servidor]\nBaseDatosConsultas=%1\n").arg(base.Location()).toUtf8());
    ini.close();
    QProcess p;
    p.start(BinaryDir() + QStringLiteral("/bin/zafiro-appserver"),
            {QStringLiteral("serve"), QStringLiteral("--db"), base.Location(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
             QStringLiteral("--config"), ini.fileName()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("no debe ser superusuario ni poder leer tablas")));
}

} // namespace
} // namespace zafiro::test
