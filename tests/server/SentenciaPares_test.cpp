// A batch's disjunction of column pairs as one row-value membership on SQLite: what is
// rewritten, what is left as it is, and that SQLite selects the same rows either way,
// NULLs and affinities included.
#include "server/SentenciaPares.h"

#include "server/SentenciaBalanceada.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

namespace zafiro::server {
namespace {

struct TCaso {
    const char* Nombre;
    const char* Entrada;
    const char* Esperado; // nullptr: unchanged
};

// With a minimum of 2 terms, so that the texts stay readable.
const TCaso kCasos[] = {
    {"el lote como lo escribe la corrida",
     "SELECT A.X FROM T A WHERE A.V = 'S' AND ((A.E = 7 AND A.C = '1') or (A.E = 9 AND A.C = 'b''c'))ORDER BY A.E",
     "SELECT A.X FROM T A WHERE A.V = 'S' AND (A.E IN (7, 9) AND (A.E, A.C) IN (VALUES (7, '1'), (9, 'b''c')))ORDER BY A.E"},
    {"números negativos y decimales, sin calificar", "SELECT 1 FROM t WHERE ((e = -5 and c = 2.5) OR (e = 6 and c = 1e3))",
     "SELECT 1 FROM t WHERE (e IN (-5, 6) AND (e, c) IN (VALUES (-5, 2.5), (6, 1e3)))"},
    {"dentro de otro grupo de AND y OR", "SELECT 1 FROM t WHERE z = 1 AND (y = 2 OR ((e = 1 and c = 'a') or (e = 2 and c = 'b')))",
     "SELECT 1 FROM t WHERE z = 1 AND (y = 2 OR (e IN (1, 2) AND (e, c) IN (VALUES (1, 'a'), (2, 'b'))))"},
    {"en el HAVING", "SELECT e FROM t GROUP BY e, c HAVING ((e = 1 and c = 'a') or (e = 2 and c = 'b')) LIMIT 3",
     "SELECT e FROM t GROUP BY e, c HAVING (e IN (1, 2) AND (e, c) IN (VALUES (1, 'a'), (2, 'b'))) LIMIT 3"},
    {"en el WHERE de una subconsulta", "SELECT 1 FROM t WHERE EXISTS (SELECT 1 FROM u WHERE ((e = 1 and c = 'a') or (e = 2 and c = 'b')))",
     "SELECT 1 FROM t WHERE EXISTS (SELECT 1 FROM u WHERE (e IN (1, 2) AND (e, c) IN (VALUES (1, 'a'), (2, 'b'))))"},
    {"un solo término", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a'))", nullptr},
    {"bajo NOT", "SELECT 1 FROM t WHERE NOT ((e = 1 and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"bajo NOT de un grupo exterior", "SELECT 1 FROM t WHERE NOT (z = 1 AND ((e = 1 and c = 'a') or (e = 2 and c = 'b')))", nullptr},
    {"comparado con IS", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a') or (e = 2 and c = 'b')) IS NULL", nullptr},
    {"comparado con =", "SELECT 1 FROM t WHERE 0 = ((e = 1 and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"en un CASE", "SELECT 1 FROM t WHERE CASE WHEN ((e = 1 and c = 'a') or (e = 2 and c = 'b')) THEN 1 END = 1", nullptr},
    {"en un BETWEEN", "SELECT 1 FROM t WHERE x BETWEEN 0 AND ((e = 1 and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"en la lista del SELECT", "SELECT ((e = 1 and c = 'a') or (e = 2 and c = 'b')) FROM t", nullptr},
    {"argumento de una función", "SELECT 1 FROM t WHERE COALESCE(((e = 1 and c = 'a') or (e = 2 and c = 'b')), 0)", nullptr},
    {"columnas en otro orden", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a') or (c = 'b' and e = 2))", nullptr},
    {"otra columna en un término", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a') or (e = 2 and d = 'b'))", nullptr},
    {"la misma columna dos veces", "SELECT 1 FROM t WHERE ((e = 1 and e = 2) or (e = 3 and e = 4))", nullptr},
    {"un marcador en lugar de un literal", "SELECT 1 FROM t WHERE ((e = ? and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"otro operador", "SELECT 1 FROM t WHERE ((e >= 1 and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"una expresión como valor", "SELECT 1 FROM t WHERE ((e = 1 + 1 and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"el literal a la izquierda", "SELECT 1 FROM t WHERE ((1 = e and c = 'a') or (e = 2 and c = 'b'))", nullptr},
    {"un término sin paréntesis", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a') or e = 2 and c = 'b')", nullptr},
    {"mezcla con AND al mismo nivel", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a') or (e = 2 and c = 'b') and z = 1)", nullptr},
    {"un COLLATE", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a' COLLATE NOCASE) or (e = 2 and c = 'b'))", nullptr},
    {"paréntesis que no cierran", "SELECT 1 FROM t WHERE ((e = 1 and c = 'a') or (e = 2 and c = 'b')", nullptr},
};

TEST(SentenciaParesTest, ReescribeSoloLasDisyuncionesDeParesEnUnaCondicion)
{
    for (const TCaso& c : kCasos) {
        SCOPED_TRACE(c.Nombre);
        const QString entrada = QString::fromUtf8(c.Entrada);
        EXPECT_EQ(ParesEnFilas(entrada, 2).toStdString(), c.Esperado ? std::string(c.Esperado) : entrada.toStdString());
    }
}

TEST(SentenciaParesTest, ElMinimoPorDefectoDejaMenosDe32Terminos)
{
    const auto sentencia = [](int n) {
        QStringList t;
        for (int k = 1; k <= n; ++k)
            t << QStringLiteral("(A.E = %1 and A.C = '1')").arg(k);
        return QStringLiteral("SELECT 1 FROM T A WHERE (") + t.join(QStringLiteral(" or ")) + QStringLiteral(")");
    };
    EXPECT_EQ(ParesEnFilas(sentencia(31)), sentencia(31));
    EXPECT_TRUE(ParesEnFilas(sentencia(32)).contains(QStringLiteral("(A.E IN (1, 2, 3, ")));
}

// SQLite selects the same rows from the disjunction (balanced, as it is sent to it) and
// from the membership: a REAL column against whole numbers, a text column against numbers
// and texts, NULLs in either column, also inside OR and under an outer group.
TEST(SentenciaParesTest, SqliteSeleccionaLasMismasFilas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString nombre = QStringLiteral("pares-%1").arg(reinterpret_cast<quintptr>(&dir));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(dir.filePath(QStringLiteral("pares.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, E DOUBLE, C VARCHAR(12), Z INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE INDEX T_EC ON T (E, C)")));
        ASSERT_TRUE(db.transaction());
        int id = 0;
        for (int e = 0; e < 120; ++e) {
            for (const QVariant& c : {QVariant(QStringLiteral("1")), QVariant(QStringLiteral("2")), QVariant(QStringLiteral("x'y")),
                                      QVariant(QMetaType(QMetaType::QString))}) {
                q.prepare(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?)"));
                q.addBindValue(++id);
                q.addBindValue(e % 17 == 0 ? QVariant(QMetaType(QMetaType::Double)) : QVariant(double(e) + (e % 5 == 0 ? 0.5 : 0.0)));
                q.addBindValue(c);
                q.addBindValue(e % 3);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        ASSERT_TRUE(db.commit());

        QStringList pares;
        for (int e = 1; e < 100; e += 2)
            pares << QStringLiteral("(T.E = %1 AND T.C = %2)").arg(e).arg(e % 4 == 1 ? QStringLiteral("'1'") : e % 4 == 3 ? QStringLiteral("2") : QString());
        pares << QStringLiteral("(T.E = 5.5 AND T.C = 'x''y')") << QStringLiteral("(T.E = 17 AND T.C = '1')");
        const QString cadena = QStringLiteral("(") + pares.join(QStringLiteral(" or ")) + QStringLiteral(")");
        const QString sentencias[] = {
            QStringLiteral("SELECT ID FROM T WHERE T.Z <> 5 AND %1 ORDER BY ID"),
            QStringLiteral("SELECT ID FROM T WHERE T.Z = 1 OR %1 ORDER BY ID"),
            QStringLiteral("SELECT ID FROM T WHERE T.C IS NULL OR (T.Z = 2 AND %1) ORDER BY ID"),
        };
        for (const QString& plantilla : sentencias) {
            const QString original = plantilla.arg(cadena);
            const QString filas = ParesEnFilas(original);
            SCOPED_TRACE(plantilla.toStdString());
            ASSERT_TRUE(filas.contains(QStringLiteral("IN (VALUES")));
            const auto leer = [&](const QString& pStSql) {
                QSqlQuery l(db);
                EXPECT_TRUE(l.exec(pStSql)) << l.lastError().text().toStdString();
                std::vector<int> ids;
                while (l.next())
                    ids.push_back(l.value(0).toInt());
                return ids;
            };
            const std::vector<int> esperadas = leer(BalancearSentencia(original));
            EXPECT_GT(esperadas.size(), 20u);
            EXPECT_EQ(leer(filas), esperadas);
        }
    }
    QSqlDatabase::removeDatabase(nombre);
}

} // namespace
} // namespace zafiro::server
