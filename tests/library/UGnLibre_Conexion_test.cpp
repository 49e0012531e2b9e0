// The library's own connection DBGnLibre: its settings and its after-connect handling.
#include "library/UGnLibre.h"
#include "tests/library/LibreriaPrueba.h"

#include "contracts/SDatabase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>
#include <memory>

using zafiro::test::TBackend;

namespace {

TEST(DBGnLibre, DefaultsToASQLiteFileInTheSettingsFolder)
{
    // Declared before the data module because the settings are read while that is being
    // constructed. It is also destroyed after it.
    zafiro::test::ScopedSettingsHome home;
    TDtmGnLibre lib;
    ASSERT_NE(lib.DBGnLibre, nullptr);
    // The connection is a child object of the data module, so it is freed together with it.
    EXPECT_EQ(lib.DBGnLibre->parent(), &lib);
    EXPECT_EQ(lib.DBGnLibre->DriverName(), QStringLiteral("SQLite"));
    EXPECT_EQ(lib.DBGnLibre->Params().Value(QStringLiteral("Database")), home.Path() + QStringLiteral("/zafiro.db"));
    EXPECT_FALSE(lib.DBGnLibre->Connected()) << "it connects on first use only";
    EXPECT_FALSE(lib.DBGnLibre->STransac());
    EXPECT_EQ(lib.DBGnLibre->SIsolationLevel(), 0);
}

// A password in the settings is refused when the connection is first used, not when the
// data module is made: the services that do not need the connection keep working.
TEST(DBGnLibre, RefusesAPasswordWrittenInTheSettingsAtFirstUse)
{
    zafiro::test::ScopedSettingsHome home;
    home.WriteFile(QStringLiteral("zafiro.ini"), "[BaseDatos]\nDriver=PG\nDatabase=zafiro\nPassword=secreto123\n");
    std::unique_ptr<TDtmGnLibre> lib;
    // Stops the test if construction fails, since the lines below dereference the pointer.
    ASSERT_NO_THROW(lib = std::make_unique<TDtmGnLibre>());
    // Logging an error and computing a date both work without the connection, even though the
    // settings would make it fail.
    lib->InicLog();
    lib->GrabarLogQ2Cli(QStringLiteral("la lista de errores sigue"));
    EXPECT_EQ(lib->CdsRptErrores->RecordCount(), 1);
    EXPECT_EQ(TDtmGnLibre::PrimerDiaDelMes(zafiro::core::EncodeDate(2024, 5, 17)).Val, zafiro::core::EncodeDate(2024, 5, 1).Val);

    const QString mensaje = QStringLiteral("La sección [BaseDatos] de %1/zafiro.ini no debe contener la contraseña: use PasswordFile o PasswordEnv")
                                .arg(home.Path());
    // The second attempt checks that a refused first use leaves nothing behind: the same message
    // appears again and the connection is still closed.
    for (int intento = 1; intento <= 2; ++intento) {
        try {
            lib->GenerarRMT(zafiro::core::Variant::ArrayOf({zafiro::core::Variant(int16_t(1)), "GN_DLOGF", "RMT_FLAG"}));
            ADD_FAILURE() << "the connection was used, attempt " << intento;
        } catch (const zafiro::core::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), mensaje) << "attempt " << intento;
            // The message tells the user where a password belongs and must not repeat the one it
            // found in the file.
            EXPECT_FALSE(e.Message().contains(QStringLiteral("secreto123")));
        }
        EXPECT_FALSE(lib->DBGnLibre->Connected());
    }
}

