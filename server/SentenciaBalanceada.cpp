#include "server/SentenciaBalanceada.h"

#include "server/SqlGuard_p.h"

#include <QSet>
#include <vector>

namespace zafiro::server {

namespace {

using lexico::TKind;
using lexico::EsPunto;
using lexico::TToken;

// Words that make a level more than one boolean expression: a term cut at OR or AND
// there and wrapped in parentheses could change its meaning or stop parsing
// (CAST(a or b AS ...), COUNT(DISTINCT a or b), CASE WHEN a or b THEN ..., subqueries).
const QSet<QString>& PalabrasQueCortan()
{
    static const QSet<QString> s = {
        QStringLiteral("SELECT"),   QStringLiteral("WITH"),      QStringLiteral("FROM"),    QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),    QStringLiteral("HAVING"),    QStringLiteral("WINDOW"),  QStringLiteral("ORDER"),
        QStringLiteral("LIMIT"),    QStringLiteral("OFFSET"),    QStringLiteral("FETCH"),   QStringLiteral("FOR"),
        QStringLiteral("UNION"),    QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),  QStringLiteral("VALUES"),
        QStringLiteral("CASE"),     QStringLiteral("WHEN"),      QStringLiteral("THEN"),    QStringLiteral("ELSE"),
        QStringLiteral("END"),      QStringLiteral("AS"),        QStringLiteral("ON"),      QStringLiteral("USING"),
        QStringLiteral("JOIN"),     QStringLiteral("RETURNING"), QStringLiteral("BY"),      QStringLiteral("DISTINCT"),
        QStringLiteral("ALL"),      QStringLiteral("PARTITION"), QStringLiteral("ROWS"),    QStringLiteral("RANGE"),
        QStringLiteral("GROUPS"),
    };
    return s;
}

// Words that end the condition of a WHERE or HAVING at its own level.
const QSet<QString>& FinesDeCondicion()
{
    static const QSet<QString> s = {
        QStringLiteral("GROUP"),  QStringLiteral("HAVING"),    QStringLiteral("WINDOW"),    QStringLiteral("ORDER"),
        QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),    QStringLiteral("FETCH"),     QStringLiteral("FOR"),
        QStringLiteral("UNION"),  QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),    QStringLiteral("RETURNING"),
    };
    return s;
}

// A keyword, not a name that happens to be spelt like one (t.OR, OR.x).
bool EsPalabra(const std::vector<TToken>& t, int i, QLatin1StringView pStPalabra)
{
    return lexico::EsLaPalabra(t[size_t(i)], pStPalabra) && !EsPunto(t, i - 1, QLatin1Char('.'))
           && !EsPunto(t, i + 1, QLatin1Char('.'));
}

bool EsClave(const std::vector<TToken>& t, int i, const QSet<QString>& pConjunto)
{
    return t[size_t(i)].Kind == TKind::Word && pConjunto.contains(lexico::Mayusculas(t[size_t(i)])) && !EsPunto(t, i - 1, QLatin1Char('.'))
           && !EsPunto(t, i + 1, QLatin1Char('.'));
}

class TBalanceador {
public:
    TBalanceador(const QString& pStSql, int pInMax)
        : FStSql(pStSql), FT(lexico::Tokenize(pStSql, false)), FInMax(pInMax), FAbre(size_t(pStSql.size()) + 1, 0),
          FCierra(size_t(pStSql.size()) + 1, 0)
    {
    }

