// The general library's server clean-ups and political-division lookups: against a real
// zafiro-appserver process on loopback (SQLite file and PostgreSQL), and against an
// in-process fake server session that records what reaches it.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/data/ClientDataSet.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteError.h"
#include "tests/server/ServidorPrueba.h"
#include "tests/support/TestSupport.h"

#include <QUuid>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <tuple>

// Readable texts in the failure messages.
static void PrintTo(const QString& pSt, std::ostream* pOs)
{
    *pOs << '"' << pSt.toStdString() << '"';
}

namespace zafiro::test {
namespace {

using core::Variant;
using data::TFieldType;

// The trigger raises this text and a test looks for it in the library's message, which proves that
// the database's reason reaches the caller. It is pasted between single quotes in SQL, so it must
// not contain one.
const QString kBloqueo = QStringLiteral("GN_LOGPR bloqueada por la prueba");

// The message of the exception pFuncion raises, which must be exactly a core::Exception
// (the library's own failures, not a remote or database error).
template <typename TFuncion>
QString MensajeDeExcepcionGeneral(TFuncion&& pFuncion)
{
    // Returns the message so that the caller can compare it. The checks are EXPECT and not ASSERT
    // because googletest's ASSERT macros cannot be used in a function that returns a value.
    try {
        pFuncion();
    } catch (const core::Exception& e) {
        // The handler also catches derived classes, so the dynamic type is compared to reject
        // them.
        EXPECT_EQ(typeid(e), typeid(core::Exception)) << e.what();
        return e.Message();
    }
    // Reached only when the call raised nothing. The test is marked as failed and the caller gets
    // an empty text to compare.
    ADD_FAILURE() << "no exception";
    return {};
}

// A dataset with the four name fields, in insert state.
std::unique_ptr<data::TClientDataSet> DatasetDeNombres()
{
    // The row is left unposted on purpose, because DiviPol writes into the current record and
    // needs it in an editing state.
    auto cds = std::make_unique<data::TClientDataSet>();
    for (const char* campo : {"NOM_PAIS", "NOM_DPTO", "NOM_MPIO", "NOM_LOCA"})
        cds->FieldDefs().Add(QString::fromLatin1(campo), TFieldType::ftString, 40);
    cds->CreateDataSet();
    cds->Append();
    // Each field starts with a known text, so a field that DiviPol did not write can be told from
    // one that it emptied.
    for (int i = 0; i < cds->FieldCount(); ++i)
        cds->Fields()[i].SetAsString(QStringLiteral("previo"));
    return cds;
}

// Reads the fields in the dataset's own order, whatever order a test passed their names in.
QStringList ValoresDe(const data::TDataSet& pDataSet)
{
    QStringList valores;
    for (int i = 0; i < pDataSet.FieldCount(); ++i)
        valores << pDataSet.Fields()[i].AsString();
    return valores;
}

// ---------------------------------------------------------------------------------------
// Against a real server process
// ---------------------------------------------------------------------------------------

class RemotoServidorTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        if (GetParam() == TBackend::PG)
            ZAFIRO_REQUIRE_PG();
        FHome = std::make_unique<ScopedSettingsHome>();
        FBase = std::make_unique<TBasePrueba>(GetParam());
        ASSERT_TRUE(FBase->Disponible());
        FBase->Sembrar();
        // Levels whose code 0 the lookups' filters must hide, and a municipality
        // without localities.
        FBase->Sql(QStringLiteral("INSERT INTO gn_paise (cod_pais, nom_pais) VALUES (0, 'Sin país')"));
        FBase->Sql(QStringLiteral("INSERT INTO gn_divip (cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio) VALUES"
                                  " (170, 0, 0, 0, 'Sin departamento'), (170, 5, 2, 0, 'Envigado')"));
        FServidor = std::make_unique<TProcesoServidor>(FBase->ArgumentosServir());
        ASSERT_NE(FServidor->Puerto(), 0);
        FClase = QStringLiteral("Prueba.Remoto/") + FServidor->Endpoint();
        remote::TClassRegistry::Instance().RegisterClass(FClase, QString(), FServidor->Endpoint());
        FConexion = Conexion();
        const Variant salida = IniciarSesion(*FConexion);
        ASSERT_TRUE(salida.IsArray() && salida.ArrayLength() > 5);
        FInSesion = salida[5].ToInt();
        FLibre = std::make_unique<TDtmGnLibre>();
    }
    void TearDown() override
    {
        if (!FClase.isEmpty())
            remote::TClassRegistry::Instance().Unregister(FClase);
    }

    // Opens a connection to the server but does not log in. SetUp logs in on the one it keeps; a
    // test that needs a connection without a session uses this as it is.
    std::unique_ptr<suite::SDCOMConnection> Conexion() const
    {
        auto c = std::make_unique<suite::SDCOMConnection>();
        c->ServerName = FClase;
        c->Open();
        return c;
    }