TEST(DBGnLibre, ADatabaseServerDefaultsToTheSuitesDatabaseAndUser)
{
    struct Caso {
        const char* Ini;
        const char* Base;
        const char* Usuario;
    };
    // Each row leaves out the database, the user or both, and the missing ones become ZAFIRO.
    // Giving one of them does not affect the default of the other.
    const Caso casos[] = {
        {"[BaseDatos]\nDriver=PG\nServer=db.local\n", "ZAFIRO", "ZAFIRO"},
        {"[BaseDatos]\nDriver=PG\nDatabase=nomina\n", "nomina", "ZAFIRO"},
        {"[BaseDatos]\nDriver=PG\nUser=ana\n", "ZAFIRO", "ana"},
    };
    for (const Caso& caso : casos) {
        zafiro::test::ScopedSettingsHome home;
        home.WriteFile(QStringLiteral("zafiro.ini"), QByteArray(caso.Ini));
        // Constructing the module is enough to fill the parameters. Nothing connects here, so no
        // server has to be running.
        TDtmGnLibre lib;
        EXPECT_EQ(lib.DBGnLibre->Params().Value(QStringLiteral("Database")), QString::fromLatin1(caso.Base)) << caso.Ini;
        // The settings file calls this key User, while the connection's parameter is named
        // User_Name.
        EXPECT_EQ(lib.DBGnLibre->Params().Value(QStringLiteral("User_Name")), QString::fromLatin1(caso.Usuario)) << caso.Ini;
    }
}

class DBGnLibreMotor : public ::testing::TestWithParam<TBackend> {};

TEST_P(DBGnLibreMotor, FollowsTheSettingsFile)
{
    ZAFIRO_REQUIRE_BACKEND(GetParam());
    zafiro::test::TBaseDePrueba base(GetParam());
    base.Ejecutar(QStringLiteral("INSERT INTO GN_CORMT VALUES (1, 'GN_DLOGF', 41)"));
    TDtmGnLibre lib;
    EXPECT_EQ(lib.DBGnLibre->DriverName(), GetParam() == TBackend::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PG"));
    EXPECT_EQ(lib.GenerarRMT(zafiro::core::Variant::ArrayOf({zafiro::core::Variant(int16_t(1)), "GN_DLOGF", "RMT_FLAG"})), 42)
        << "the counter runs on the database the settings name";
    EXPECT_TRUE(lib.DBGnLibre->Connected());
}

ZAFIRO_ON_EVERY_BACKEND(DBGnLibreMotor);

// One driver name to report, with the word expected in the database's refusal. Nombre becomes the
// test's name, so the two spellings of MSSQL need different ones.
struct CasoDriver {
    const char* Nombre;
    const char* Driver;
    const char* Rechazo; // text of the server's refusal, nullptr when nothing runs
};

class AfterConnect : public ::testing::TestWithParam<CasoDriver> {};

// SQLite rejects the MSSQL and ORA session statements, which proves they ran: the
// refusal makes the connection attempt fail.
TEST_P(AfterConnect, RunsTheSessionStatementsOfTheDriver)
{
    zafiro::test::TBaseDePrueba base(TBackend::SQLite);
    TDtmGnLibre lib;
    lib.DBGnLibre->SetReportedDriver(QString::fromLatin1(GetParam().Driver));
    if (!GetParam().Rechazo) {
        EXPECT_NO_THROW(lib.DBGnLibre->Open());
        EXPECT_TRUE(lib.DBGnLibre->Connected());
        return;
    }
    try {
        lib.DBGnLibre->Open();
        ADD_FAILURE() << "no exception";
    } catch (const zafiro::core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromLatin1(GetParam().Rechazo))) << e.what();
    }
    EXPECT_FALSE(lib.DBGnLibre->Connected());
}

// The lower case mssql row shows that the driver name is compared without regard to case. The last
// row is the control: for SQLite no statement runs and the connection opens normally.
INSTANTIATE_TEST_SUITE_P(Drivers, AfterConnect,
                         ::testing::Values(CasoDriver{"mssql_minusculas", "mssql", "SET"},
                                           CasoDriver{"MSSQL", "MSSQL", "SET"},
                                           CasoDriver{"ORA", "ORA", "SESSION"},
                                           CasoDriver{"otro", "SQLite", nullptr}),
                         [](const auto& info) { return std::string(info.param.Nombre); });

} // namespace
