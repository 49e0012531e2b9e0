// init-db and seed-demo on a real SQLite file and a real PostgreSQL database.
#include "server/SeedDemo.h"
#include "server/SeedDemo_p.h"

#include "platform/core/Exceptions.h"
#include "server/Liquidacion.h"
#include "server/Passwords.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

using namespace zafiro;
using namespace zafiro::server;

namespace {

using test::TBackend;

// One database of the chosen backend per test, with connections closed on tear-down.
class SeedDemoTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        ZAFIRO_REQUIRE_BACKEND(GetParam());
        FBd = std::make_unique<test::TTestDatabase>(GetParam());
        ASSERT_TRUE(FBd->Available());
        FStBase = FBd->Location();
    }

    // Runs before the fixture's members are destroyed, so the connections are closed before FPg
    // goes; PostgreSQL normally refuses to drop a database with open sessions. Two tests also call
    // it by hand, and clearing the list keeps the framework's later call from closing the same
    // names again.
    void TearDown() override
    {
        for (const QString& n : FSlConexiones)
            CloseDatabase(n);
        FSlConexiones.clear();
    }

    // Opens pStBase, or the test's own database when it is empty. The name carries a fresh UUID
    // because Qt replaces an existing connection when another is added under the same name, and
    // some tests need several at once. Recording the name is what gets the connection closed in
    // TearDown.
    QSqlDatabase Abrir(const QString& pStBase = QString())
    {
        const QString nombre = QStringLiteral("t-") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = OpenDatabase(pStBase.isEmpty() ? FStBase : pStBase, nombre);
        FSlConexiones << nombre;
        return db;
    }

    // Opens the test's database, applies the schema and seeds it, in that order, since SeedDemo
    // refuses a database without tables. The summary is copied out only when the caller asks for
    // it.
    QSqlDatabase Sembrada(const TSeedOptions& pOpciones, TSeedSummary* pResumen = nullptr)
    {
        QSqlDatabase db = Abrir();
        ApplySchema(db);
        const TSeedSummary s = SeedDemo(db, pOpciones);
        if (pResumen)
            *pResumen = s;
        return db;
    }

    // Returns the first column of the first row, or an invalid QVariant when there is no row.
    // Callers that convert the result then see 0 or an empty text, so a missing row and a stored
    // zero look the same. Values are bound by position, the first ? being 0.
    static QVariant Valor(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores = {})
    {
        QSqlQuery q(pDb);
        EXPECT_TRUE(q.prepare(pStSql)) << pStSql.toStdString();
        for (int i = 0; i < pValores.size(); ++i)
            q.bindValue(i, pValores[i]);
        Exec(q);
        return q.next() ? q.value(0) : QVariant();
    }

    static qint64 Contar(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores = {})
    {
        return Valor(pDb, pStSql, pValores).toLongLong();
    }

    // The expected figures of several tests follow from these options: 30 employees by 5 days give
    // 150 marks, and 2 companies share the employees at 15 each. May 2024 is chosen together with
    // the holiday checks, as 1 May is a holiday. Setting the password keeps SeedDemo from
    // generating one.
    static TSeedOptions Pequena()
    {
        TSeedOptions o;
        o.InEmpleados = 30;
        o.InDias = 5;
        o.InEmpresas = 2;
        o.DtMes = QDate(2024, 5, 1);
        o.StClave = QStringLiteral("Clave-de-prueba-1");
        return o;
    }

    // Calls a subcommand in this process with its output and errors captured as text, and returns
    // its exit code. The tests expect 0 for success, 1 when the work is refused and 2 for bad
    // options. The texts are cleared first, so expectations see the last run alone.
    int Ejecutar(int (*pFn)(const QStringList&, QTextStream&, QTextStream&), const QStringList& pArgs)
    {
        FStSalida.clear();
        FStErrores.clear();
        QTextStream out(&FStSalida), err(&FStErrores);
        const int rc = pFn(pArgs, out, err);
        out.flush();
        err.flush();
        return rc;
    }

    std::unique_ptr<test::TTestDatabase> FBd;
    QString FStBase;
    QStringList FSlConexiones;
    QString FStSalida;
    QString FStErrores;
};

