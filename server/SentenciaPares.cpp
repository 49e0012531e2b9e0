#include "server/SentenciaPares.h"

#include "server/SqlGuard_p.h"

#include <QSet>
#include <QStringList>
#include <vector>

namespace zafiro::server {

namespace {

using lexico::TKind;
using lexico::TToken;

// Words that end a WHERE or HAVING condition at its own level.
const QSet<QString>& FinesDeCondicion()
{
    static const QSet<QString> s = {QStringLiteral("GROUP"), QStringLiteral("HAVING"),    QStringLiteral("WINDOW"),
                                    QStringLiteral("ORDER"), QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),
                                    QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT")};
    return s;
}

// Words that, met between the group and its condition's start or end, mean the group is
// not simply an operand of AND and OR there (a CASE, a BETWEEN, a select list, a join).
const QSet<QString>& PalabrasQueImpiden()
{
    static const QSet<QString> s = {QStringLiteral("SELECT"), QStringLiteral("FROM"),    QStringLiteral("ON"),
                                    QStringLiteral("USING"),  QStringLiteral("JOIN"),    QStringLiteral("CASE"),
                                    QStringLiteral("WHEN"),   QStringLiteral("THEN"),    QStringLiteral("ELSE"),
                                    QStringLiteral("END"),    QStringLiteral("BETWEEN"), QStringLiteral("AS"),
                                    QStringLiteral("BY"),     QStringLiteral("VALUES"),  QStringLiteral("WITH")};
    return s;
}

class TPares {
public:
    explicit TPares(const QString& pStSql) : FStSql(pStSql), FT(lexico::Tokenize(pStSql, false)) {}

    QString Resultado(int pInMin)
    {
        if (!lexico::EmparejarParentesis(FT, FPareja))
            return FStSql;
        QString out;
        qsizetype copiado = 0;
        for (int i = 0; i < int(FT.size()); ++i) {
            if (!EsPunto(i, QLatin1Char('(')))
                continue;
            QString filas;
            if (!Cadena(i + 1, FPareja[size_t(i)], pInMin, filas) || !Positivo(i))
                continue;
            const int fin = FPareja[size_t(i)];
            out += QStringView(FStSql).mid(copiado, FT[size_t(i)].End - copiado);
            out += filas;
            copiado = FT[size_t(fin)].Start;
            i = fin;
        }
        if (copiado == 0)
            return FStSql;
        out += QStringView(FStSql).mid(copiado);
        return out;
    }

private:
    bool EsPunto(int i, QChar c) const { return lexico::EsPunto(FT, i, c); }
    bool EsPalabra(int i, const char* pChPalabra) const
    {
        return i < int(FT.size()) && lexico::EsLaPalabra(FT[size_t(i)], QLatin1StringView(pChPalabra))
               && !EsPunto(i - 1, QLatin1Char('.')) && !EsPunto(i + 1, QLatin1Char('.'));
    }
    QStringView Texto(int pInDesde, int pInHasta) const
    {
        return QStringView(FStSql).mid(FT[size_t(pInDesde)].Start, FT[size_t(pInHasta - 1)].End - FT[size_t(pInDesde)].Start);
    }

    bool EsClave(int i, const QSet<QString>& pConjunto) const
    {
        return i < int(FT.size()) && FT[size_t(i)].Kind == TKind::Word && pConjunto.contains(lexico::Mayusculas(FT[size_t(i)]))
               && !EsPunto(i - 1, QLatin1Char('.')) && !EsPunto(i + 1, QLatin1Char('.'));
    }

    // Whether the group opened at pInAbre reaches a WHERE or HAVING only through AND, OR
    // and parentheses. There the membership's FALSE where the disjunction would give NULL
    // (a NULL column) selects the same rows: both AND and OR keep TRUE apart from the
    // other two. Under NOT, IS, a comparison or a CASE it might not.
    bool Positivo(int pInAbre) const
    {
        const int antes = pInAbre - 1;
        const int despues = FPareja[size_t(pInAbre)] + 1;
        if (antes < 0 || !(EsPalabra(antes, "AND") || EsPalabra(antes, "OR") || EsPalabra(antes, "WHERE")
                           || EsPalabra(antes, "HAVING") || EsPunto(antes, QLatin1Char('('))))
            return false;
        if (despues < int(FT.size()) && !(EsPalabra(despues, "AND") || EsPalabra(despues, "OR") || EsPunto(despues, QLatin1Char(')'))
                                          || EsPunto(despues, QLatin1Char(';')) || EsClave(despues, FinesDeCondicion())))
            return false;
        // Its own level, leftwards to the condition's start and rightwards to its end.
        int abre = -1;
        for (int i = antes;; --i) {
            if (i < 0)
                return false;
            if (EsPunto(i, QLatin1Char(')'))) {
                i = FPareja[size_t(i)];
                continue;
            }
            if (EsPalabra(i, "WHERE") || EsPalabra(i, "HAVING"))
                break;
            if (EsPunto(i, QLatin1Char('('))) {
                abre = i;
                break;
            }
            if (EsPunto(i, QLatin1Char(',')) || EsPunto(i, QLatin1Char(';')) || EsClave(i, PalabrasQueImpiden()))
                return false;
        }
        for (int i = despues; i < int(FT.size()); ++i) {
            if (EsPunto(i, QLatin1Char('('))) {
                i = FPareja[size_t(i)];
                continue;
            }
            // The end of the group, or of the subquery whose WHERE it is in.
            if (EsPunto(i, QLatin1Char(')'))) {
                if (abre < 0)
                    break;
                return FPareja[size_t(i)] == abre && Positivo(abre);
            }
            if (EsPunto(i, QLatin1Char(';')) || EsClave(i, FinesDeCondicion()))
                break;
            if (EsPunto(i, QLatin1Char(',')) || EsClave(i, PalabrasQueImpiden()))
                return false;
        }
        return abre < 0;
    }