    // Rows of the identity (company 1, the session, ANA, ZNmCtpli, stored in varying
    // case and padding) and of identities that differ in one column each.
    void SembrarLogYRegistros()
    {
        struct TFila {
            int Empresa;
            int32_t Numero;
            const char* Usuario;
            const char* Programa;
        };
        const TFila filas[] = {
            {1, FInSesion, "ANA", "ZNmCtpli"},   {1, FInSesion, "ana ", "ZNMCTPLI"}, {2, FInSesion, "ANA", "ZNmCtpli"},
            {1, FInSesion + 1000, "ANA", "ZNmCtpli"}, {1, FInSesion, "BETO", "ZNmCtpli"}, {1, FInSesion, "ANA", "OTRO"},
        };
        const QVariant fecha = FBase->Fecha(2024, 3, 1);
        for (const TFila& f : filas) {
            const QVariantList clave{f.Empresa, f.Numero, QString::fromLatin1(f.Usuario), QString::fromLatin1(f.Programa)};
            FBase->Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,"
                                      " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', ?, ?, ?, ?, ?, 1, 'error')"),
                       QVariantList{fecha} + clave + QVariantList{fecha});
            FBase->Sql(QStringLiteral("INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (?, ?, ?, ?)"), clave);
            FBase->Sql(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, NRO_REGI)"
                                      " VALUES (?, ?, ?, ?, 'P', 1)"),
                       clave);
        }
    }
    int Filas(const char* pChTabla, bool pBoSoloIdentidad = false)
    {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(pChTabla));
        if (pBoSoloIdentidad)
            sql += QStringLiteral(" WHERE COD_EMPR = 1 AND %1 = %2 AND UPPER(RTRIM(COD_USUA)) = 'ANA' AND UPPER(COD_PROG) = 'ZNMCTPLI'")
                       .arg(QString::fromLatin1(QByteArray(pChTabla) == "GN_RGPRO" ? "RMT_IPRO" : "RMT_LOGP"))
                       .arg(FInSesion);
        return FBase->Valor(sql).toInt();
    }
    void BloquearBorradoDeGnLogpr()
    {
        if (GetParam() == TBackend::SQLite) {
            FBase->Sql(QStringLiteral("CREATE TRIGGER bloquear_gn_logpr BEFORE DELETE ON GN_LOGPR BEGIN SELECT RAISE(ABORT, '%1'); END")
                           .arg(kBloqueo));
        } else {
            FBase->Sql(QStringLiteral("CREATE FUNCTION bloquear_gn_logpr() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '%1'; END $$"
                                      " LANGUAGE plpgsql")
                           .arg(kBloqueo));
            FBase->Sql(QStringLiteral("CREATE TRIGGER bloquear_gn_logpr BEFORE DELETE ON GN_LOGPR FOR EACH STATEMENT"
                                      " EXECUTE FUNCTION bloquear_gn_logpr()"));
        }
    }

    // Members are destroyed in reverse order: the library with its datasets, then the connection
    // they use, then the server, then its database. Moving a declaration changes that order.
    std::unique_ptr<ScopedSettingsHome> FHome;
    std::unique_ptr<TBasePrueba> FBase;
    std::unique_ptr<TProcesoServidor> FServidor;
    QString FClase;
    std::unique_ptr<suite::SDCOMConnection> FConexion;
    // The number the server gave at login. It keys the seeded rows, and the clean-ups must send it
    // for the server to accept them.
    int32_t FInSesion = 0;
    std::unique_ptr<TDtmGnLibre> FLibre;
};

TEST_P(RemotoServidorTest, LimpiarLogErroresBorraSoloElDetalleYElLogDeLaIdentidad)
{
    SembrarLogYRegistros();
    // Makes sure there is something to delete, since the zero counts below would otherwise prove
    // nothing.
    ASSERT_EQ(Filas("GN_DLOGE", true), 2);

    // User and program go trimmed and upper-cased, so blanks and case of the caller's
    // texts do not matter.
    FLibre->LimpiarLogErrores(*FConexion, 1, FInSesion, QStringLiteral(" ana "), QStringLiteral("znmctpli "));

    EXPECT_EQ(Filas("GN_DLOGE", true), 0);
    EXPECT_EQ(Filas("GN_LOGPR", true), 0);
    // The four rows of the near-miss identities stay in both log tables, and the process records
    // are not part of this clean-up.
    EXPECT_EQ(Filas("GN_DLOGE"), 4);
    EXPECT_EQ(Filas("GN_LOGPR"), 4);
    EXPECT_EQ(Filas("GN_RGPRO"), 6);
}

TEST_P(RemotoServidorTest, LimpiarLogErroresRechazadoNoTocaNingunaTabla)
{
    SembrarLogYRegistros();
    // Company 2 is not the session's: the server refuses the first delete.
    const QString mensaje = MensajeDeExcepcionGeneral(
        [&] { FLibre->LimpiarLogErrores(*FConexion, 2, FInSesion, QStringLiteral("ANA"), kProg); });

    // The fixed text names the step that failed; what follows it comes from the server.
    const QString prefijo = QStringLiteral("Error al Borrar el Detalle del Log de Errores: ");
    EXPECT_TRUE(mensaje.startsWith(prefijo)) << mensaje.toStdString();
    EXPECT_GT(mensaje.size(), prefijo.size()) << "the server's reason follows";
    // Both tables are still full: the refusal of the first delete also kept the second from taking
    // effect.
    EXPECT_EQ(Filas("GN_DLOGE"), 6);
    EXPECT_EQ(Filas("GN_LOGPR"), 6);
}

