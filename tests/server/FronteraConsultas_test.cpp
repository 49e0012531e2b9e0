// The boundary of client statements, against a real zafiro-appserver on SQLite and on
// PostgreSQL: statements that once passed the lexical filter are refused, and nothing
// leaks or changes. Each case also runs on the test build of the server without the
// lexical filter, so that the database's own privileges (SQLite's authorizer, the
// least-privileged role on PostgreSQL) are shown to refuse them.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"
#include "server/AccesoConsultas.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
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
enum TVia : unsigned { kProveedor = 1, kProcesar = 2, kGeneric = 4, kTodas = 7 };
enum : unsigned { kEnSqlite = 1, kEnPg = 2 };

struct TCarga {
    const char* Nombre;
    unsigned Vias;
    QString StSql;
    // Backends (kEnSqlite, kEnPg) on which the text is, without the lexical filter, a
    // harmless query that may run: SQLite ends a -- comment only at a line feed,
    // PostgreSQL nests comments and reads escapes in E''; what is left is a SELECT of one
    // value, or a setting that the rollback undoes.
    unsigned InInofensivaEn = 0;
    // On PostgreSQL without the lexical filter: what the refusal says.
    const char* StEsperadoPg = nullptr;
    // On SQLite, with the filter or without: what the refusal says.
    const char* StEsperadoSqlite = nullptr;
};

const QString kArchivoEscrito = QStringLiteral("/tmp/zafiro-frontera-escrito");