    // A column name at i, "X" or "T.X": its end, or -1.
    int Columna(int i, int pInHasta, QStringList& pSlNombre) const
    {
        if (i >= pInHasta || FT[size_t(i)].Kind != TKind::Word)
            return -1;
        pSlNombre << lexico::Mayusculas(FT[size_t(i)]);
        if (EsPunto(i + 1, QLatin1Char('.')) && i + 2 < pInHasta && FT[size_t(i + 2)].Kind == TKind::Word) {
            pSlNombre << lexico::Mayusculas(FT[size_t(i + 2)]);
            return i + 3;
        }
        return i + 1;
    }

    // A literal at i: a number, optionally negative, or a quoted string; its end, or -1.
    int Literal(int i, int pInHasta) const
    {
        if (i < pInHasta && FT[size_t(i)].Kind == TKind::String)
            return i + 1;
        if (EsPunto(i, QLatin1Char('-')))
            ++i;
        return i < pInHasta && FT[size_t(i)].Kind == TKind::Number ? i + 1 : -1;
    }

    // "X = L" at i: the column's name, the literal's span; its end, or -1.
    int Igualdad(int i, int pInHasta, QStringList& pSlColumna, int& pInLiteral) const
    {
        i = Columna(i, pInHasta, pSlColumna);
        if (i < 0 || !EsPunto(i, QLatin1Char('=')))
            return -1;
        pInLiteral = i + 1;
        return Literal(i + 1, pInHasta);
    }

    // Whether [pInDesde, pInHasta) is the whole disjunction; pStFilas gets its rewrite.
    bool Cadena(int pInDesde, int pInHasta, int pInMin, QString& pStFilas) const
    {
        QStringList primera, segunda;
        QString columnas;
        QStringList filas, primeros;
        QString primeraColumna;
        int i = pInDesde;
        while (true) {
            if (!EsPunto(i, QLatin1Char('(')) || FPareja[size_t(i)] >= pInHasta)
                return false;
            const int cierre = FPareja[size_t(i)];
            QStringList a, b;
            int la = 0, lb = 0;
            const int finA = Igualdad(i + 1, cierre, a, la);
            if (finA < 0 || !EsPalabra(finA, "AND"))
                return false;
            const int finB = Igualdad(finA + 1, cierre, b, lb);
            if (finB != cierre)
                return false;
            if (filas.isEmpty()) {
                primera = a;
                segunda = b;
                primeraColumna = Texto(i + 1, la - 1).toString();
                columnas = primeraColumna + QStringLiteral(", ") + Texto(finA + 1, lb - 1).toString();
            } else if (a != primera || b != segunda) {
                return false;
            }
            primeros << Texto(la, finA).toString();
            filas << QStringLiteral("(") + Texto(la, finA).toString() + QStringLiteral(", ") + Texto(lb, finB).toString()
                         + QStringLiteral(")");
            i = cierre + 1;
            if (i == pInHasta)
                break;
            if (!EsPalabra(i, "OR"))
                return false;
            ++i;
        }
        if (filas.size() < pInMin || primera == segunda)
            return false;
        pStFilas = primeraColumna + QStringLiteral(" IN (") + primeros.join(QStringLiteral(", ")) + QStringLiteral(") AND (") + columnas
                   + QStringLiteral(") IN (VALUES ") + filas.join(QStringLiteral(", ")) + QStringLiteral(")");
        return true;
    }

    const QString& FStSql;
    const std::vector<TToken> FT;
    std::vector<int> FPareja;
};

} // namespace

QString ParesEnFilas(const QString& pStSql, int pInMinTerminos)
{
    return TPares(pStSql).Resultado(pInMinTerminos);
}

} // namespace zafiro::server