TEST_P(RemotoServidorTest, LimpiarLogErroresConElSegundoBorradoFallidoDaSuPropioMensaje)
{
    SembrarLogYRegistros();
    // Called after seeding, though the trigger acts only on deletes and would not hinder the
    // inserts.
    BloquearBorradoDeGnLogpr();

    const QString mensaje = MensajeDeExcepcionGeneral(
        [&] { FLibre->LimpiarLogErrores(*FConexion, 1, FInSesion, QStringLiteral("ANA"), kProg); });

    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("Error al Borrar el Log de Errores: "))) << mensaje.toStdString();
    EXPECT_TRUE(mensaje.contains(kBloqueo)) << mensaje.toStdString();
    // The detail delete had already run.
    EXPECT_EQ(Filas("GN_DLOGE", true), 0);
    // The failed delete removed nothing, while the detail rows stay deleted: the two steps are not
    // undone together.
    EXPECT_EQ(Filas("GN_LOGPR"), 6);
}

TEST_P(RemotoServidorTest, LimpiarRegistroProcBorraLosRegistrosConLosTextosTalComoLlegan)
{
    SembrarLogYRegistros();
    // Sent as they come: with its blank, the user matches only the row stored as 'ana '.
    FLibre->LimpiarRegistroProc(*FConexion, 1, FInSesion, QStringLiteral("ANA "), kProg);
    // Case is ignored in the comparison but the trailing blank is not, so one of the identity's
    // two rows goes and five remain.
    EXPECT_EQ(Filas("GN_RGPRO"), 5);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO WHERE COD_USUA = 'ana '")).toInt(), 0);

    // Without the blank, the lower-case texts match the remaining row stored as ANA, which leaves
    // the four rows of other identities.
    FLibre->LimpiarRegistroProc(*FConexion, 1, FInSesion, QStringLiteral("ana"), QStringLiteral("znmctpli"));
    EXPECT_EQ(Filas("GN_RGPRO", true), 0);
    EXPECT_EQ(Filas("GN_RGPRO"), 4);
    EXPECT_EQ(Filas("GN_DLOGE"), 6);
    EXPECT_EQ(Filas("GN_LOGPR"), 6);

    // A row with this other session number does exist, so the unchanged count of 4 comes from a
    // refusal and not from a delete that matched nothing.
    const QString mensaje = MensajeDeExcepcionGeneral(
        [&] { FLibre->LimpiarRegistroProc(*FConexion, 1, FInSesion + 1000, QStringLiteral("ANA"), kProg); });
    const QString prefijo = QStringLiteral("Error al Borrar el Registro del Proceso: ");
    EXPECT_TRUE(mensaje.startsWith(prefijo)) << mensaje.toStdString();
    EXPECT_GT(mensaje.size(), prefijo.size());
    EXPECT_EQ(Filas("GN_RGPRO"), 4);
}

