// Flags and counters on DBGnLibre, on SQLite and PostgreSQL, including two writers at
// once on two connections.
#include "library/UGnLibre.h"
#include "tests/library/LibreriaPrueba.h"

#include "contracts/SQuery.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

using zafiro::core::EncodeDate;
using zafiro::core::Variant;
using zafiro::test::TBackend;

namespace {

// The row count query in FlagsGoToTheFileAndToGnDlogf spells this company out as COD_EMPR = 5, so
// the two must change together.
constexpr int16_t kEmpresa = 5;

// Builds the argument of GenerarRMT, which is read by position: company, then table, then column.
Variant Datos(int16_t pSmEmpresa, const char* pChTabla, const char* pChColumna)
{
    return Variant::ArrayOf({Variant(pSmEmpresa), Variant(pChTabla), Variant(pChColumna)});
}

class Banderas : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        ZAFIRO_REQUIRE_BACKEND(GetParam());
        FBase = std::make_unique<zafiro::test::TBaseDePrueba>(GetParam());
        FLib = std::make_unique<TDtmGnLibre>();
    }
    int Contador(int16_t pSmEmpresa = kEmpresa, const char* pChTabla = "GN_DLOGF")
    {
        return FBase->Escalar(QStringLiteral("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = :E AND NOM_TABL = :T"),
                              {Variant(pSmEmpresa), Variant(pChTabla)})
            .ToInt();
    }
    int FilasContador()
    {
        return FBase->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_CORMT")).ToInt();
    }
    void Bandera(int pInNumero)
    {
        FBase->Ejecutar(QStringLiteral("INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
                                       " COD_PROG, FEC_PROC, RMT_FLAG, TXT_FLAG) VALUES ('u', :H, 'A', :E, 1, 'u', 'p', :F, :N, 'x')"),
                        {Variant(zafiro::core::Now()), Variant(kEmpresa), Variant(EncodeDate(2024, 1, 1)), Variant(int32_t(pInNumero))});
    }

    QTemporaryDir FDir;
    // Members are destroyed in reverse order, so FLib goes first. InicBanderas binds its queries
    // to this object's connection, which must therefore outlive it.
    std::unique_ptr<zafiro::test::TBaseDePrueba> FBase;
    std::unique_ptr<TDtmGnLibre> FLib;
};

TEST_P(Banderas, FirstCounterOfACompanyStartsAtOne)
{
    EXPECT_EQ(FLib->GenerarRMT(Datos(kEmpresa, "GN_DLOGF", "RMT_FLAG")), 1);
    EXPECT_EQ(Contador(), 1);
    EXPECT_EQ(FLib->GenerarRMT(Datos(kEmpresa, "gn_dlogf", "RMT_FLAG")), 2) << "table names compare in upper case";
    EXPECT_EQ(Contador(), 2);
    // Two calls that differ only in letter case share one row. The call for company 6 below then
    // starts its own count at 1.
    EXPECT_EQ(FilasContador(), 1);
    EXPECT_EQ(FLib->GenerarRMT(Datos(int16_t(kEmpresa + 1), "GN_DLOGF", "RMT_FLAG")), 1) << "one counter per company";
}

TEST_P(Banderas, TheCounterNeverFallsBelowTheTable)
{
    // The stored counter says 5 and the table already holds flag 9, so the next number is the
    // larger of the two plus one: 10.
    FBase->Ejecutar(QStringLiteral("INSERT INTO GN_CORMT VALUES (:E, 'GN_DLOGF', 5)"), {Variant(kEmpresa)});
    Bandera(9);
    EXPECT_EQ(FLib->GenerarRMT(Datos(kEmpresa, "GN_DLOGF", "RMT_FLAG")), 10);
    EXPECT_EQ(Contador(), 10);

    // Without a counter row the table's maximum counts.
    FBase->Ejecutar(QStringLiteral("DELETE FROM GN_CORMT"));
    // GenerarRMT reserves a number but inserts no flag, so the table's maximum is still 9 and the
    // answer is 10 again.
    EXPECT_EQ(FLib->GenerarRMT(Datos(kEmpresa, "GN_DLOGF", "RMT_FLAG")), 10);
}

TEST_P(Banderas, ACounterRowWithoutValueCountsAsZeroAndIsNotDoubled)
{
    // A row whose value is NULL is a different case from no row at all: it has to be updated from
    // 0 to 1, and an insert would leave two rows.
    FBase->Ejecutar(QStringLiteral("INSERT INTO GN_CORMT VALUES (:E, 'GN_DLOGF', NULL)"), {Variant(kEmpresa)});
    EXPECT_EQ(FLib->GenerarRMT(Datos(kEmpresa, "GN_DLOGF", "RMT_FLAG")), 1);
    EXPECT_EQ(Contador(), 1);
    EXPECT_EQ(FilasContador(), 1);
}