// The declared columns of every table, as the database reports them.
QStringList Estructura(QSqlDatabase& pDb)
{
    QStringList out;
    QStringList tablas = pDb.tables(QSql::Tables);
    // Sorted so that two listings can be compared whatever order the driver returns the tables in.
    // The columns below keep their own order, so a moved column counts as a difference.
    tablas.sort(Qt::CaseInsensitive);
    for (const QString& t : tablas) {
        const QSqlRecord r = pDb.record(t);
        QStringList columnas;
        // Holds the name and the Qt type the driver maps the column to. A change of declared type
        // that maps to the same Qt type is not seen.
        for (int i = 0; i < r.count(); ++i)
            columnas << r.fieldName(i).toUpper() + QLatin1Char(':') + QString::number(r.field(i).metaType().id());
        out << t.toUpper() + QLatin1Char('(') + columnas.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}

TEST_P(SeedDemoTest, InitDbTwiceChangesNothing)
{
    // The two runs also cover both ways of passing arguments: here the option and its value are
    // separate and there is no subcommand name, while the second run has the name first and uses
    // the --db=value form.
    ASSERT_EQ(Ejecutar(&RunInitDb, {QStringLiteral("--db"), FStBase}), 0) << FStErrores.toStdString();
    EXPECT_TRUE(FStSalida.contains(QStringLiteral("%1 tablas creadas, 0 ya existían").arg(SuiteTables().size())))
        << FStSalida.toStdString();
    // The new SQLite file holds password hashes: its owner alone may read it.
    if (!FStBase.startsWith(QStringLiteral("postgres"))) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(FStBase).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    QSqlDatabase db = Abrir();
    ASSERT_TRUE(SchemaPresent(db));
    const QStringList antes = Estructura(db);
    QSqlQuery q(db);
    // A row that the schema step has no reason to write. If the second run dropped and recreated
    // the tables, the structure would still match but this row would be gone.
    Exec(q, QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG, TIP_DOCU) VALUES ('OTRO', 'Otro programa', 2)"));

    ASSERT_EQ(Ejecutar(&RunInitDb, {QStringLiteral("init-db"), QStringLiteral("--db=") + FStBase}), 0) << FStErrores.toStdString();
    EXPECT_TRUE(FStSalida.contains(QStringLiteral("0 tablas creadas, %1 ya existían").arg(SuiteTables().size())))
        << FStSalida.toStdString();
    EXPECT_EQ(Estructura(db), antes);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG = 'OTRO' AND TIP_DOCU = 2")), 1);
}

TEST_P(SeedDemoTest, SmallDemoHasTheCountsAndKindsAsked)
{
    TSeedSummary s;
    QSqlDatabase db = Sembrada(Pequena(), &s);

    EXPECT_EQ(s.InEmpresas, 2);
    EXPECT_EQ(s.InEmpleados, 30);
    // 30 employees by 5 days.
    EXPECT_EQ(s.InMarcas, 150);
    EXPECT_EQ(s.DtDesde, QDate(2024, 5, 1));
    // The summary reports the whole month as its range, although each employee has just 5 marks in
    // it.
    EXPECT_EQ(s.DtHasta, QDate(2024, 5, 31));
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 2);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE")), 30);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")), 150);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR")), s.InContratos);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1")), 15);
    // Every employee has a name and one mark per day asked.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE TRIM(APE_EMPL) = '' OR TRIM(NOM_EMPL) = ''")), 0);
    // Counts the employees whose number of marks is not 5. One without marks would not appear in
    // the grouping, but the total of 150 checked above would then be short.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT COD_EMPR, COD_EMPL FROM NM_CTRRE"
                                        " GROUP BY COD_EMPR, COD_EMPL HAVING COUNT(*) <> 5) X")),
              0);

    // Some employees change contract within the month: marks under both contracts.
    EXPECT_GE(s.InEmpleadosDosContratos, 1);
    // The contract table must agree with the summary on how many employees have exactly two
    // contracts.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT COD_EMPR, COD_EMPL FROM NM_CONTR"
                                        " GROUP BY COD_EMPR, COD_EMPL HAVING COUNT(*) = 2) X")),
              s.InEmpleadosDosContratos);
    // Counts the contracts that appear in marks. Matching the total number of contracts means that
    // none was created without a mark under it.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT COD_EMPR, COD_EMPL, NRO_CONT FROM NM_CTRRE) X")),
              s.InContratos);
    // One contract per employee plus a second one for those who change. With 3 changes, for
    // example, there would be 33 contracts, so a third contract for anyone would break the sum.
    EXPECT_EQ(s.InContratos, 30 + s.InEmpleadosDosContratos);

    // A few contracts without work group, yet every employee keeps one assignment.
    EXPECT_GE(s.InContratosSinGrupo, 1);
    // Looks for an assignment per contract, so an employee may be counted for one contract and
    // have an assignment under the other. The next query matches by employee alone and must find
    // nobody without one.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR K WHERE NOT EXISTS (SELECT 1 FROM NM_EMPGT G"
                                        " WHERE G.COD_EMPR = K.COD_EMPR AND G.COD_EMPL = K.COD_EMPL AND G.NRO_CONT = K.NRO_CONT)")),
              s.InContratosSinGrupo);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE B WHERE NOT EXISTS (SELECT 1 FROM NM_EMPGT G"
                                        " WHERE G.COD_EMPR = B.COD_EMPR AND G.COD_EMPL = B.COD_EMPL)")),
              0);

    // Badges, cost centres and shifts that exist.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE NUM_CARN IS NULL OR COD_CCOS IS NULL")), 0);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE A WHERE NOT EXISTS (SELECT 1 FROM NM_TURNO T"
                                        " WHERE T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN)")),
              0);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE A WHERE NOT EXISTS (SELECT 1 FROM GN_CCOST C"
                                        " WHERE C.COD_EMPR = A.COD_EMPR AND C.COD_CCOS = A.COD_CCOS)")),
              0);

    // Marks of the month, at midnight, exits after entries (night shifts end the next day).
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE FEC_SIST < ? OR FEC_SIST > ?"),
                     {DateValue(db, core::EncodeDate(2024, 5, 1)), DateValue(db, core::EncodeDate(2024, 5, 31))}),
              0);
    // A comparison with NULL is not true in SQL, so marks that lack either hour are left out here
    // and are checked separately below.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE HOR_SALI <= HOR_ENTR")), 0);

    // Incomplete, ignored, not validated and settled marks, each present.
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE HOR_SALI IS NULL")), 1);
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE HOR_ENTR IS NULL")), 1);
    // A mark with both hours missing would be counted once here, so this is compared with the
    // summary rather than with the sum of the two counts above.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE HOR_SALI IS NULL OR HOR_ENTR IS NULL")),
              s.InMarcasIncompletas);
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE IGN_ORAR = 'S'")), 1);
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE VAL_IDAD = 'N'")), 1);
    // The column has three states in the seeded data: S, N and NULL. SeededMarksSettle treats N
    // and NULL alike, as not ignored, so both have to be present for that test to cover them.
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE IGN_ORAR IS NULL")), 1);
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE IGN_ORAR = 'N'")), 1);
    const qint64 liquidadas = Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'"));
    EXPECT_GE(liquidadas, 1);
    EXPECT_EQ(liquidadas, s.InMarcasLiquidadas);
    // A settled mark carries its results.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_PRELI P JOIN NM_CTRRE A ON A.COD_EMPR = P.COD_EMPR"
                                        " AND A.RMT_CTRR = P.RMT_CTRR WHERE A.LIQ_UIDA = 'S' AND P.HOR_TRAB > 0")),
              liquidadas);

    // The mark counter continues after the last mark of each company.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 1 AND NOM_TABL = 'NM_CTRRE'")),
              Contar(db, QStringLiteral("SELECT MAX(RMT_CTRR) FROM NM_CTRRE WHERE COD_EMPR = 1")));
}