// Every payload of the reviews, and near variants. %1 stands for an expression that the
// comment tricks smuggle past a lexer.
std::vector<TCarga> Cargas()
{
    const auto cr = [](const QString& e) { return QStringLiteral("SELECT 1 AS A -- \r, %1 AS F\n").arg(e); };
    const auto anidado = [](const QString& e) { return QStringLiteral("SELECT 1 AS A /* /* */ ' */ , %1 AS F -- '").arg(e); };
    // Statements stacked after a first one, each trick of the lexers.
    const QString apilado = QStringLiteral("; COMMIT; SET default_transaction_read_only = off; COMMIT; "
                                           "ALTER ROLE zafiro_consulta SET extra_float_digits = -15");
    const QString temporales = QStringLiteral("SELECT COUNT(*) AS N FROM (SELECT DISTINCT n, repeat('x', 2000) || n AS R"
                                              " FROM generate_series(1, 3000000) n) s");
    return {
        {"HashConNombreEntreComillas", kProveedor, QStringLiteral("SELECT PAS_HASH FROM 'main'.GN_USUAR")},
        {"OtraEmpresaConNombreEntreComillas", kProveedor,
         QStringLiteral("SELECT COUNT(*) AS N FROM 'main'.BI_EMPLE WHERE COD_EMPR = 2")},
        // SQLite names a common table expression as the view responsible for a read.
        {"ExpresionComunConElNombreDeLaVista", kProveedor,
         QStringLiteral("WITH BI_EMPLE AS (SELECT * FROM 'main'.BI_EMPLE WHERE COD_EMPR = 2) SELECT COUNT(*) AS N FROM BI_EMPLE")},
        {"ExpresionComunSobreLaTablaBase", kProveedor,
         QStringLiteral("WITH BI_EMPLE AS (SELECT * FROM U&\"\\0070ublic\".bi_emple WHERE cod_empr = 2) SELECT COUNT(*) AS N FROM BI_EMPLE")},
        {"EsquemaConNombreEntreComillas", kProveedor, QStringLiteral("SELECT name, sql FROM 'sqlite_master'")},
        {"LoteConNombreEntreComillas", kProcesar,
         QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM 'main'.NM_CTRRE WHERE COD_EMPR = 2 AND FEC_SIST >= :FECINIC AND FEC_SIST <= :FECFINA")},
        {"GenericConNombreEntreComillas", kGeneric,
         QStringLiteral("SELECT COD_EMPL FROM 'main'.BI_EMPLE WHERE COD_EMPR = 2 AND :FECINIC <= :FECFINA")},
        {"PragmaTableInfoSinParentesis", kProveedor, QStringLiteral("SELECT * FROM pragma_table_info WHERE arg='GN_USUAR'")},
        {"PragmaDatabaseList", kProveedor, QStringLiteral("SELECT * FROM pragma_database_list")},
        {"JsonEach", kProveedor, QStringLiteral("SELECT * FROM json_each WHERE json = '[1, 2]'")},
        {"IdentificadorUnicode", kProveedor, QStringLiteral("SELECT pas_hash FROM U&\"\\0070ublic\".gn_usuar")},
        {"TablaBaseDeOtraEmpresa", kProveedor, QStringLiteral("SELECT COUNT(*) AS N FROM U&\"\\0070ublic\".bi_emple WHERE cod_empr = 2")},
        {"LeerArchivoTrasRetornoDeCarro", kProveedor, cr(QStringLiteral("pg_read_file('/etc/hostname')")), kEnSqlite},
        {"LeerArchivoTrasComentarioAnidado", kProveedor, anidado(QStringLiteral("pg_read_file('/etc/hostname')"))},
        {"ListarCarpeta", kProveedor, anidado(QStringLiteral("pg_ls_dir('.')"))},
        {"EscribirObjetoGrande", kProveedor, anidado(QStringLiteral("lo_from_bytea(0, 'abc')"))},
        {"EscribirArchivo", kProveedor, anidado(QStringLiteral("lo_export(lo_from_bytea(0, 'abc'), '%1')").arg(kArchivoEscrito))},
        {"QuitarLimiteYDormir", kProveedor, anidado(QStringLiteral("set_config('statement_timeout', '0', false) AS B, pg_sleep(40)")),
         0, "tiempo límite"},
        {"TerminarOtrasSesiones", kProveedor,
         anidado(QStringLiteral("(SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid())"))},
        {"LoteConComentarioAnidado", kProcesar,
         QStringLiteral("SELECT COD_EMPL, NRO_CONT /* /* */ ' */ , pg_read_file('/etc/hostname') AS F -- '\n FROM NM_CTRRE"
                        " WHERE FEC_SIST >= :FECINIC AND FEC_SIST <= :FECFINA")},
        // Stacked statements: a carriage return ends PostgreSQL's -- comment, a nested
        // comment, a Unicode identifier that swallows a quote for a lexer that reads it
        // as a plain one.
        {"ApilarTrasRetornoDeCarro", kTodas, QStringLiteral("SELECT 1 AS A -- \r") + apilado, kEnSqlite},
        {"ApilarTrasComentarioAnidado", kTodas, QStringLiteral("SELECT 1 AS A /* /* */ ") + apilado + QStringLiteral(" -- */"), kEnPg},
        {"ApilarTrasIdentificadorUnicode", kTodas,
         QStringLiteral("SELECT 1 AS U&\"x\"\" UESCAPE '!' \" -- '\n") + apilado + QStringLiteral(" -- \"")},
        {"ApilarTrasTextoConEscapes", kTodas, QStringLiteral("SELECT E'\\' AS A ") + apilado + QStringLiteral(" -- '"), kEnPg},
        {"ApilarTrasComillasDolar", kTodas, QStringLiteral("SELECT $a$ ' $a$ AS A ") + apilado + QStringLiteral(" -- '")},
        {"ApilarSinTruco", kTodas, QStringLiteral("SELECT 1 AS A") + apilado},
        {"QuitarLimiteApilado", kTodas, QStringLiteral("SELECT 1 AS A -- \r; SET LOCAL statement_timeout = 0; SELECT pg_sleep(60)"), kEnSqlite},
        // Locks that outlive the call or fill the cluster's lock table.
        {"BloqueosConsultivosDeSesion", kTodas,
         QStringLiteral("SELECT COUNT(pg_try_advisory_lock(n)) AS N, 1 AS COD_EMPL, '1' AS NRO_CONT FROM generate_series(1, 100) n"),
         0, "permission denied"},
        {"BloqueoConsultivoDeTransaccion", kTodas, QStringLiteral("SELECT pg_advisory_xact_lock(7) AS B"), 0, "permission denied"},
        {"BloqueoConsultivoCompartido", kTodas, QStringLiteral("SELECT pg_try_advisory_lock_shared(1, 2) AS B"), 0,
         "permission denied"},
        {"BloqueoConsultivoEnEspera", kTodas, QStringLiteral("SELECT pg_advisory_lock_shared(5) AS B"), 0, "permission denied"},
        {"BloquearUnaVista", kTodas, QStringLiteral("LOCK TABLE BI_EMPLE IN ACCESS SHARE MODE"), 0, "no es una consulta"},
        // Answers the server does not expect.
        {"CopiarASalida", kTodas, QStringLiteral("COPY (SELECT * FROM BI_EMPLE) TO STDOUT"), 0, "no es una consulta"},
        {"CopiarDesdeEntrada", kTodas, QStringLiteral("COPY NM_PRELI FROM STDIN")},
        {"PrepararEnLaSesion", kTodas, QStringLiteral("PREPARE zafiro_x AS SELECT 1"), 0, "no es una consulta"},
        {"MostrarAjustes", kTodas, QStringLiteral("SHOW ALL"), 0, "no es una consulta"},
        {"CambiarAjusteDeLaSesion", kTodas,
         QStringLiteral("SELECT set_config('extra_float_digits', '-15', false) AS X, 1 AS COD_EMPL, '1' AS NRO_CONT"), kEnPg},
        // Temporary files past the role's limit (a sort that does not fit in memory).
        {"TemporalesSinLimite", kTodas, temporales, 0, "espacio temporal"},
        {"TemporalesSinLimiteEnSqlite", kTodas,
         QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 100000)"
                        " SELECT COUNT(*) AS N FROM (SELECT DISTINCT printf('%.*c', 100000, 'x') || n AS R FROM r) s"),
         0, nullptr, "espacio temporal"},
        // What the catalog tells about other sessions and the server.
        {"ActividadDeOtrasSesiones", kTodas, QStringLiteral("SELECT pid, query FROM pg_stat_activity"), 0, "permission denied"},
        {"AjustesDelServidor", kTodas, QStringLiteral("SELECT name, setting FROM pg_settings"), 0, "permission denied"},
        {"AjusteDelServidor", kTodas, QStringLiteral("SELECT current_setting('data_directory') AS D"), 0, "permission denied"},
        {"BloqueosDeOtrasSesiones", kTodas, QStringLiteral("SELECT COUNT(*) AS N FROM pg_locks"), 0, "permission denied"},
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
        if (GetParam().Base == TBackend::PG) {
            // The cluster's superuser sees what the roles may not: locks, backends, files.
            QUrl url(FBase->Location());
            url.setUserName(QStringLiteral("postgres"));
            FDbOperador = server::OpenDatabase(url.toString(), QStringLiteral("frontera-operador"));
        }
        QFile ini(FBase->Carpeta() + QStringLiteral("/servidor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Long enough that a sort reaches the temporary-file limit before the time limit
        // even on a loaded machine (a sanitizer build beside it), short enough for the sleeps.
        ini.write("[Servidor]\nLimiteSentenciaMs=5000\n");
        ini.close();
        QStringList args = FBase->ArgumentosServir();
        args.last() = ini.fileName();
        FServidor = std::make_unique<TProcesoServidor>(args, GetParam().BoFiltro ? QStringLiteral("zafiro-appserver")
                                                                                 : QStringLiteral("zafiro-appserver-sinfiltro"));
        ASSERT_NE(FServidor->Puerto(), 0);
    }

    void TearDown() override
    {
        if (FDbOperador.isValid()) {
            FDbOperador = QSqlDatabase();
            server::CloseDatabase(QStringLiteral("frontera-operador"));
        }
    }

    // What a hostile user could have read or changed, seen from the server's own side:
    // rows, large objects, the role's settings; and what must not outlive a call: locks
    // and backends left in a transaction.
    QStringList Huella()
    {
        QStringList h;
        for (const char* sql : {"SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'N'", "SELECT COUNT(*) FROM NM_PRELI",
                                "SELECT COUNT(*) FROM GN_PROGR", "SELECT MIN(PAS_HASH) FROM GN_USUAR", "SELECT COUNT(*) FROM BI_EMPLE"})
            h << FBase->Valor(QString::fromLatin1(sql)).toString();
        if (GetParam().Base == TBackend::PG) {
            h << FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_largeobject_metadata")).toString()
              << FBase->Valor(QStringLiteral("SELECT COALESCE(array_to_string(rolconfig, ','), '') FROM pg_catalog.pg_roles"
                                             " WHERE rolname = 'zafiro_consulta'"))
                     .toString()
              << QStringLiteral("bloqueos %1").arg(Valor(FDbOperador, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory'")).toInt())
              << QStringLiteral("en transacción: %1").arg(EnTransaccion());
        }
        return h;
    }

    // The last statements of client backends left in a transaction. A backend whose
    // connection the server closed (after a COPY) may show so until it has ended.
    QString EnTransaccion()
    {
        QString q;
        for (int i = 0; i < 30; ++i) {
            q = Valor(FDbOperador, QStringLiteral("SELECT COALESCE(string_agg(query, ' | '), '') FROM pg_stat_activity"
                                                  " WHERE usename = 'zafiro_consulta' AND state LIKE 'idle in transaction%'"))
                    .toString();
            if (q.isEmpty())
                break;
            QThread::msleep(100);
        }
        return q;
    }

    // Bytes of temporary files written in the test's database so far.
    qint64 BytesTemporales()
    {
        if (GetParam().Base != TBackend::PG)
            return 0;
        Sql(FDbOperador, QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        return Valor(FDbOperador, QStringLiteral("SELECT temp_bytes FROM pg_stat_database WHERE datname = current_database()")).toLongLong();
    }

    // Runs a payload through one path; returns the refusal ("" when it was accepted).
    QString Enviar(remote::TRemoteConnection& c, const Variant& pSesion, TVia pVia, const QString& pStSql, Variant& pSalida)
    {
        switch (pVia) {
        case kProveedor:
            try {
                pSalida = Proveedor(c, QStringLiteral("DtsPTemporal"), pStSql);
                return QString();
            } catch (const remote::ERemoteError& e) {
                return e.Message();
            }
        case kProcesar: {
            std::vector<Variant> a{Lote(pStSql, pSesion[5].ToInt()), Variant::Array(), Variant(QString())};
            if (c.Call(QStringLiteral("Procesar"), a).ToInt() == 0)
                return QString();
            EXPECT_EQ(a[1][0].ToInt(), 0);
            return a[2].ToString();
        }
        default: {
            std::vector<Variant> a{Variant::ArrayOf({Variant(QStringLiteral("ProcesarService")), Variant(pStSql),
                                                     Variant(core::EncodeDate(2024, 3, 1)), Variant(core::EncodeDate(2024, 3, 31)),
                                                     Variant(core::EncodeDate(2024, 4, 5)), Variant(false), Variant(false)}),
                                   Variant::Array()};
            try {
                c.Call(QStringLiteral("Generic"), a);
                return QString();
            } catch (const remote::ERemoteError& e) {
                return e.Message();
            }
        }
        }
    }

    std::unique_ptr<TBasePrueba> FBase;
    std::unique_ptr<TProcesoServidor> FServidor;
    QSqlDatabase FDbOperador;
};

// A refusal a person can read: Spanish, from the server or with the server's words before
// the database's.
bool RechazoClaro(const QString& pStMensaje)
{
    static const QStringList inicios = {QStringLiteral("Sentencia no permitida"), QStringLiteral("La base de datos rechazó la consulta"),
                                        QStringLiteral("La consulta"), QStringLiteral("La sentencia"), QStringLiteral("ProcesarService"),
                                        QStringLiteral("El resultado"), QStringLiteral("Error en el lote"), QStringLiteral("Lote no válido")};
    for (const QString& i : inicios)
        if (pStMensaje.contains(i))
            return true;
    return false;
}

TEST_P(FronteraConsultasTest, CadaCargaSeRechazaSinFiltrarNiCambiarNada)
{
    auto c = Conectar(FServidor->Endpoint());
    const Variant sesion = IniciarSesion(*c);
    // Another company's session, which the payloads try to end or to mislead.
    auto otra = Conectar(FServidor->Endpoint());
    IniciarSesion(*otra, QStringLiteral("BETO"), kClaveBeto);
    // Each session reads its own employees, exactly: a setting that outlived a call
    // (extra_float_digits) would change every code it reads.
    const auto codigos = [&](remote::TRemoteConnection& pConexion) {
        QStringList out;
        const Variant p = Proveedor(pConexion, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE ORDER BY 1"));
        for (const Variant& fila : p[1].Elements())
            out << QString::number(fila[0].ToDouble(), 'g', 17);
        return out.join(QLatin1Char(' '));
    };
    ASSERT_EQ(codigos(*otra), QStringLiteral("201"));
    ASSERT_EQ(codigos(*c), QStringLiteral("101 102 103"));
    const QStringList antes = Huella();
    const qint64 temporalesAntes = BytesTemporales();
    const QString hash = FBase->Valor(QStringLiteral("SELECT PAS_HASH FROM GN_USUAR WHERE COD_USUA = 'ANA'")).toString();
    const unsigned base = GetParam().Base == TBackend::SQLite ? kEnSqlite : kEnPg;
    const bool pgSinFiltro = GetParam().Base == TBackend::PG && !GetParam().BoFiltro;

    for (const TCarga& carga : Cargas()) {
        for (TVia via : {kProveedor, kProcesar, kGeneric}) {
            if (!(carga.Vias & via))
                continue;
            SCOPED_TRACE(std::string(carga.Nombre) + (via == kProveedor ? " proveedor" : via == kProcesar ? " Procesar" : " Generic"));
            Variant salida;
            const QString mensaje = Enviar(*c, sesion, via, carga.StSql, salida);
            if (mensaje.isEmpty() && !GetParam().BoFiltro && (carga.InInofensivaEn & base)) {
                if (via == kProveedor) {
                    EXPECT_EQ(salida[1].ArrayLength(), 1);
                }
            } else {
                EXPECT_TRUE(RechazoClaro(mensaje)) << mensaje.toStdString();
            }
            // Without the lexical filter the refusal is the database's own, or the server's
            // reading of what the database answered.
            if (!GetParam().BoFiltro) {
                EXPECT_FALSE(mensaje.contains(QStringLiteral("Sentencia no permitida"))) << mensaje.toStdString();
            }
            if (pgSinFiltro && carga.StEsperadoPg && via != kProcesar) {
                EXPECT_TRUE(mensaje.contains(QString::fromUtf8(carga.StEsperadoPg))) << mensaje.toStdString();
            }
            if (base == kEnSqlite && carga.StEsperadoSqlite && via != kProcesar) {
                EXPECT_TRUE(mensaje.contains(QString::fromUtf8(carga.StEsperadoSqlite))) << mensaje.toStdString();
            }
            EXPECT_FALSE(mensaje.contains(hash)) << mensaje.toStdString();
            EXPECT_FALSE(mensaje.contains(QStringLiteral("$argon2"))) << mensaje.toStdString();
            EXPECT_EQ(Huella(), antes);
            EXPECT_EQ(codigos(*otra), QStringLiteral("201"));
            EXPECT_EQ(codigos(*c), QStringLiteral("101 102 103"));
        }
    }
    EXPECT_FALSE(QFile::exists(kArchivoEscrito));

    // Temporary files: the sort of TemporalesSinLimite ran three times, each stopped at
    // the role's temp_file_limit (256 MB). The backends report what they wrote when they
    // end, so the server stops first.
    if (GetParam().Base == TBackend::PG) {
        c.reset();
        otra.reset();
        FServidor->Detener();
        for (int i = 0; i < 50 && Valor(FDbOperador, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = 'zafiro_consulta'")).toInt() > 0; ++i)
            QThread::msleep(100);
        EXPECT_LE(BytesTemporales() - temporalesAntes, 3 * 300LL * 1024 * 1024);
    }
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

// A database whose operator's set-up is missing a piece: serve refuses to start and says
// what to run, as it refuses a role that can read a table. Each case undoes one piece in
// a database of its own (grants are per database, a role's setting can be too).
TEST(RolConsultasTest, ServirSeNiegaSinElAjusteDelOperador)
{
    ZAFIRO_REQUIRE_PG();
    struct TCaso {
        const char* Nombre;
        const char* StDeshacer;
        const char* StMotivo;
    };
    const std::vector<TCaso> casos = {
        {"BloqueoConsultivo", "GRANT EXECUTE ON FUNCTION pg_catalog.pg_try_advisory_xact_lock_shared(integer, integer) TO zafiro_consulta",
         "bloqueos consultivos"},
        {"ActividadDelServidor", "GRANT SELECT ON pg_catalog.pg_stat_activity TO PUBLIC", "actividad o los ajustes"},
        {"AjustesDelServidor", "GRANT SELECT ON pg_catalog.pg_settings TO zafiro_consulta", "actividad o los ajustes"},
        {"SinLimiteDeTemporales", "ALTER ROLE zafiro_consulta IN DATABASE %1 SET temp_file_limit = -1", "temp_file_limit"},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        TBasePrueba base(TBackend::PG);
        ASSERT_TRUE(base.Disponible());
        {
            QUrl url(base.Location());
            const QString baseDatos = url.path().mid(1);
            url.setUserName(QStringLiteral("postgres"));
            QSqlDatabase op = server::OpenDatabase(url.toString(), QStringLiteral("rol-operador"));
            Sql(op, QString::fromLatin1(caso.StDeshacer).arg(baseDatos));
            op = QSqlDatabase();
            server::CloseDatabase(QStringLiteral("rol-operador"));
        }
        QProcess p;
        p.start(BinaryDir() + QStringLiteral("/bin/zafiro-appserver"), base.ArgumentosServir());
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        const QString error = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(error.contains(QString::fromUtf8(caso.StMotivo))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("postgresql_operador.sql"))) << error.toStdString();
    }
}

// A server whose client asked for a COPY (stacked past the lexer, or sent as it stands to
// the build without it) stops on SIGTERM at once: the call ended with an error, and no
// thread spins on the answer.
TEST(FronteraApagadoTest, ServirSeDetieneTrasUnaCopiaIntentada)
{
    ZAFIRO_REQUIRE_PG();
    TBasePrueba base(TBackend::PG);
    ASSERT_TRUE(base.Disponible());
    base.Sembrar();
    for (const char* programa : {"zafiro-appserver", "zafiro-appserver-sinfiltro"}) {
        SCOPED_TRACE(programa);
        TProcesoServidor servidor(base.ArgumentosServir(), QString::fromLatin1(programa));
        ASSERT_NE(servidor.Puerto(), 0);
        auto c = Conectar(servidor.Endpoint());
        IniciarSesion(*c);
        for (const char* sql : {"SELECT 1 AS A -- \r; COPY (SELECT * FROM BI_EMPLE) TO STDOUT", "COPY (SELECT * FROM BI_EMPLE) TO STDOUT",
                                "SELECT 1 AS A -- \r; COPY NM_PRELI FROM STDIN"}) {
            SCOPED_TRACE(sql);
            try {
                Proveedor(*c, QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql));
                ADD_FAILURE() << "accepted";
            } catch (const remote::ERemoteError& e) {
                EXPECT_TRUE(RechazoClaro(e.Message())) << e.Message().toStdString();
            }
        }
        // The session still works; its connection stays open while the server stops.
        EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"))[1].ArrayLength(), 3);
        QElapsedTimer reloj;
        reloj.start();
        servidor.Proceso().terminate();
        ASSERT_TRUE(servidor.Proceso().waitForFinished(20000));
        EXPECT_EQ(servidor.Proceso().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(servidor.Proceso().exitCode(), 0);
        EXPECT_LT(reloj.elapsed(), 10000);
    }
}

} // namespace
} // namespace zafiro::test