TEST_P(Banderas, TableAndColumnMustBePlainIdentifiers)
{
    // The cases are a table name carrying a second statement, a column name that closes the
    // parenthesis and comments out the rest, and an empty table name.
    const Variant malos[] = {Datos(kEmpresa, "GN_DLOGF; DROP TABLE GN_CORMT", "RMT_FLAG"),
                             Datos(kEmpresa, "GN_DLOGF", "RMT_FLAG) FROM GN_CORMT --"), Datos(kEmpresa, "", "RMT_FLAG")};
    for (const Variant& datos : malos)
        EXPECT_THROW(FLib->GenerarRMT(datos), zafiro::core::Exception);
    // This query would itself fail if GN_CORMT had been dropped, so it checks that the table
    // survives as well as that it is empty.
    EXPECT_EQ(FilasContador(), 0);
}

TEST_P(Banderas, TwoWritersAtOnceGetDistinctNumbers)
{
    constexpr int kPorEscritor = 40;
    // Each writer fills only its own slot of these two arrays, so the threads need no lock between
    // them.
    std::vector<int32_t> numeros[2];
    std::string fallos[2];
    const auto escribir = [&](int pInEscritor) {
        // An exception that leaves a thread's function ends the whole process through
        // std::terminate. Its text is kept here and compared after the joins.
        try {
            // Each writer has its own data module, hence its own connection and thread.
            TDtmGnLibre lib;
            for (int i = 0; i < kPorEscritor; ++i)
                numeros[pInEscritor].push_back(lib.GenerarRMT(Datos(kEmpresa, "GN_DLOGF", "RMT_FLAG")));
        } catch (const std::exception& e) {
            fallos[pInEscritor] = e.what();
        }
    };
    // The first connection to a fresh SQLite file switches it to WAL; do that before the
    // race, as any earlier use of the database would have.
    FBase->Conexion().Open();
    std::thread a(escribir, 0), b(escribir, 1);
    // Both joins must come before the arrays are read. The threads also hold references to these
    // locals, which have to stay alive until they finish.
    a.join();
    b.join();
    EXPECT_EQ(fallos[0], "");
    EXPECT_EQ(fallos[1], "");
    std::set<int32_t> todos(numeros[0].begin(), numeros[0].end());
    todos.insert(numeros[1].begin(), numeros[1].end());
    EXPECT_EQ(todos.size(), size_t(2 * kPorEscritor)) << "no number handed out twice";
    // Numbering starts at 1, so 80 distinct numbers whose highest is 80 are exactly 1 to 80, with
    // no gap.
    EXPECT_EQ(*todos.rbegin(), 2 * kPorEscritor);
    EXPECT_EQ(Contador(), 2 * kPorEscritor);
    EXPECT_EQ(FilasContador(), 1);
}