TEST_P(SeedDemoTest, CompaniesProgramUsersAndDivisions)
{
    TSeedSummary s;
    QSqlDatabase db = Sembrada(Pequena(), &s);

    // Logos are pictures the report can show.
    QSqlQuery q(db);
    Exec(q, QStringLiteral("SELECT COD_EMPR, BMP_REPO, NOM_EMPR, NIT_EMPR, PAI_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"));
    int empresas = 0;
    // Each logo is compared with the one of the row before. With two companies that covers the
    // only pair.
    QByteArray anterior;
    while (q.next()) {
        ++empresas;
        const QByteArray png = q.value(1).toByteArray();
        QImage logo;
        ASSERT_TRUE(logo.loadFromData(png, "PNG")) << "company " << q.value(0).toInt();
        EXPECT_EQ(logo.size(), QSize(200, 125));
        EXPECT_NE(png, anterior) << "each company has its own logo";
        anterior = png;
        EXPECT_FALSE(q.value(2).toString().trimmed().isEmpty());
        EXPECT_GT(q.value(3).toDouble(), 0);
        // The same country code is looked up in gn_paise further down, where it must be Colombia.
        EXPECT_EQ(q.value(4).toInt(), 170);
    }
    EXPECT_EQ(empresas, 2);

    EXPECT_EQ(Valor(db, QStringLiteral("SELECT TIP_DOCU FROM GN_PROGR WHERE COD_PROG = 'ZNmCtpli'")).toInt(), 4);

    // The password is stored only as a hash that verifies.
    ASSERT_EQ(s.SlUsuarios, QStringList({QStringLiteral("DEMO"), QStringLiteral("OPERADOR")}));
    EXPECT_FALSE(s.BoClaveGenerada);
    // Both users share the password given in the options. The right password must verify and a
    // different one must not, so a check that accepted anything would fail here.
    for (const QString& usuario : s.SlUsuarios) {
        const QString hash = Valor(db, QStringLiteral("SELECT PAS_HASH FROM GN_USUAR WHERE COD_USUA = ?"), {usuario}).toString();
        EXPECT_FALSE(hash.contains(Pequena().StClave));
        EXPECT_TRUE(VerifyPassword(hash, Pequena().StClave)) << usuario.toStdString();
        EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("otra clave")));
    }
    // DEMO is linked to both companies and OPERADOR to one, which gives the demo a user with
    // restricted access to companies.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_USEMP WHERE COD_USUA = 'DEMO'")), 2);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_USEMP WHERE COD_USUA = 'OPERADOR'")), 1);

    // Real departments, municipalities and localities under their official codes.
    struct TCaso {
        // Zeros mark the level of a row: 5/0/0 is a department, 5/1/0 a municipality in it, and
        // 11/1/2 a locality of municipality 11/1.
        int Dpto, Mpio, Loca;
        const char* Nombre;
    };
    for (const TCaso& c : {TCaso{5, 0, 0, "Antioquia"}, TCaso{5, 1, 0, "Medellín"}, TCaso{25, 0, 0, "Cundinamarca"},
                           TCaso{11, 1, 0, "Bogotá, D.C."}, TCaso{11, 1, 2, "Chapinero"}, TCaso{76, 0, 0, "Valle del Cauca"},
                           TCaso{76, 1, 0, "Cali"}, TCaso{8, 0, 0, "Atlántico"}, TCaso{8, 1, 0, "Barranquilla"}}) {
        EXPECT_EQ(Valor(db, QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = 170 AND cod_dpto = ? AND cod_mpio = ? AND cod_loca = ?"),
                        {c.Dpto, c.Mpio, c.Loca})
                      .toString(),
                  QString::fromUtf8(c.Nombre))
            << c.Dpto << "/" << c.Mpio << "/" << c.Loca;
    }
    EXPECT_GE(Contar(db, QStringLiteral("SELECT COUNT(*) FROM gn_divip WHERE cod_mpio = 0")), 5);
    EXPECT_EQ(Valor(db, QStringLiteral("SELECT nom_pais FROM gn_paise WHERE cod_pais = 170")).toString(), QStringLiteral("Colombia"));
    EXPECT_EQ(s.InDivisiones, Contar(db, QStringLiteral("SELECT COUNT(*) FROM gn_divip")));
    EXPECT_EQ(s.InPaises, Contar(db, QStringLiteral("SELECT COUNT(*) FROM gn_paise")));

    // The fixed-date national holidays of the month's year and the next, per company; a
    // mark settled before the demo on one of them has its hours as Sunday hours.
    EXPECT_EQ(s.InFestivos, 24);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_FESTI")), 24);
    for (const auto& [empresa, fecha, nombre] : {std::tuple{1, QDate(2024, 5, 1), "Día del Trabajo"},
                                                 std::tuple{2, QDate(2025, 12, 25), "Navidad"},
                                                 std::tuple{1, QDate(2025, 7, 20), "Día de la Independencia"}}) {
        EXPECT_EQ(Valor(db, QStringLiteral("SELECT NOM_FEST FROM GN_FESTI WHERE COD_EMPR = ? AND FEC_FEST = ?"),
                        {empresa, DateValue(db, core::EncodeDate(uint16_t(fecha.year()), uint16_t(fecha.month()), uint16_t(fecha.day())))})
                      .toString(),
                  QString::fromUtf8(nombre));
    }
    // 1 May 2024 was a Wednesday, so the day of the week cannot account for hours in HOR_DOMI on
    // that date; they have to come from the holiday.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE FEC_SIST = ? AND HOR_DOMI <= 0"),
                     {DateValue(db, core::EncodeDate(2024, 5, 1))}),
              0);
}