TEST_P(RemotoServidorTest, LocalQuerysDaLosNombresONoExiste)
{
    const Variant nulo = Variant::Null();
    const QString no = QStringLiteral("NO EXISTE");
    // One lookup: the four codes as variants and the four names expected for them.
    struct TCaso {
        const char* Nombre;
        Variant Pais, Dpto, Mpio, Loca;
        QString Esperado[4];
    };
    // A missing country, department or municipality gives NO EXISTE. The locality differs: null or
    // an unmatched 0 gives an empty name, and only another unmatched code gives NO EXISTE. With
    // country 171 the lower levels fail too, although 5, 1 and 7 exist under 170, so each level is
    // matched together with the codes above it.
    const TCaso casos[] = {
        {"todo encontrado", int16_t(170), int16_t(5), int16_t(1), int16_t(7),
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"), QStringLiteral("Belén")}},
        {"códigos de 32 bits", int32_t(170), int32_t(5), int32_t(1), int32_t(7),
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"), QStringLiteral("Belén")}},
        {"localidad nula: sin búsqueda", int32_t(170), int32_t(5), int32_t(1), nulo,
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"), QString()}},
        {"localidad 0 no encontrada", int32_t(170), int32_t(5), int32_t(2), int32_t(0),
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Envigado"), QString()}},
        {"otra localidad no encontrada", int32_t(170), int32_t(5), int32_t(2), int32_t(3),
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Envigado"), no}},
        {"país desconocido", int32_t(171), int32_t(5), int32_t(1), int32_t(7), {no, no, no, no}},
        {"país 0, que el filtro oculta", int32_t(0), int32_t(0), int32_t(0), int32_t(0), {no, no, no, QString()}},
        {"departamento 0, que el filtro oculta", int32_t(170), int32_t(0), int32_t(0), int32_t(0),
         {QStringLiteral("Colombia"), no, no, QString()}},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        // The outputs start with a text that no case expects, so a name left unwritten would fail
        // the comparison.
        QString nombres[4] = {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")};
        FLibre->LocalQuerys(*FConexion, caso.Pais, caso.Dpto, caso.Mpio, caso.Loca, nombres[0], nombres[1], nombres[2], nombres[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(nombres[i], caso.Esperado[i]) << i;
    }

    // The datasets carry their declared captions and keep their filters on.
    EXPECT_EQ(FLibre->QryPais->FieldByName(QStringLiteral("cod_pais")).DisplayLabel(), QStringLiteral("Pais"));
    EXPECT_EQ(FLibre->QryPais->FieldByName(QStringLiteral("nom_pais")).DisplayLabel(), QStringLiteral("Nombre Pais"));
    // Department names come from nom_mpio, since gn_divip keeps the names of its levels in that
    // one column; only the caption tells them apart.
    EXPECT_EQ(FLibre->QryDpto->FieldByName(QStringLiteral("nom_mpio")).DisplayLabel(), QStringLiteral("Nombre Departamento"));
    // The filters must stay on between calls, since they hide the rows with code 0. Each dataset
    // also has the library object as its Qt parent, which deletes it.
    for (suite::SClientDataSet* qry : {FLibre->QryPais, FLibre->QryDpto, FLibre->QryMpio, FLibre->QryLoca}) {
        EXPECT_TRUE(qry->Filtered()) << qry->Name().toStdString();
        EXPECT_EQ(qry->parent(), FLibre.get());
    }
    EXPECT_EQ(FLibre->QryPais->RecordCount(), 1) << "country 0 filtered out";
}

TEST_P(RemotoServidorTest, LocalQuerysNoReabreLasConsultasAbiertas)
{
    QString pais, dpto, mpio, loca;
    // This first call opens the four datasets and fills them with the server's rows.
    FLibre->LocalQuerys(*FConexion, int32_t(170), int32_t(5), int32_t(1), int32_t(7), pais, dpto, mpio, loca);
    ASSERT_EQ(loca, QStringLiteral("Belén"));

    // With the server gone and a connection that never reaches one, a second call
    // still answers from the rows of the first.
    FConexion->Close();
    FServidor->Detener();
    // No server is registered under this name here, so an attempt to open a dataset through this
    // connection would not give the expected names.
    suite::SDCOMConnection sinServidor;
    sinServidor.ServerName = QStringLiteral("Prueba.Remoto.Inexistente");
    // Municipality 2 was not asked for in the first call, so the answer comes from a new search in
    // the loaded rows and not from remembered names.
    FLibre->LocalQuerys(sinServidor, int32_t(170), int32_t(5), int32_t(2), Variant::Null(), pais, dpto, mpio, loca);
    EXPECT_EQ(pais, QStringLiteral("Colombia"));
    EXPECT_EQ(mpio, QStringLiteral("Envigado"));
    EXPECT_EQ(loca, QString());
    EXPECT_EQ(FLibre->QryPais->RemoteServer(), FConexion.get()) << "the first connection was not replaced";
}

TEST_P(RemotoServidorTest, LocalQuerysSinSesionDejaPasarElErrorDelServidor)
{
    // Connected but not logged in, so the server refuses to give the rows and its error reaches
    // the caller unchanged.
    auto sinSesion = Conexion();
    QString pais, dpto, mpio, loca;
    EXPECT_THROW(FLibre->LocalQuerys(*sinSesion, int32_t(170), int32_t(5), int32_t(1), int32_t(7), pais, dpto, mpio, loca),
                 remote::ERemoteError);
    // The dataset must stay closed after the failure, because LocalQuerys does not reopen an
    // active one and would go on without rows.
    EXPECT_FALSE(FLibre->QryPais->Active());

    // Nothing was kept from the failed attempt: a session's connection opens them.
    FLibre->LocalQuerys(*FConexion, int32_t(170), int32_t(5), int32_t(1), int32_t(7), pais, dpto, mpio, loca);
    EXPECT_EQ(pais, QStringLiteral("Colombia"));
}

TEST_P(RemotoServidorTest, DiviPolEscribeLasRespuestasEnLosCampos)
{
    auto cds = DatasetDeNombres();
    // Codes go from country down to locality, and the answers are paired with the field names by
    // position.
    FLibre->DiviPol(*FConexion, *cds, {int16_t(170), int16_t(5), int16_t(1), int16_t(7)},
                    {QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_DPTO"), QStringLiteral("NOM_MPIO"), QStringLiteral("NOM_LOCA")});
    EXPECT_EQ(ValoresDe(*cds), (QStringList{QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"),
                                            QStringLiteral("Belén")}));

    // Fields in another order, a null locality (sent as 0: no name).
    FLibre->DiviPol(*FConexion, *cds, {int32_t(170), int32_t(5), int32_t(2), Variant::Null()},
                    {QStringLiteral("NOM_LOCA"), QStringLiteral("NOM_DPTO"), QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_MPIO")});
    // Read in dataset order. The third answer, Envigado, went to NOM_PAIS, and the empty fourth
    // one to NOM_MPIO, because position decides and not the field's name.
    EXPECT_EQ(ValoresDe(*cds), (QStringList{QStringLiteral("Envigado"), QStringLiteral("Antioquia"), QString(), QStringLiteral("Colombia")}));
}

TEST_P(RemotoServidorTest, DiviPolFallidoNoCambiaLosCampos)
{
    auto cds = DatasetDeNombres();
    // Five codes: more than the server's method takes.
    const QString mensaje = MensajeDeExcepcionGeneral([&] {
        // The server rejects the call before there are answers to write, so the valid field name
        // makes no difference.
        FLibre->DiviPol(*FConexion, *cds, {int32_t(170), int32_t(5), int32_t(1), int32_t(7), int32_t(1)}, {QStringLiteral("NOM_PAIS")});
    });
    EXPECT_TRUE(mensaje.contains(QStringLiteral("DiviPol"))) << mensaje.toStdString();
    EXPECT_EQ(ValoresDe(*cds), QStringList(4, QStringLiteral("previo")));
}

TEST_P(RemotoServidorTest, DiviPolSeDetieneEnElPrimerCampoImposible)
{
    // Valid codes for all the blocks below, so each failure comes from writing the fields and not
    // from the server.
    const std::vector<Variant> codigos{int32_t(170), int32_t(5), int32_t(1), int32_t(7)};
    {
        SCOPED_TRACE("more field names than answers");
        auto cds = DatasetDeNombres();
        // Four answers for five names: the four fields are written before the fifth answer is
        // found to be missing, and they keep their new values.
        EXPECT_THROW(FLibre->DiviPol(*FConexion, *cds, codigos,
                                     {QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_DPTO"), QStringLiteral("NOM_MPIO"),
                                      QStringLiteral("NOM_LOCA"), QStringLiteral("NOM_PAIS")}),
                     core::EVariantError);
        EXPECT_EQ(ValoresDe(*cds), (QStringList{QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"),
                                                QStringLiteral("Belén")}));
    }
    {
        SCOPED_TRACE("a field the dataset does not have");
        auto cds = DatasetDeNombres();
        // The first field exists and is written; the second name raises the error. What was
        // written stays, so a caller that catches this has a half-filled record.
        EXPECT_THROW(FLibre->DiviPol(*FConexion, *cds, codigos, {QStringLiteral("NOM_PAIS"), QStringLiteral("NO_HAY")}),
                     core::EDatabaseError);
        EXPECT_EQ(ValoresDe(*cds), (QStringList{QStringLiteral("Colombia"), QStringLiteral("previo"), QStringLiteral("previo"),
                                                QStringLiteral("previo")}));
    }
    {
        SCOPED_TRACE("a dataset that is not being edited");
        auto cds = DatasetDeNombres();
        // Posting takes the dataset out of insert state, so already the first write is refused and
        // the old texts remain.
        cds->Post();
        EXPECT_THROW(FLibre->DiviPol(*FConexion, *cds, codigos, {QStringLiteral("NOM_PAIS")}), core::EDatabaseError);
        EXPECT_EQ(ValoresDe(*cds), QStringList(4, QStringLiteral("previo")));
    }
}

ZAFIRO_ON_EVERY_BACKEND(RemotoServidorTest);

// ---------------------------------------------------------------------------------------
// Against an in-process fake session: exact arguments and call counts
// ---------------------------------------------------------------------------------------

struct TLlamada {
    // One call as it reached the fake, with the arguments as they were before the answer overwrote
    // them.
    QString Metodo;
    std::vector<Variant> Args;
};

// What the fake answers and what reached it. Shared by the test and the sessions.
struct TGuion {
    // In order of arrival and for all sessions together, so tests can check sequence as well as
    // content.
    std::vector<TLlamada> Llamadas;
    // Per method, answers in order (result, value for argument 1, text for argument 2);
    // the last one repeats.
    std::map<QString, std::deque<std::tuple<Variant, Variant, QString>>> Respuestas;

    // Adds the comparison itself, which counts as 1 when the names match and 0 otherwise.
    int Contar(const QString& pStMetodo) const
    {
        int n = 0;
        for (const TLlamada& l : Llamadas)
            n += l.Metodo == pStMetodo;
        return n;
    }
};

// Builds a records answer in the nested form the client dataset reads: an array of fields followed
// by an array of rows. Each field is an array of four values, the second and third depending on
// whether its name starts with nom_. Every row must list its values in the order of pCampos.
Variant Paquete(const QStringList& pCampos, const std::vector<std::vector<Variant>>& pFilas)
{
    std::vector<Variant> campos;
    for (const QString& c : pCampos)
        campos.push_back(Variant::ArrayOf({Variant(c), Variant(int32_t(c.startsWith(QStringLiteral("nom_")) ? 1 : 2)),
                                           Variant(int32_t(c.startsWith(QStringLiteral("nom_")) ? 40 : 0)), Variant(false)}));
    std::vector<Variant> filas;
    for (const auto& f : pFilas)
        filas.push_back(Variant::Array(f));
    return Variant::ArrayOf({Variant::Array(std::move(campos)), Variant::Array(std::move(filas))});
}

// The four lookups' rows, chosen by the table and level the command text names.
Variant PaqueteDivisiones(const QString& pStComando)
{
    // Codes are sent as 16-bit integers although the tests search with 32-bit ones, so the lookups
    // must match across both widths.
    const auto s = [](int v) { return Variant(int16_t(v)); };
    // The order of the tests matters little, but the exact spacing does: cod_mpio =  0 has two
    // blanks, as in the department command. A change in the library's command text would fall
    // through to the locality rows at the end.
    if (pStComando.contains(QStringLiteral("gn_paise")))
        return Paquete({QStringLiteral("cod_pais"), QStringLiteral("nom_pais")}, {{s(170), Variant("Colombia")}});
    if (pStComando.contains(QStringLiteral("cod_mpio =  0")))
        return Paquete({QStringLiteral("cod_pais"), QStringLiteral("cod_dpto"), QStringLiteral("nom_mpio")},
                       {{s(170), s(5), Variant("Antioquia")}});
    if (pStComando.contains(QStringLiteral("cod_loca = 0")))
        return Paquete({QStringLiteral("cod_pais"), QStringLiteral("cod_dpto"), QStringLiteral("cod_mpio"), QStringLiteral("nom_mpio")},
                       {{s(170), s(5), s(1), Variant("Medellín")}});
    return Paquete({QStringLiteral("cod_pais"), QStringLiteral("cod_dpto"), QStringLiteral("cod_mpio"), QStringLiteral("cod_loca"),
                    QStringLiteral("nom_mpio")},
                   {{s(170), s(5), s(1), s(7), Variant("Belén")}});
}

// Stands in for the server's end of the connection. It records each call in the shared script and
// answers from it, so no process or database is involved.
class TSesionFalsa : public remote::IServerSession {
public:
    explicit TSesionFalsa(std::shared_ptr<TGuion> pGuion) : FGuion(std::move(pGuion)) {}

    Variant Invoke(const QString& pStMethod, std::vector<Variant>& pArgs) override
    {
        // Recorded before anything else, so a call that ends in an exception still counts and the
        // stored arguments are the ones sent.
        FGuion->Llamadas.push_back({pStMethod, pArgs});
        // Dataset openings need no prepared answer: the rows are chosen from the command text in
        // argument 1.
        if (pStMethod == QLatin1String(remote::kGetRecordsMethod))
            return PaqueteDivisiones(pArgs.at(1).ToString());
        // The lookup creates an empty entry for an unknown method, which the next check turns into
        // an error naming that method.
        auto& respuestas = FGuion->Respuestas[pStMethod];
        if (respuestas.empty())
            throw core::Exception(QStringLiteral("Método sin respuesta en la prueba: ") + pStMethod);
        // The answer is copied out, so it stays valid after the queue drops its first element.
        const auto [resultado, salida, error] = respuestas.front();
        // The last answer is kept, which lets one entry serve any number of calls.
        if (respuestas.size() > 1)
            respuestas.pop_front();
        // Arguments 1 and 2 are the outputs, a value and an error text. The list is set to three
        // so that both positions exist before they are written.
        pArgs.resize(3);
        pArgs[1] = salida;
        pArgs[2] = Variant(error);
        return resultado;
    }

private:
    std::shared_ptr<TGuion> FGuion;
};

// Connects a real client connection and library to TSesionFalsa inside the test process. Responder
// prepares the answers, the test calls the library, and Llamadas shows what was sent.
class RemotoFalsoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is shared by the whole process, so each test takes a name of its own to
        // avoid meeting another registration.
        FClase = QStringLiteral("Prueba.RemotoFalso.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The factory holds its own shared reference to the script, so each session it creates
        // records into the same one the test reads.
        remote::TClassRegistry::Instance().RegisterInProcess(
            FClase, [guion = FGuion](const remote::TPeerInfo&) { return std::make_unique<TSesionFalsa>(guion); });
        FConexion.ServerName = FClase;
    }
    void TearDown() override { remote::TClassRegistry::Instance().Unregister(FClase); }

    // Replaces the method's whole queue, so answers left from an earlier step of the test are
    // gone.
    void Responder(const char* pChMetodo, std::initializer_list<std::tuple<Variant, Variant, QString>> pRespuestas)
    {
        FGuion->Respuestas[QString::fromLatin1(pChMetodo)] = {pRespuestas};
    }
    const std::vector<TLlamada>& Llamadas() const { return FGuion->Llamadas; }

    ScopedSettingsHome FHome;
    // Shared ownership keeps the script alive for as long as a session or the registered factory
    // refers to it.
    std::shared_ptr<TGuion> FGuion = std::make_shared<TGuion>();
    QString FClase;
    suite::SDCOMConnection FConexion;
    // Declared after the connection and so destroyed before it, because its datasets keep pointing
    // to the connection they were opened with.
    TDtmGnLibre FLibre;
};

// Checks one delete request: an array with the SQL text, company, session, user and program. The
// company is fixed at 3, so callers must use that value. An ASSERT that fails here leaves only
// this function and not the calling test.
void EsperarArregloDeBorrado(const TLlamada& pLlamada, const char* pChTabla, int32_t pInSesion, const QString& pStUsuario,
                             const QString& pStPrograma)
{
    ASSERT_EQ(pLlamada.Metodo, QStringLiteral("EjecutarSQL"));
    ASSERT_EQ(pLlamada.Args.size(), 3u);
    const Variant& datos = pLlamada.Args[0];
    ASSERT_TRUE(datos.IsArray());
    ASSERT_EQ(datos.ArrayLength(), 5);
    EXPECT_TRUE(datos[0].RawText().startsWith(QStringLiteral(" DELETE FROM %1  WHERE (COD_EMPR = :PSM_COD_EMPR)")
                                                   .arg(QString::fromLatin1(pChTabla))))
        << datos[0].RawText().toStdString();
    // The stored types are checked along with the values: the company travels as a 16-bit integer
    // and the session as a 32-bit one.
    EXPECT_EQ(datos[1].BaseType(), core::varSmallint);
    EXPECT_EQ(datos[1].RawInt(), 3);
    EXPECT_EQ(datos[2].BaseType(), core::varInteger);
    EXPECT_EQ(datos[2].RawInt(), pInSesion);
    EXPECT_TRUE(datos[3].IsText());
    // Raw text is compared, so a blank or a change of case in what was sent would show.
    EXPECT_EQ(datos[3].RawText(), pStUsuario);
    EXPECT_TRUE(datos[4].IsText());
    EXPECT_EQ(datos[4].RawText(), pStPrograma);
    EXPECT_TRUE(pLlamada.Args[2].IsText()) << "the error argument is a text";
}

TEST_F(RemotoFalsoTest, LimpiarLogErroresEnviaDosBorradosEnOrdenYSusMensajes)
{
    struct TCaso {
        const char* Nombre;
        // Answers for successive deletes. A single entry serves both, since the fake repeats its
        // last one.
        std::vector<std::tuple<Variant, Variant, QString>> Respuestas;
        size_t Llamadas;
        QString Mensaje; // empty: success
    };
    // Only a result of 1 means rejection: 2 counts as success even with an error text. The last
    // case sends that 1 as a 16-bit integer, so its width must not matter. A rejected first delete
    // leaves just one call.
    const TCaso casos[] = {
        {"ambos aceptados", {{Variant(int32_t(0)), Variant(int32_t(2)), QString()}}, 2, QString()},
        {"otro resultado que 1 es éxito", {{Variant(int32_t(2)), Variant(), QStringLiteral("ignorado")}}, 2, QString()},
        {"primero rechazado", {{Variant(int32_t(1)), Variant(), QStringLiteral("motivo uno")}}, 1,
         QStringLiteral("Error al Borrar el Detalle del Log de Errores: motivo uno")},
        {"segundo rechazado",
         {{Variant(int32_t(0)), Variant(int32_t(1)), QString()}, {Variant(int16_t(1)), Variant(), QStringLiteral("motivo dos")}}, 2,
         QStringLiteral("Error al Borrar el Log de Errores: motivo dos")},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        // The cases share one fake, so the calls of the previous one are removed before counting.
        FGuion->Llamadas.clear();
        FGuion->Respuestas[QStringLiteral("EjecutarSQL")] = {caso.Respuestas.begin(), caso.Respuestas.end()};
        const auto limpiar = [&] {
            // The blanks and the tab around the texts must be gone in the request, and the letters
            // upper-cased.
            FLibre.LimpiarLogErrores(FConexion, 3, 4567, QStringLiteral("  ana\t"), QStringLiteral(" ZNmCtpli "));
        };
        if (caso.Mensaje.isEmpty())
            EXPECT_NO_THROW(limpiar());
        else
            EXPECT_EQ(MensajeDeExcepcionGeneral(limpiar), caso.Mensaje);
        // Has to stop the test on a mismatch, because the lines below index into the calls.
        ASSERT_EQ(Llamadas().size(), caso.Llamadas);
        EsperarArregloDeBorrado(Llamadas()[0], "GN_DLOGE", 4567, QStringLiteral("ANA"), QStringLiteral("ZNMCTPLI"));
        if (caso.Llamadas > 1)
            EsperarArregloDeBorrado(Llamadas()[1], "GN_LOGPR", 4567, QStringLiteral("ANA"), QStringLiteral("ZNMCTPLI"));
    }
}

TEST_F(RemotoFalsoTest, LimpiarRegistroProcEnviaLosTextosSinTocarlos)
{
    Responder("EjecutarSQL", {{Variant(int32_t(0)), Variant(int32_t(1)), QString()}});
    FLibre.LimpiarRegistroProc(FConexion, 3, 4567, QStringLiteral(" ana "), QStringLiteral("ZNmCtpli "));
    ASSERT_EQ(Llamadas().size(), 1u);
    // The same blanks and case must arrive, unlike in LimpiarLogErrores, which trims and
    // upper-cases.
    EsperarArregloDeBorrado(Llamadas()[0], "GN_RGPRO", 4567, QStringLiteral(" ana "), QStringLiteral("ZNmCtpli "));

    Responder("EjecutarSQL", {{Variant(int32_t(1)), Variant(), QStringLiteral("no se pudo")}});
    EXPECT_EQ(MensajeDeExcepcionGeneral([&] { FLibre.LimpiarRegistroProc(FConexion, 3, 4567, QStringLiteral("ANA"), kProg); }),
              QStringLiteral("Error al Borrar el Registro del Proceso: no se pudo"));
}

TEST_F(RemotoFalsoTest, LocalQuerysAbreCadaConsultaUnaSolaVez)
{
    QString pais, dpto, mpio, loca;
    FLibre.LocalQuerys(FConexion, int32_t(170), int32_t(5), int32_t(1), int32_t(7), pais, dpto, mpio, loca);
    EXPECT_EQ(loca, QStringLiteral("Belén"));
    const QString kAbrir = QString::fromLatin1(remote::kGetRecordsMethod);
    // One opening for each of the four datasets, although a single call asked for all the names.
    ASSERT_EQ(FGuion->Contar(kAbrir), 4);
    // Exact texts in opening order: country, department, municipality, locality. Their blanks and
    // final line break count, and the fake also picks its rows by parts of them.
    const QStringList comandos{
        QStringLiteral("select * from gn_paise\n"),
        QStringLiteral("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0\n"),
        QStringLiteral("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0\n"),
        QStringLiteral("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0\n"),
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Llamadas()[size_t(i)].Args[0].ToString(), QStringLiteral("DtsPTemporal"));
        EXPECT_EQ(Llamadas()[size_t(i)].Args[1].ToString(), comandos[i]);
    }

    // Locality 9 is not among the loaded rows, so NO EXISTE is the result of a search on the
    // client, without another request.
    FLibre.LocalQuerys(FConexion, int32_t(170), int32_t(5), int32_t(1), int32_t(9), pais, dpto, mpio, loca);
    EXPECT_EQ(loca, QStringLiteral("NO EXISTE"));
    EXPECT_EQ(FGuion->Contar(kAbrir), 4) << "no dataset was opened again";

    // A dataset that was closed in between is the only one opened again.
    FLibre.QryMpio->Close();
    FLibre.LocalQuerys(FConexion, int32_t(170), int32_t(5), int32_t(1), Variant::Null(), pais, dpto, mpio, loca);
    EXPECT_EQ(mpio, QStringLiteral("Medellín"));
    EXPECT_EQ(FGuion->Contar(kAbrir), 5);
    // The last request is the municipality's command, which shows that the closed dataset and no
    // other was reopened.
    EXPECT_TRUE(Llamadas().back().Args[1].ToString().contains(QStringLiteral("cod_loca = 0")));
}

TEST_F(RemotoFalsoTest, DiviPolEnviaLosCodigosConSusTiposYUnNuloComoCero)
{
    // The three answers are a text, an integer and a null, to cover how each is written into a
    // text field.
    Responder("DiviPol", {{Variant(int32_t(0)), Variant::ArrayOf({Variant("Colombia"), Variant(int32_t(5)), Variant::Null()}), QString()}});
    auto cds = DatasetDeNombres();
    // Four codes but three names: the number of codes sent does not depend on the number of fields
    // to fill.
    FLibre.DiviPol(FConexion, *cds, {Variant(int16_t(170)), Variant::Null(), Variant(QStringLiteral("7")), Variant()},
                   {QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_DPTO"), QStringLiteral("NOM_MPIO")});

    ASSERT_EQ(Llamadas().size(), 1u);
    const TLlamada& l = Llamadas()[0];
    EXPECT_EQ(l.Metodo, QStringLiteral("DiviPol"));
    ASSERT_EQ(l.Args.size(), 3u);
    // Each code keeps the type it came with. The text 7 is not turned into a number, and the
    // unassigned variant stays empty; just the null becomes 0.
    const Variant& codigos = l.Args[0];
    ASSERT_TRUE(codigos.IsArray());
    ASSERT_EQ(codigos.ArrayLength(), 4);
    EXPECT_EQ(codigos[0].BaseType(), core::varSmallint);
    EXPECT_EQ(codigos[0].RawInt(), 170);
    EXPECT_EQ(codigos[1].BaseType(), core::varInteger) << "null sent as the integer 0";
    EXPECT_EQ(codigos[1].RawInt(), 0);
    EXPECT_TRUE(codigos[2].IsText());
    EXPECT_EQ(codigos[2].RawText(), QStringLiteral("7"));
    EXPECT_TRUE(codigos[3].IsEmpty()) << "only null is replaced";
    // The output position goes out as an empty array, and the answers come back in it.
    EXPECT_TRUE(l.Args[1].IsArray());
    EXPECT_EQ(l.Args[1].ArrayLength(), 0);
    EXPECT_TRUE(l.Args[2].IsText());

    // Answers are written as text; a null answer as an empty text.
    EXPECT_EQ(ValoresDe(*cds), (QStringList{QStringLiteral("Colombia"), QStringLiteral("5"), QString(), QStringLiteral("previo")}));
}

TEST_F(RemotoFalsoTest, DiviPolConResultadoDistintoDeCeroLevantaElTextoDelServidor)
{
    // Both a positive and a negative result are failures here, unlike the deletes, where only 1
    // is.
    for (const Variant& resultado : {Variant(int32_t(1)), Variant(int32_t(-3))}) {
        SCOPED_TRACE(resultado.ToString().toStdString());
        Responder("DiviPol", {{resultado, Variant::ArrayOf({Variant("Colombia")}), QStringLiteral("Código de país desconocido")}});
        auto cds = DatasetDeNombres();
        // The server's text is the whole message, without a prefix from the library.
        EXPECT_EQ(MensajeDeExcepcionGeneral([&] { FLibre.DiviPol(FConexion, *cds, {Variant(int32_t(999))}, {QStringLiteral("NOM_PAIS")}); }),
                  QStringLiteral("Código de país desconocido"));
        // The fake did return a name together with the failure, so unchanged fields show that the
        // result is checked before any writing.
        EXPECT_EQ(ValoresDe(*cds), QStringList(4, QStringLiteral("previo")));
    }
}

TEST_F(RemotoFalsoTest, DiviPolSinCamposLlamaAlServidorYNoCambiaNada)
{
    Responder("DiviPol", {{Variant(int32_t(0)), Variant::ArrayOf({Variant("Colombia")}), QString()}});
    auto cds = DatasetDeNombres();
    FLibre.DiviPol(FConexion, *cds, {Variant(int32_t(170))}, {});
    // The request is made even though there is nowhere to put the answers, so a failure reported
    // by the server would still reach the caller.
    EXPECT_EQ(FGuion->Contar(QStringLiteral("DiviPol")), 1);
    EXPECT_EQ(ValoresDe(*cds), QStringList(4, QStringLiteral("previo")));
    // The record stays open for editing: DiviPol neither posts nor cancels it, and that is left to
    // the caller.
    EXPECT_EQ(cds->State(), data::TDataSetState::dsInsert);
}

} // namespace
} // namespace zafiro::test
