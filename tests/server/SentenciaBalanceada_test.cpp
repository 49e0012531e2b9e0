// Balancing of long OR/AND chains in client statements: what is rewritten, what is left
// byte for byte, and that SQLite reads the balanced batch statement that it refuses as sent.
#include "server/SentenciaBalanceada.h"

#include "platform/core/Exceptions.h"
#include "server/SqlGuard.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

namespace zafiro::server {
namespace {

// n terms "(A.COD_EMPL = k and A.NRO_CONT = '1')" joined by "or", as the run writes them.
QString Terminos(int n, const QString& pStUnion = QStringLiteral("or"))
{
    // Each term keeps its inner "and" inside its own parentheses, so the level where the terms are
    // joined holds a single operator, whichever one pStUnion names.
    QStringList t;
    for (int k = 1; k <= n; ++k)
        t << QStringLiteral("(A.COD_EMPL = %1 and A.NRO_CONT = '1')").arg(k);
    // The join puts n - 1 operators between n terms: Terminos(2) gives "(A.COD_EMPL = 1 and
    // A.NRO_CONT = '1') or (A.COD_EMPL = 2 and A.NRO_CONT = '1')".
    return t.join(QLatin1Char(' ') + pStUnion + QLatin1Char(' '));
}

// The deepest nesting of parentheses outside quotes (the texts here hold none in comments).
int Profundidad(const QString& s)
{
    // d is the number of groups open at the current character and max the highest value it
    // reached: "((a) or (b))" goes 1, 2, 1, 2, 1, 0 and gives 2.
    int d = 0, max = 0;
    bool comillas = false;
    for (QChar c : s) {
        // A doubled quote inside a literal toggles twice, so the scan is still inside the literal
        // after 'it''s'. Only single quotes count; a parenthesis between double quotes would be
        // counted.
        if (c == QLatin1Char('\''))
            comillas = !comillas;
        else if (!comillas && c == QLatin1Char('('))
            max = std::max(max, ++d);
        else if (!comillas && c == QLatin1Char(')'))
            --d;
    }
    return max;
}

// True iff pStSalida is pStEntrada with only '(' and ')' inserted.
bool SoloInsertaParentesis(const QString& pStEntrada, const QString& pStSalida)
{
    // i is the next input character still to be found in the output. From "(a)" to "((a))" the
    // first "(" and the first ")" are matched with the input and the other two pass as insertions.
    qsizetype i = 0;
    for (QChar c : pStSalida) {
        // The bound is tested first because the output may go on after the whole input has been
        // matched, when pStEntrada[i] would be out of range.
        if (i < pStEntrada.size() && c == pStEntrada[i])
            ++i;
        else if (c != QLatin1Char('(') && c != QLatin1Char(')'))
            return false;
    }
    // Without this an output that lost its tail would pass: "ab" turned into "a" ends with i = 1,
    // not 2.
    return i == pStEntrada.size();
}

// One row of the table: Nombre labels a failure, and Entrada and Esperado are read as UTF-8.
struct TCaso {
    const char* Nombre;
    const char* Entrada;
    const char* Esperado; // nullptr: unchanged
};

// With a limit of 3 terms, so that the expected texts stay readable.
const TCaso kCasos[] = {
    {"tres términos quedan", "(a = 1 or b = 2 or c = 3)", nullptr},
    {"cuatro términos en dos mitades", "(a = 1 or b = 2 or c = 3 or d = 4)", "((a = 1 or b = 2) or (c = 3 or d = 4))"},
    {"cinco términos, la mitad mayor a la derecha", "(t1 or t2 or t3 or t4 or t5)", "((t1 or t2) or (t3 or (t4 or t5)))"},
    {"OR en cualquier caja de letras", "(a OR b Or c oR d)", "((a OR b) Or (c oR d))"},
    {"términos entre paréntesis, sin blancos alrededor", "((a=1)or(b=2)or(c=3)or(d=4))ORDER BY x",
     "(((a=1)or(b=2))or((c=3)or(d=4)))ORDER BY x"},
    {"comillas que contienen ' or '", "(n = ' or ' or n = 'x or y or z' or n = 'it''s or' or n = '')",
     "((n = ' or ' or n = 'x or y or z') or (n = 'it''s or' or n = ''))"},
    {"una cadena entera dentro de comillas", "SELECT 'a or b or c or d or e' FROM t", nullptr},
    {"un identificador entre comillas no separa", "(a \"or\" b or c or d)", nullptr},
    {"un nombre calificado no separa", "(t.or = 1 or c or d)", nullptr},
    {"comentarios que contienen or", "(a=1 /* or b=2 */ or c=3 or d=4 -- or e=5\n or f=6)",
     "((a=1 /* or b=2 */ or c=3) or (d=4 -- or e=5\n or f=6))"},
    {"grupo interior largo, exterior corto", "(x = 1 or (a or b or c or d) or y = 2)", "(x = 1 or ((a or b) or (c or d)) or y = 2)"},
    {"los dos niveles largos", "(p or q or r or (a or b or c or d))", "((p or q) or (r or ((a or b) or (c or d))))"},
    {"nivel mixto AND/OR intacto", "(a and b or c or d or e)", nullptr},
    {"nivel mixto con el grupo interior largo", "(z and (a or b or c or d))", "(z and ((a or b) or (c or d)))"},
    {"cadena AND", "(a and b and c and d)", "((a and b) and (c and d))"},
    {"AND con BETWEEN intacto", "(x between 1 and 2 and c and d)", nullptr},
    {"OR con BETWEEN en un término", "(x between 1 and 2 or c or d or e)", nullptr},
    {"OR con NOT y comparaciones", "(not a = 1 or b <> 2 or c is null or d like 'x%')",
     "((not a = 1 or b <> 2) or (c is null or d like 'x%'))"},
    {"condición de WHERE hasta ORDER BY", "SELECT x FROM t WHERE a=1 or b=2 or c=3 or d=4 ORDER BY x",
     "SELECT x FROM t WHERE (a=1 or b=2) or (c=3 or d=4) ORDER BY x"},
    {"condición de WHERE hasta el final", "SELECT x FROM t where a or b or c or d", "SELECT x FROM t where (a or b) or (c or d)"},
    {"WHERE de una subconsulta hasta su paréntesis",
     "SELECT x FROM t WHERE EXISTS (SELECT 1 FROM u WHERE a or b or c or d) AND y = 1",
     "SELECT x FROM t WHERE EXISTS (SELECT 1 FROM u WHERE (a or b) or (c or d)) AND y = 1"},
    {"HAVING", "SELECT x FROM t GROUP BY x HAVING a or b or c or d LIMIT 3",
     "SELECT x FROM t GROUP BY x HAVING (a or b) or (c or d) LIMIT 3"},
    {"WHERE mixto intacto", "SELECT x FROM t WHERE a and b or c or d or e", nullptr},
    {"marcadores posicionales", "(A.X = ? or A.X = ? or A.X = ? or A.X = ?)", "((A.X = ? or A.X = ?) or (A.X = ? or A.X = ?))"},
    {"argumentos separados por comas", "SELECT COALESCE(a or b or c or d, 0) FROM t", nullptr},
    {"CAST ... AS", "SELECT CAST(a or b or c or d AS INTEGER) FROM t", nullptr},
    {"DISTINCT en un agregado", "SELECT COUNT(DISTINCT a or b or c or d) FROM t", nullptr},
    {"CASE en el WHERE", "SELECT x FROM t WHERE CASE WHEN a or b or c or d THEN 1 END = 1", nullptr},
    {"lista de IN", "SELECT x FROM t WHERE x IN (1, 2, 3, 4)", nullptr},
    {"término vacío", "(a or or b or c or d)", nullptr},
    {"paréntesis que no cierran", "(a or b or c or d", nullptr},
    {"paréntesis de más", "a or b or c or d)", nullptr},
    {"texto vacío", "", nullptr},
};

TEST(SentenciaBalanceadaTest, ReescribeSoloLasCadenasLargasDeUnSoloOperador)
{
    // A chain over the limit is halved down to pairs, not just to pieces of 3: five terms split
    // into 2 and 3, and the 3 again into 1 and 2, which gives "(t1 or t2) or (t3 or (t4 or t5))".
    // The smaller half goes to the left.
    for (const TCaso& c : kCasos) {
        // All the rows share one test body, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.Nombre);
        const QString entrada = QString::fromUtf8(c.Entrada);
        const QString salida = BalancearSentencia(entrada, 3);
        EXPECT_EQ(salida.toStdString(), c.Esperado ? std::string(c.Esperado) : entrada.toStdString());
        // Checked apart from the expected text, so that a row whose Esperado mistakenly alters a
        // term cannot make the test pass.
        EXPECT_TRUE(SoloInsertaParentesis(entrada, salida));
    }
}

TEST(SentenciaBalanceadaTest, ElLimitePorDefectoDejaHasta32Terminos)
{
    // 32 and 33 terms stand on either side of the default limit: the first text must come back
    // identical, the second rewritten.
    const QString corta = QStringLiteral("SELECT 1 FROM t WHERE (") + Terminos(32) + QStringLiteral(")");
    EXPECT_EQ(BalancearSentencia(corta), corta);
    const QString larga = QStringLiteral("SELECT 1 FROM t WHERE (") + Terminos(33) + QStringLiteral(")");
    const QString balanceada = BalancearSentencia(larga);
    // Needed beside the next check, which an unchanged text would also satisfy.
    EXPECT_NE(balanceada, larga);
    EXPECT_TRUE(SoloInsertaParentesis(larga, balanceada));
}

// The depth grows with log2 of the number of terms, for either operator: the group and
// the terms' own parentheses, and ceil(log2 n) - 1 levels between them.
TEST(SentenciaBalanceadaTest, LaProfundidadCreceComoElLogaritmo)
{
    // Each pair is a number of terms and the exact depth expected. For 33 the larger halves are
    // 17, 9, 5, 3 and 2, five new levels over the 2 already there. 1024 and 1025 show that passing
    // a power of two costs one level more.
    const std::pair<int, int> casos[] = {{33, 2 + 5}, {1000, 2 + 9}, {1024, 2 + 9}, {1025, 2 + 10}, {2500, 2 + 11}, {5000, 2 + 12}};
    for (const QString& operador : {QStringLiteral("or"), QStringLiteral("AND")}) {
        for (const auto& [n, maxima] : casos) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(n).arg(operador).toStdString());
            // The WHERE level has only two terms, "x = 1" and the group, so it stays under the
            // limit and adds no parentheses to the measured depth.
            const QString entrada = QStringLiteral("SELECT 1 FROM t WHERE x = 1 AND (") + Terminos(n, operador) + QStringLiteral(")");
            const QString salida = BalancearSentencia(entrada);
            EXPECT_TRUE(SoloInsertaParentesis(entrada, salida));
            // The input has depth 2 for every n, so all the growth checked next comes from the
            // balancing.
            EXPECT_EQ(Profundidad(entrada), 2);
            EXPECT_EQ(Profundidad(salida), maxima);
        }
    }
}