TEST_P(SeedDemoTest, GeneratedPasswordIsPrintedOnceAndVerifies)
{
    ASSERT_EQ(Ejecutar(&RunSeedDemo, {QStringLiteral("seed-demo"), QStringLiteral("--db"), FStBase, QStringLiteral("--employees"),
                                      QStringLiteral("4"), QStringLiteral("--days"), QStringLiteral("3"), QStringLiteral("--companies"),
                                      QStringLiteral("1"), QStringLiteral("--month=2024-02")}),
              0)
        << FStErrores.toStdString();
    const QString marca = QStringLiteral("(se muestra solo esta vez): ");
    const qsizetype pos = FStSalida.indexOf(marca);
    ASSERT_GE(pos, 0) << FStSalida.toStdString();
    const QString clave = FStSalida.mid(pos + marca.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    EXPECT_GE(clave.size(), 12);
    EXPECT_EQ(FStSalida.count(clave), 1);
    EXPECT_TRUE(FStSalida.contains(QStringLiteral("Marcaciones: 12 del 01/02/2024 al 29/02/2024"))) << FStSalida.toStdString();
    {
        QSqlDatabase db = Abrir();
        const QString hash = Valor(db, QStringLiteral("SELECT PAS_HASH FROM GN_USUAR WHERE COD_USUA = 'DEMO'")).toString();
        EXPECT_TRUE(VerifyPassword(hash, clave));
        // Nowhere in the clear.
        EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE PAS_HASH = ? OR NOM_USUA = ?"), {clave, clave}), 0);
    }

    // A password given on the command line is not echoed.
    TearDown();
    SetUp();
    if (GetParam() == TBackend::SQLite)
        FStBase = FBd->TempPath(QStringLiteral("otra.db"));
    ASSERT_EQ(Ejecutar(&RunSeedDemo, {QStringLiteral("--db"), FStBase, QStringLiteral("--employees"), QStringLiteral("2"),
                                      QStringLiteral("--days"), QStringLiteral("2"), QStringLiteral("--password"),
                                      QStringLiteral("Mi-Clave-Propia")}),
              0)
        << FStErrores.toStdString();
    EXPECT_FALSE(FStSalida.contains(QStringLiteral("Mi-Clave-Propia")));
}

TEST_P(SeedDemoTest, SameSeedSameDataOtherSeedOtherData)
{
    const auto huella = [](QSqlDatabase& pDb) {
        QStringList filas;
        QSqlQuery q(pDb);
        Exec(q, QStringLiteral("SELECT B.COD_EMPR, B.COD_EMPL, B.APE_EMPL, B.NOM_EMPL, A.NRO_CONT, A.NUM_CARN, A.COD_TURN, A.HOR_ENTR,"
                               " A.HOR_SALI, A.LIQ_UIDA FROM BI_EMPLE B JOIN NM_CTRRE A ON A.COD_EMPR = B.COD_EMPR"
                               " AND A.COD_EMPL = B.COD_EMPL ORDER BY A.COD_EMPR, A.RMT_CTRR"));
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < 10; ++i)
                f << q.value(i).toString();
            filas << f.join(QLatin1Char('|'));
        }
        return filas;
    };
    TSeedOptions o = Pequena();
    o.InEmpleados = 12;
    QStringList a;
    {
        QSqlDatabase primera = Sembrada(o);
        a = huella(primera);
    }
    ASSERT_EQ(a.size(), 60);

    // A second database of the same backend.
    std::unique_ptr<test::ScopedPgDatabase> otraPg;
    QString otraBase = FBd->TempPath(QStringLiteral("b.db"));
    if (GetParam() == TBackend::PG) {
        otraPg = std::make_unique<test::ScopedPgDatabase>();
        otraBase = otraPg->Url();
    }
    {
        QSqlDatabase segunda = Abrir(otraBase);
        ApplySchema(segunda);
        SeedDemo(segunda, o);
        EXPECT_EQ(huella(segunda), a);
        TSeedOptions otra = o;
        otra.InSemilla = o.InSemilla + 1;
        otra.BoReemplazar = true;
        SeedDemo(segunda, otra);
        const QStringList b = huella(segunda);
        EXPECT_EQ(b.size(), 60);
        EXPECT_NE(b, a);
    }
    TearDown(); // before the second PostgreSQL database is dropped
}