    QString Resultado()
    {
        if (!lexico::EmparejarParentesis(FT, FPareja))
            return FStSql;
        for (int i = 0; i < int(FT.size()); ++i) {
            if (EsPunto(FT, i, QLatin1Char('(')))
                Nivel(i + 1, FPareja[size_t(i)]);
            else if (EsPalabra(FT, i, QLatin1StringView("WHERE")) || EsPalabra(FT, i, QLatin1StringView("HAVING")))
                Nivel(i + 1, FinDeCondicion(i + 1));
        }
        if (!FBoCambio)
            return FStSql;
        QString out;
        out.reserve(FStSql.size() + FStSql.size() / 8);
        qsizetype copiado = 0;
        for (qsizetype p = 0; p <= FStSql.size(); ++p) {
            if (FCierra[size_t(p)] == 0 && FAbre[size_t(p)] == 0)
                continue;
            out += QStringView(FStSql).mid(copiado, p - copiado);
            copiado = p;
            // A term's closing parentheses come before the next term's opening ones.
            out += QString(FCierra[size_t(p)], QLatin1Char(')'));
            out += QString(FAbre[size_t(p)], QLatin1Char('('));
        }
        out += QStringView(FStSql).mid(copiado);
        return out;
    }

private:

    // The token after the last one of the condition that starts at pInDesde.
    int FinDeCondicion(int pInDesde) const
    {
        int i = pInDesde;
        while (i < int(FT.size())) {
            if (EsPunto(FT, i, QLatin1Char('(')))
                i = FPareja[size_t(i)];
            else if (EsPunto(FT, i, QLatin1Char(')')) || EsPunto(FT, i, QLatin1Char(';')) || EsClave(FT, i, FinesDeCondicion()))
                break;
            ++i;
        }
        return i;
    }

    // Balances the level made of the tokens [pInDesde, pInHasta) when it is one long chain.
    void Nivel(int pInDesde, int pInHasta)
    {
        std::vector<int> separadores;
        bool hayOr = false;
        bool hayAnd = false;
        bool hayBetween = false;
        for (int i = pInDesde; i < pInHasta; ++i) {
            if (EsPunto(FT, i, QLatin1Char('('))) {
                i = FPareja[size_t(i)];
                continue;
            }
            if (EsPunto(FT, i, QLatin1Char(',')) || EsPunto(FT, i, QLatin1Char(';')) || EsClave(FT, i, PalabrasQueCortan()))
                return;
            if (EsPalabra(FT, i, QLatin1StringView("OR"))) {
                hayOr = true;
                separadores.push_back(i);
            } else if (EsPalabra(FT, i, QLatin1StringView("AND"))) {
                hayAnd = true;
                separadores.push_back(i);
            } else if (EsPalabra(FT, i, QLatin1StringView("BETWEEN"))) {
                hayBetween = true;
            }
        }
        if ((hayOr && hayAnd) || (hayAnd && hayBetween) || int(separadores.size()) + 1 <= FInMax)
            return;
        // Each term as its first and last token.
        std::vector<std::pair<int, int>> terminos;
        int inicio = pInDesde;
        separadores.push_back(pInHasta);
        for (int s : separadores) {
            if (s == inicio)
                return;
            terminos.emplace_back(inicio, s - 1);
            inicio = s + 1;
        }
        Agrupar(terminos, 0, int(terminos.size()));
        FBoCambio = true;
    }

    // Wraps each half of terms [pInDesde, pInHasta) that holds more than one term.
    void Agrupar(const std::vector<std::pair<int, int>>& pTerminos, int pInDesde, int pInHasta)
    {
        if (pInHasta - pInDesde < 2)
            return;
        const int medio = pInDesde + (pInHasta - pInDesde) / 2;
        for (const auto& [a, b] : {std::pair{pInDesde, medio}, std::pair{medio, pInHasta}}) {
            if (b - a < 2)
                continue;
            ++FAbre[size_t(FT[size_t(pTerminos[size_t(a)].first)].Start)];
            ++FCierra[size_t(FT[size_t(pTerminos[size_t(b - 1)].second)].End)];
            Agrupar(pTerminos, a, b);
        }
    }

    const QString& FStSql;
    const std::vector<TToken> FT;
    const int FInMax;
    std::vector<int> FPareja;
    std::vector<int> FAbre;   // '(' to insert before each character position
    std::vector<int> FCierra; // ')' to insert before each character position
    bool FBoCambio = false;
};

} // namespace

QString BalancearSentencia(const QString& pStSql, int pInMaxTerminos)
{
    return TBalanceador(pStSql, pInMaxTerminos).Resultado();
}

} // namespace zafiro::server