TEST(SentenciaBalanceadaTest, UnaComillaSinCerrarSeRechaza)
{
    // An unclosed quote or block comment throws even though there is no chain to balance, whereas
    // parentheses that don't match, as in kCasos, leave the text unchanged.
    EXPECT_THROW(BalancearSentencia(QStringLiteral("SELECT 'abc FROM t")), core::Exception);
    EXPECT_THROW(BalancearSentencia(QStringLiteral("SELECT 1 /* FROM t")), core::Exception);
}

// The real database: the batch statement of 2,500 employees as the run writes it is
// refused by SQLite as sent and, balanced, selects exactly the batch's rows.
TEST(SentenciaBalanceadaTest, SqliteLeeLaSentenciaBalanceadaDeUnLoteGrande)
{
    // Declared outside the inner block, so the directory is deleted only after the connection to
    // the file in it is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Qt keeps connection names for the whole process; the address of dir keeps this one apart
    // from others in use.
    const QString nombre = QStringLiteral("balanceada-%1").arg(reinterpret_cast<quintptr>(&dir));
    {
        // db and the queries must be destroyed before removeDatabase, which warns of a connection
        // still in use otherwise; the inner block ends their life in time.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(dir.filePath(QStringLiteral("lote.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE NM_CTRRE (COD_EMPL NUMERIC, NRO_CONT TEXT)")));
        // One transaction for the 3000 inserts; otherwise SQLite would commit each of them
        // separately.
        db.transaction();
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO NM_CTRRE VALUES (?, ?)")));
        // 500 rows lie beyond the 2500 employees of the statement and must not be selected.
        for (int k = 1; k <= 3000; ++k) {
            q.addBindValue(k);
            // Multiples of 7 get another NRO_CONT, so the "and" inside each term also has to
            // survive the balancing.
            q.addBindValue(k % 7 == 0 ? QStringLiteral("2") : QStringLiteral("1"));
            ASSERT_TRUE(q.exec());
        }
        db.commit();

        const QString sentencia = QStringLiteral("SELECT COUNT(*), SUM(A.COD_EMPL) FROM NM_CTRRE A WHERE A.COD_EMPL > 0 AND (")
                                  + Terminos(2500) + QStringLiteral(")");
        // Both executions below start from the reviewed text, so the balancing is the only
        // difference between them.
        const TSentenciaRevisada revisada = RevisarSelectCliente(sentencia);
        QSqlQuery sinBalancear(db);
        // SQLite parses a flat chain as a tree one level deeper for each operator, and its default
        // depth limit is 1000, which 2500 terms exceed.
        EXPECT_FALSE(sinBalancear.exec(revisada.StTexto));
        // The message is checked so that a failure for another reason, such as a wrong table name,
        // doesn't count as the expected refusal.
        EXPECT_TRUE(sinBalancear.lastError().text().contains(QStringLiteral("too large"))) << sinBalancear.lastError().text().toStdString();

        QSqlQuery balanceada(db);
        ASSERT_TRUE(balanceada.exec(BalancearSentencia(revisada.StTexto))) << balanceada.lastError().text().toStdString();
        ASSERT_TRUE(balanceada.next());
        qint64 cuenta = 0, suma = 0;
        // Worked out without SQL: 357 of the 2500 numbers are multiples of 7, which leaves a count
        // of 2143 and a sum of 3126250 - 447321 = 2678929.
        for (int k = 1; k <= 2500; ++k)
            if (k % 7 != 0) {
                ++cuenta;
                suma += k;
            }
        EXPECT_EQ(balanceada.value(0).toLongLong(), cuenta);
        EXPECT_EQ(balanceada.value(1).toLongLong(), suma);
    }
    QSqlDatabase::removeDatabase(nombre);
}

} // namespace
} // namespace zafiro::server