TEST_P(SeedDemoTest, SeedingTwiceIsRefusedUnlessReplaced)
{
    QSqlDatabase db = Sembrada(Pequena());
    const qint64 marcas = Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE"));
    try {
        SeedDemo(db, Pequena());
        FAIL() << "a second seeding must be refused";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ya tiene datos de demostración"))) << e.what();
    }
    // The refusal must leave the first demo as it was.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")), marcas);

    // The command line reports the same refusal with exit code 1, and its message has to name the
    // option that gets past it.
    ASSERT_EQ(Ejecutar(&RunSeedDemo, {QStringLiteral("--db"), FStBase, QStringLiteral("--employees"), QStringLiteral("3")}), 1);
    EXPECT_TRUE(FStErrores.contains(QStringLiteral("--replace"))) << FStErrores.toStdString();
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")), marcas);

    // --replace deletes the demo (results and logs of runs included) and seeds anew.
    QSqlQuery q(db);
    // Adds a log entry of an earlier run, so that the count of zero after the replacement shows
    // that the logs were deleted.
    Exec(q, QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
                           " RMT_THRD, TXT_ERRO) VALUES ('DEMO', '2024-05-02 10:00:00.000', 'A', 1, 7, 'DEMO', 'ZNmCtpli',"
                           " '2024-05-31 00:00:00.000', 1, 'error anterior')"));
    ASSERT_EQ(Ejecutar(&RunSeedDemo, {QStringLiteral("--db"), FStBase, QStringLiteral("--employees"), QStringLiteral("3"),
                                      QStringLiteral("--days"), QStringLiteral("4"), QStringLiteral("--companies"), QStringLiteral("1"),
                                      QStringLiteral("--replace")}),
              0)
        << FStErrores.toStdString();
    // 3 employees by 4 days. The single company left shows that the second company of the first
    // demo was removed and not merely left unused.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")), 12);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 1);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")), 0);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR")), 2);
}

