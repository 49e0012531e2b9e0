// The statement guard's lexer: what both databases would read differently, or what
// PostgreSQL's lexer treats specially, is refused; ordinary statements pass, and the
// statement handed on is rebuilt from the very tokens checked.
#include "platform/core/Exceptions.h"
#include "server/SqlGuard.h"
#include "server/SqlGuard_p.h"

#include <gtest/gtest.h>

namespace zafiro::server {
namespace {

struct TCasoRechazo {
    const char* Nombre;
    QString StSql;
    const char* StMotivo; // part of the refusal
};

TEST(SqlGuardTest, RechazaLoQueLasBasesLeenDeOtraManera)
{
    const std::vector<TCasoRechazo> casos = {
        {"RetornoDeCarroSolo", QStringLiteral("SELECT 1 AS A -- \r; COMMIT"), "retorno de carro"},
        {"RetornoDeCarroAlFinal", QStringLiteral("SELECT 1 AS A -- x\r"), "retorno de carro"},
        {"ComentarioAnidado", QStringLiteral("SELECT 1 AS A /* /* */ ; COMMIT -- */"), "anidados"},
        {"IdentificadorUnicode", QStringLiteral("SELECT 1 AS U&\"x\""), "Unicode"},
        {"TextoUnicode", QStringLiteral("SELECT u&'\\0041' AS A"), "Unicode"},
        {"TextoConEscapes", QStringLiteral("SELECT e'\\x' AS A"), "escapes"},
        {"ComillasDolar", QStringLiteral("SELECT $$ ' $$ AS A"), "$"},
        {"ComillasDolarConEtiqueta", QStringLiteral("SELECT $a$ x $a$ AS A"), "$"},
        {"ParametroPosicional", QStringLiteral("SELECT $1 AS A"), "$"},
        {"HexadecimalConComillaDoblada", QStringLiteral("SELECT X'0F'' , 1 AS B, ' AS C"), "binario"},
        {"NumeroPegadoAUnNombre", QStringLiteral("SELECT 1INTO AS A"), "número mal formado"},
        {"HexadecimalDeSqlite", QStringLiteral("SELECT 0x1F AS A"), "número mal formado"},
        {"EspacioDuro", QStringLiteral("SELECT\u00A01 AS A"), "U+00a0"},
        {"TabuladorVertical", QStringLiteral("SELECT\v1 AS A"), "U+000b"},
        {"CaracterDeFormato", QStringLiteral("SELECT 1 AS A\u200B"), "U+200b"},
        {"SimboloFueraDeTexto", QStringLiteral("SELECT 1 € 2 AS A"), "U+20ac"},
        {"Apilada", QStringLiteral("SELECT 1 AS A; SELECT 2 AS B"), "más de una sentencia"},
        {"Corchetes", QStringLiteral("SELECT [A] FROM BI_EMPLE"), "corchetes"},
        {"ComentarioSinCerrar", QStringLiteral("SELECT 1 /* x"), "sin cerrar"},
        {"EsquemaUnicode", QStringLiteral("SELECT pas_hash FROM U&\"\\0070ublic\".gn_usuar"), "Unicode"},
    };
    for (const TCasoRechazo& c : casos) {
        SCOPED_TRACE(c.Nombre);
        try {
            RevisarSelectCliente(c.StSql);
            ADD_FAILURE() << "accepted";
        } catch (const core::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Sentencia no permitida: "))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.StMotivo), Qt::CaseInsensitive)) << e.Message().toStdString();
        }
    }
}

TEST(SqlGuardTest, LasSentenciasDelModuloPasanTalCual)
{
    for (const QString& sql : {QStringLiteral("SELECT A.COD_EMPL, 'O''Brien' AS N, \"Año\" FROM NM_CTRRE A -- fin\r\n WHERE 1.5e3 > .5"),
                               QStringLiteral("SELECT 1 AS A /* uno */ -- dos\n, CAST(2 AS NUMERIC) AS B;"),
                               QStringLiteral("SELECT N'x' AS A, B'01' AS B, X'0F' AS C, 1E-3 AS D")}) {
        SCOPED_TRACE(sql.toStdString());
        const TSentenciaRevisada r = RevisarSelectCliente(sql);
        EXPECT_EQ(r.StTexto, sql.endsWith(QLatin1Char(';')) ? sql.chopped(1) : sql);
    }
}

TEST(SqlGuardTest, LosParametrosSeNumeranParaPostgresql)
{
    const QString sql = QStringLiteral("SELECT ':X' AS T, A::TEXT FROM NM_CTRRE A WHERE A.FEC_SIST >= :FECINIC AND A.FEC_SIST <= :fecfina"
                                       " AND :FECINIC IS NOT NULL -- :NO\n");
    const TSentenciaRevisada pg = RevisarSelectCliente(sql, {}, TMarcadores::Numerados);
    EXPECT_EQ(pg.SlParametros, (QStringList{QStringLiteral("FECINIC"), QStringLiteral("FECFINA"), QStringLiteral("FECINIC")}));
    EXPECT_EQ(pg.StTexto, QStringLiteral("SELECT ':X' AS T, A::TEXT FROM NM_CTRRE A WHERE A.FEC_SIST >= $1 AND A.FEC_SIST <= $2"
                                         " AND $3 IS NOT NULL -- :NO\n"));
    const TSentenciaRevisada sqlite = RevisarSelectCliente(sql);
    EXPECT_EQ(sqlite.SlParametros, pg.SlParametros);
    EXPECT_TRUE(sqlite.StTexto.contains(QStringLiteral(">= ? AND A.FEC_SIST <= ? AND ? IS")));
}

// Outside the strict check (the allowlist's comparison, the other rewrites) comments and
// dollar quotes are read as PostgreSQL reads them.
TEST(SqlGuardTest, FueraDeLaRevisionSeLeeComoPostgresql)
{
    EXPECT_EQ(ParametrizarSentencia(QStringLiteral("SELECT /* a /* :NO */ :NO */ :SI")).SlParametros, QStringList{QStringLiteral("SI")});
    EXPECT_EQ(ParametrizarSentencia(QStringLiteral("SELECT 1 -- x\r :SI")).SlParametros, QStringList{QStringLiteral("SI")});
    EXPECT_EQ(ParametrizarSentencia(QStringLiteral("SELECT $q$ ' :NO $q$, :SI")).SlParametros, QStringList{QStringLiteral("SI")});
    EXPECT_EQ(NormalizarSentencia(QStringLiteral("select  'a''b' ,  \"x\"\"y\"  from t")), QStringLiteral("SELECT 'a''b',\"x\"\"y\" FROM T"));
}

// A token is a view over the statement: the text a batch statement holds once.
TEST(SqlGuardTest, LosTokensSonVistasDelTexto)
{
    const QString sql = QStringLiteral("SELECT 'it''s' AS \"q\"\"x\" FROM t WHERE c = :P");
    const std::vector<lexico::TToken> t = lexico::Tokenize(sql, true);
    for (const lexico::TToken& x : t) {
        EXPECT_GE(x.Text.data(), sql.constData());
        EXPECT_LE(x.Text.data() + x.Text.size(), sql.constData() + sql.size());
    }
    EXPECT_EQ(lexico::ValorEntreComillas(t[1]), QStringLiteral("it's"));
    EXPECT_EQ(lexico::ValorEntreComillas(t[3]), QStringLiteral("q\"x"));
    EXPECT_EQ(t.back().Text, QStringLiteral("P"));
}

} // namespace
} // namespace zafiro::server
