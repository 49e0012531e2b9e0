#pragma once
// The result types and values that the client's queries and the server's providers must
// read alike: one table of cases, run by the dac tests through TDacQuery and by the
// server tests through the provider connection, on both backends.
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace zafiro::test {

// Where a case runs: on both, or only where the other backend cannot store or express it
// or types it otherwise by design (an SQLite expression declares no type).
enum class TCasoEn { Ambas, SoloSQLite, SoloPG };

struct TCasoResultado {
    const char* Nombre;
    const char* Sql;         // one column, named V, at most one row
    TCasoEn En;
    data::TFieldType Tipo;   // expected field type
    int Tamano;              // expected size (-1: not checked)
    core::Variant Valor;     // expected value of the first row; Empty: not checked
    const char* Error;       // when set, reading must fail with a message holding it
};

// A table with a column of every declared type the cases read.
inline void CrearTablaTipos(QSqlDatabase& pDb, bool pBoPg)
{
    QSqlQuery q(pDb);
    const QString crear = QStringLiteral(
        "CREATE TABLE TIPOS_PRUEBA (C_FIJO CHAR(5), C_VAR VARCHAR(10), C_HORA TIME, C_CORTO SMALLINT, C_ENTERO INTEGER,"
        " C_GRANDE BIGINT, C_MARCA TIMESTAMP, C_FECHA DATE, C_TEXTO TEXT, C_REAL %1)")
                              .arg(pBoPg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE"));
    ASSERT_TRUE(q.exec(crear)) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TIPOS_PRUEBA VALUES ('ab', 'xyz', '07:30:00', 12, 70000, 5000000000,"
                                      " '2024-03-05 07:30:00.000', '2024-03-05', 'largo', 2.5)")))
        << q.lastError().text().toStdString();
    if (pBoPg)
        return;
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE FECHAS_MALAS (C_MARCA TIMESTAMP, C_DIA DATE)"))) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO FECHAS_MALAS VALUES ('2024-02-31 08:00:00', '2023-02-29')"))) << q.lastError().text().toStdString();
}

inline const std::vector<TCasoResultado>& CasosResultado()
{
    using data::TFieldType;
    static const std::vector<TCasoResultado> c = {
        {"CharFijo", "SELECT C_FIJO AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftFixedChar, 5, core::Variant("ab   "), nullptr},
        {"Varchar", "SELECT C_VAR AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftString, 10, core::Variant("xyz"), nullptr},
        {"Hora", "SELECT C_HORA AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftTime, -1,
         core::Variant(core::EncodeTime(7, 30, 0, 0)), nullptr},
        {"Smallint", "SELECT C_CORTO AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftSmallint, -1, core::Variant(int16_t(12)), nullptr},
        // An expression has no column to look up by name: the type code says smallint.
        {"SmallintExpresion", "SELECT CAST(C_ENTERO - 69988 AS SMALLINT) AS V FROM TIPOS_PRUEBA", TCasoEn::SoloPG,
         TFieldType::ftSmallint, -1, core::Variant(int16_t(12)), nullptr},
        {"Integer", "SELECT C_ENTERO AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftInteger, -1, core::Variant(int32_t(70000)), nullptr},
        {"Bigint", "SELECT C_GRANDE AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftLargeint, -1,
         core::Variant(static_cast<long long>(5000000000LL)), nullptr},
        {"Timestamp", "SELECT C_MARCA AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftDateTime, -1,
         core::Variant(core::EncodeDateTime(2024, 3, 5, 7, 30, 0, 0)), nullptr},
        {"Date", "SELECT C_FECHA AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftDate, -1, core::Variant(core::EncodeDate(2024, 3, 5)),
         nullptr},
        {"Text", "SELECT C_TEXTO AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftMemo, -1, core::Variant("largo"), nullptr},
        {"Double", "SELECT C_REAL AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftFloat, -1, core::Variant(2.5), nullptr},
        {"ExpresionEntera", "SELECT C_ENTERO + 1 AS V FROM TIPOS_PRUEBA", TCasoEn::Ambas, TFieldType::ftInteger, -1,
         core::Variant(int32_t(70001)), nullptr},
        {"ExpresionMixta", "SELECT 1 AS V UNION ALL SELECT 'a' UNION ALL SELECT 2.5", TCasoEn::SoloSQLite, TFieldType::ftWideString, -1,
         core::Variant("1"), nullptr},
        {"ExpresionNumerica", "SELECT 1 AS V UNION ALL SELECT 2.5", TCasoEn::Ambas, TFieldType::ftFloat, -1, core::Variant(1.0), nullptr},
        {"ExpresionGrande", "SELECT 5000000000 AS V UNION ALL SELECT 1", TCasoEn::Ambas, TFieldType::ftLargeint, -1,
         core::Variant(static_cast<long long>(5000000000LL)), nullptr},
        {"FechaInvalida", "SELECT C_MARCA AS V FROM FECHAS_MALAS", TCasoEn::SoloSQLite, TFieldType::ftDateTime, -1, {}, "no contiene una fecha válida"},
        {"DiaInvalido", "SELECT C_DIA AS V FROM FECHAS_MALAS", TCasoEn::SoloSQLite, TFieldType::ftDate, -1, {}, "no contiene una fecha válida"},
    };
    return c;
}

inline bool CasoAplica(const TCasoResultado& pCaso, bool pBoPg)
{
    return pCaso.En == TCasoEn::Ambas || (pCaso.En == TCasoEn::SoloPG) == pBoPg;
}

// The first value of a result read by either side, checked against the case.
inline void RevisarCaso(const TCasoResultado& pCaso, data::TFieldType pTipo, int pInTamano, const core::Variant& pValor)
{
    EXPECT_EQ(int(pTipo), int(pCaso.Tipo)) << pCaso.Nombre;
    if (pCaso.Tamano >= 0) {
        EXPECT_EQ(pInTamano, pCaso.Tamano) << pCaso.Nombre;
    }
    if (pCaso.Valor.IsEmpty())
        return;
    EXPECT_TRUE(core::VarEquals(pValor, pCaso.Valor))
        << pCaso.Nombre << ": " << core::VarToStr(pValor).toStdString() << " / " << core::VarToStr(pCaso.Valor).toStdString();
}

} // namespace zafiro::test