TEST_P(SeedDemoTest, DataThatIsNotTheDemosIsNeverReplaced)
{
    QSqlDatabase db = Abrir();
    ApplySchema(db);
    QSqlQuery q(db);
    Exec(q, QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, ACT_USUA) VALUES (1, 'REAL', 'Empresa Real', 1, 'ADMIN')"));
    TSeedOptions o = Pequena();
    // Replacement is asked for throughout this test, so every refusal below shows that the option
    // does not extend to data the demo did not create.
    o.BoReemplazar = true;
    EXPECT_THROW(SeedDemo(db, o), core::Exception);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 1);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE")), 0);

    // Employees without a company row count as someone's data too.
    Exec(q, QStringLiteral("DELETE FROM GN_EMPRE"));
    // The company row is removed first, so this employee is the only thing left that can cause the
    // refusal.
    Exec(q, QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, APE_EMPL, NOM_EMPL) VALUES (5, 1, 'Real', 'Persona')"));
    EXPECT_THROW(SeedDemo(db, o), core::Exception);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 0);
    // The refusal must also leave the reference tables empty, not just those of companies and
    // employees.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM gn_divip")), 0);

    // A real user under a demo user's code keeps its password.
    Exec(q, QStringLiteral("DELETE FROM BI_EMPLE"));
    // The code is in lower case on purpose: it has to be recognised as a clash with DEMO, which is
    // the spelling the message is expected to use. The employee was deleted just before, so that
    // the user alone causes the refusal.
    Exec(q, QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, PAS_HASH, TIP_USUA, IND_AUDI, IND_ACTI, ACT_USUA)"
                           " VALUES ('demo', 'hash-propio', 'A', 'N', 'S', 'ADMIN')"));
    try {
        SeedDemo(db, o);
        FAIL() << "a real user must not be replaced";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("DEMO"))) << e.what();
    }
    EXPECT_EQ(Valor(db, QStringLiteral("SELECT PAS_HASH FROM GN_USUAR WHERE COD_USUA = 'demo'")).toString(), QStringLiteral("hash-propio"));
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 0);
}

TEST_P(SeedDemoTest, BadOptionsSayWhyAndWriteNothing)
{
    struct TCaso {
        QStringList Args;
        const char* Mensaje;
    };
    const QString db = QStringLiteral("--db");
    const std::vector<TCaso> casos{
        {{QStringLiteral("--employees"), QStringLiteral("-5")}, "--employees"},
        {{QStringLiteral("--employees"), QStringLiteral("muchos")}, "número entero"},
        {{QStringLiteral("--employees")}, "Falta el valor de la opción --employees"},
        {{QStringLiteral("--days"), QStringLiteral("0")}, "--days"},
        {{QStringLiteral("--days"), QStringLiteral("30"), QStringLiteral("--month"), QStringLiteral("2023-02")}, "entre 1 y 28"},
        {{QStringLiteral("--companies"), QStringLiteral("0")}, "--companies"},
        {{QStringLiteral("--month"), QStringLiteral("2024-13")}, "aaaa-mm"},
        {{QStringLiteral("--month"), QStringLiteral("mayo")}, "aaaa-mm"},
        {{QStringLiteral("--month=2024-5-1")}, "aaaa-mm"},
        {{QStringLiteral("--seed"), QStringLiteral("-1")}, "--seed"},
        {{QStringLiteral("--password="), QStringLiteral("--employees"), QStringLiteral("3")}, "no puede estar vacía"},
        {{QStringLiteral("--empleados"), QStringLiteral("3")}, "Opción desconocida"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Ejecutar(&RunSeedDemo, QStringList{db, FStBase} + c.Args), 2);
        EXPECT_TRUE(FStErrores.contains(QString::fromUtf8(c.Mensaje))) << FStErrores.toStdString();
        EXPECT_TRUE(FStSalida.isEmpty());
    }
    EXPECT_EQ(Ejecutar(&RunSeedDemo, {QStringLiteral("--employees"), QStringLiteral("3")}), 2);
    EXPECT_TRUE(FStErrores.contains(QStringLiteral("Falta --db")));
    EXPECT_EQ(Ejecutar(&RunInitDb, {QStringLiteral("--database"), FStBase}), 2);

    if (GetParam() == TBackend::SQLite) {
        EXPECT_FALSE(QFileInfo::exists(FStBase)) << "no file may be created for bad options";
    } else {
        QSqlDatabase base = Abrir();
        EXPECT_TRUE(base.tables(QSql::Tables).isEmpty());
    }
}