TEST_P(Banderas, FlagsGoToTheFileAndToGnDlogf)
{
    const QString archivo = FDir.filePath(QStringLiteral("nueva/carpeta/banderas.txt"));
    FLib->gSmCodigoEmpresa = kEmpresa;
    FLib->gInRmtLogP = 321;
    // PostgreSQL keeps COD_PROG to 8 characters, fewer than the test executable's name.
    if (GetParam() == TBackend::PG)
        FLib->gStCodProg = QStringLiteral("ZNmCtpli");
    FLib->InicBanderas(archivo, FBase->Conexion(), QStringLiteral("ANA"), EncodeDate(2024, 5, 2));
    EXPECT_TRUE(FLib->gBoBanderasAbierto);
    EXPECT_EQ(FLib->gStCodUsua, QStringLiteral("ANA"));
    if (GetParam() == TBackend::SQLite) {
        EXPECT_EQ(FLib->gStCodProg, QStringLiteral("library_UGnLibre_Banderas_test")) << "taken from the executable's name";
    }
    EXPECT_EQ(FLib->QryGnProgr->Connection(), &FBase->Conexion()) << "suite queries are rebound";
    EXPECT_NE(FLib->QryInsGnDlogeCache->Connection(), &FBase->Conexion()) << "the cache query is not";
    ASSERT_TRUE(FLib->gDataIB.IsArray());
    EXPECT_EQ(FLib->gDataIB[1].ToString(), QStringLiteral("GN_DLOGF"));

    FLib->GenerarBandera(QStringLiteral("inicio"));
    FLib->GenerarBandera(QStringLiteral("fin"));
    FLib->CerrarBanderas(0.0, 0.0);
    EXPECT_FALSE(FLib->gBoBanderasAbierto);
    EXPECT_EQ(FLib->gQrTemporalB, nullptr);
    FLib->CerrarBanderas(0.0, 0.0); // nothing left to close

    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("inicio\nfin\n"));
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGF WHERE COD_EMPR = 5 AND RMT_LOGP = 321")).ToInt(), 2);
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT TXT_FLAG FROM GN_DLOGF WHERE RMT_FLAG = 2")).ToString(), QStringLiteral("fin"));
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COD_USUA FROM GN_DLOGF WHERE RMT_FLAG = 1")).ToString(), QStringLiteral("ANA"));
    EXPECT_EQ(Contador(), 2);

    // A second run appends to the same file.
    FLib->InicBanderas(archivo, FBase->Conexion(), QStringLiteral("OTRO"), EncodeDate(2024, 5, 3));
    FLib->GenerarBandera(QStringLiteral("otra vez"));
    FLib->CerrarBanderas(0.0, 0.0);
    f.seek(0);
    EXPECT_EQ(f.readAll(), QByteArray("inicio\nfin\notra vez\n"));
    EXPECT_EQ(Contador(), 3);
}

TEST_P(Banderas, AFlagWithoutAnOpenFileFailsBeforeTheDatabase)
{
    EXPECT_THROW(FLib->GenerarBandera(QStringLiteral("sin iniciar")), zafiro::core::EInOutError);

    // A folder that cannot be made: InicBanderas says nothing, the first flag fails.
    QFile bloqueo(FDir.filePath(QStringLiteral("archivo")));
    // A plain file now occupies the name that the path below uses as a folder, so "archivo/sub"
    // cannot be created.
    ASSERT_TRUE(bloqueo.open(QIODevice::WriteOnly));
    bloqueo.close();
    FLib->InicBanderas(FDir.filePath(QStringLiteral("archivo/sub/banderas.txt")), FBase->Conexion(), QStringLiteral("u"),
                       EncodeDate(2024, 5, 2));
    EXPECT_FALSE(FLib->gBoBanderasAbierto);
    EXPECT_THROW(FLib->GenerarBandera(QStringLiteral("x")), zafiro::core::EInOutError);
    // The file is written before a number is requested, so a flag that fails on the file leaves no
    // counter row behind.
    EXPECT_EQ(FilasContador(), 0) << "no number is taken";
    FLib->CerrarBanderas(0.0, 0.0);
}

TEST_P(Banderas, ANumberIsUsedUpWhenTheInsertFails)
{
    FLib->gSmCodigoEmpresa = kEmpresa;
    FLib->InicBanderas(FDir.filePath(QStringLiteral("b.txt")), FBase->Conexion(), QStringLiteral("u"), EncodeDate(2024, 5, 2));
    if (GetParam() == TBackend::SQLite)
        FBase->Ddl(QStringLiteral("CREATE TRIGGER NO_BANDERAS BEFORE INSERT ON GN_DLOGF BEGIN SELECT RAISE(ABORT, 'rechazada'); END"));
    else
        FLib->gStCodUsua = QStringLiteral("USUARIO_DEMASIADO_LARGO"); // beyond VARCHAR(8)
    EXPECT_THROW(FLib->GenerarBandera(QStringLiteral("bandera")), zafiro::core::EDatabaseError);
    EXPECT_EQ(Contador(), 1);
    FLib->CerrarBanderas(0.0, 0.0);
}

TEST_P(Banderas, AUserCodeNeverAssignedIsWrittenAsAnEmptyText)
{
    FLib->gSmCodigoEmpresa = kEmpresa;
    if (GetParam() == TBackend::PG)
        FLib->gStCodProg = QStringLiteral("ZNmCtpli");
    FLib->InicBanderas(FDir.filePath(QStringLiteral("b.txt")), FBase->Conexion(), QString(), EncodeDate(2024, 5, 2));
    FLib->GenerarBandera(QStringLiteral("sin usuario"));
    FLib->CerrarBanderas(0.0, 0.0);
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGF WHERE ACT_USUA = '' AND COD_USUA = ''")).ToInt(), 1);
    EXPECT_EQ(Contador(), 1);
}

ZAFIRO_ON_EVERY_BACKEND(Banderas);

} // namespace