TEST_P(SeedDemoTest, SeedingNeedsTheSchema)
{
    // Opens the database without ApplySchema. The error must point the user to init-db, the step
    // that was left out.
    QSqlDatabase db = Abrir();
    try {
        SeedDemo(db, Pequena());
        FAIL() << "seeding without a schema must be refused";
    } catch (const core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("init-db"))) << e.what();
    }
}

// The pending marks of the seeded month settle: every complete one once, every incomplete
// one logged, none of the others touched.
TEST_P(SeedDemoTest, SeededMarksSettle)
{
    QSqlDatabase db = Sembrada(Pequena());
    // Starts at FROM so that the same condition serves the two counts and the list of employees,
    // which therefore cannot drift apart. It selects validated, unsettled marks of company 1 that
    // are not ignored.
    const QString pendientes = QStringLiteral(" FROM NM_CTRRE WHERE COD_EMPR = 1 AND VAL_IDAD = 'S' AND LIQ_UIDA = 'N'"
                                              " AND (IGN_ORAR IS NULL OR IGN_ORAR = 'N')");
    const qint64 completas =
        Contar(db, QStringLiteral("SELECT COUNT(*)") + pendientes + QStringLiteral(" AND HOR_ENTR IS NOT NULL AND HOR_SALI IS NOT NULL"));
    const qint64 incompletas =
        Contar(db, QStringLiteral("SELECT COUNT(*)") + pendientes + QStringLiteral(" AND (HOR_ENTR IS NULL OR HOR_SALI IS NULL)"));
    // What remains of the unsettled marks once the pending ones are taken away: those ignored or
    // not validated. Settling must leave them alone.
    const qint64 ignoradas = Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")) - completas - incompletas;
    // Seeding already writes results for the marks it marks as settled, so the later total has to
    // be compared with this starting figure.
    const qint64 previas = Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 1"));

    std::vector<TEmpleadoLote> lote;
    QSqlQuery q(db);
    // One entry per employee and contract, so somebody who changed contract within the month
    // appears twice and has the marks of both contracts settled.
    Exec(q, QStringLiteral("SELECT DISTINCT COD_EMPL, NRO_CONT") + pendientes + QStringLiteral(" ORDER BY COD_EMPL, NRO_CONT"));
    while (q.next())
        lote.push_back({q.value(0).toDouble(), q.value(1).toString()});
    ASSERT_FALSE(lote.empty());

    TParametrosLiquidacion p;
    p.SmCodEmpr = 1;
    // An arbitrary session number. Results and log entries are stored under it, which lets the
    // checks below tell this run's rows from the seeded ones.
    p.InSessionID = 41;
    p.StCodUsua = QStringLiteral("DEMO");
    p.StCodProg = QStringLiteral("ZNmCtpli");
    p.DtFecInic = core::EncodeDate(2024, 5, 1);
    p.DtFecFina = core::EncodeDate(2024, 5, 31);
    p.DtFecPago = core::EncodeDate(2024, 5, 31);
    p.SmLote = 1;
    p.DoCantidad = double(lote.size());
    // The batch is registered before it is settled, with DoCantidad already set to its number of
    // entries.
    RegistrarLote(db, p);
    const TResultadoLote r = LiquidarLote(db, p, lote, TOpcionesLiquidacion());
    // Incomplete marks do not stop the batch: the result is 2 when there are some, and the
    // complete ones are still settled, as the counts below check.
    EXPECT_EQ(r.InResultado, incompletas > 0 ? 2 : 0) << r.StMensaje.toStdString();

    // With 60 complete, 3 incomplete and 4 ignored marks, for example, this run must leave 60
    // results and 3 log entries, and 7 marks must stay unsettled.
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 1 AND RMT_LOGP = 41")), completas);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 1")), previas + completas);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE COD_EMPR = 1 AND RMT_LOGP = 41")), incompletas);
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")), incompletas + ignoradas);
}

// The bulk insert keeps every text exactly, whatever the backend does with it on the way.
TEST_P(SeedDemoTest, BulkInsertKeepsAwkwardValuesExactly)
{
    QSqlDatabase db = Abrir();
    // The texts contain characters with a special meaning in SQL, in array literals or in escapes,
    // plus the word NULL and letters outside ASCII.
    ApplySchema(db);
    const QStringList textos{QStringLiteral("comilla \" doble"), QStringLiteral("barra \\ invertida"), QStringLiteral("O'Brien"),
                             QStringLiteral("{llaves}, comas"), QStringLiteral("NULL"), QString(""), QStringLiteral("Ñandú ü 日本")};
    {
        semilla::TInsercion ins(db, QStringLiteral("GN_CCOST"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_CCOS"),
                                                                 QStringLiteral("NOM_CCOS"), QStringLiteral("ACT_USUA")});
        // The first row has a null user and the others have U1, U2 and so on, so nulls and values
        // are mixed within one column.
        for (int i = 0; i < textos.size(); ++i)
            ins.Agregar({1, i, textos[i], i == 0 ? QVariant() : QVariant(QStringLiteral("U%1").arg(i))});
        // More rows than one statement holds on either backend.
        for (int i = 100; i < 6200; ++i)
            ins.Agregar({2, i, QStringLiteral("centro %1").arg(i), QVariant()});
        // Ends the insert before its rows are counted and read back.
        ins.Terminar();
        EXPECT_EQ(ins.Filas(), textos.size() + 6100);
    }
    QSqlQuery q(db);
    Exec(q, QStringLiteral("SELECT COD_CCOS, NOM_CCOS, ACT_USUA FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS"));
    // Declared outside the loop so that its final value gives the number of rows read. The loop
    // would otherwise pass if rows were missing, and the assertion inside it keeps surplus rows
    // from indexing past the list.
    int i = 0;
    for (; q.next(); ++i) {
        ASSERT_LT(i, textos.size());
        EXPECT_EQ(q.value(1).toString(), textos[i]) << i;
        EXPECT_EQ(q.value(2).isNull(), i == 0) << i;
    }
    EXPECT_EQ(i, textos.size());
    EXPECT_EQ(Contar(db, QStringLiteral("SELECT COUNT(*) FROM GN_CCOST WHERE COD_EMPR = 2 AND ACT_USUA IS NULL")), 6100);

    // Two columns are declared and one value is given, which must be rejected as soon as the row
    // is added.
    semilla::TInsercion mala(db, QStringLiteral("GN_CCOST"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_CCOS")});
    EXPECT_THROW(mala.Agregar({1}), core::EDatabaseError);
}

// The subcommands as the server's own program runs them.
TEST_P(SeedDemoTest, ServerProgramRunsTheSubcommands)
{
    const QString programa = test::BinaryDir() + QStringLiteral("/bin/zafiro-appserver");
    if (!QFileInfo(programa).isExecutable())
        GTEST_SKIP() << "zafiro-appserver not built";
    struct TCorrida {
        int Codigo;
        QString Salida;
        QString Errores;
    };
    // Runs the program to its end, for up to two minutes, and returns the exit code with both
    // outputs decoded as UTF-8, since the messages have accented letters.
    const auto correr = [&](const QStringList& pArgs) {
        QProcess p;
        p.start(programa, pArgs);
        EXPECT_TRUE(p.waitForFinished(120000));
        return TCorrida{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };
    TCorrida r = correr({QStringLiteral("init-db"), QStringLiteral("--db"), FStBase});
    EXPECT_EQ(r.Codigo, 0) << r.Errores.toStdString();
    r = correr({QStringLiteral("seed-demo"), QStringLiteral("--db"), FStBase, QStringLiteral("--employees"), QStringLiteral("6"),
                QStringLiteral("--days"), QStringLiteral("3"), QStringLiteral("--month"), QStringLiteral("2024-07")});
    EXPECT_EQ(r.Codigo, 0) << r.Errores.toStdString();
    // 6 employees by 3 days. No password is given in this run, so one is generated and shown.
    EXPECT_TRUE(r.Salida.contains(QStringLiteral("Marcaciones: 18 del 01/07/2024 al 31/07/2024"))) << r.Salida.toStdString();
    EXPECT_TRUE(r.Salida.contains(QStringLiteral("(se muestra solo esta vez)")));
    r = correr({QStringLiteral("seed-demo"), QStringLiteral("--db"), FStBase});
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_TRUE(r.Errores.contains(QStringLiteral("ya tiene datos de demostración"))) << r.Errores.toStdString();
    // The database already holds a demo, which alone would give exit code 1. Getting 2 shows that
    // the options are checked first.
    r = correr({QStringLiteral("seed-demo"), QStringLiteral("--db"), FStBase, QStringLiteral("--companies"), QStringLiteral("-1")});
    EXPECT_EQ(r.Codigo, 2);
    EXPECT_TRUE(r.Errores.contains(QStringLiteral("--companies"))) << r.Errores.toStdString();
}

ZAFIRO_ON_EVERY_BACKEND(SeedDemoTest);

} // namespace
