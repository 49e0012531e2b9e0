/*
 * Splits the texts a host passes at load: the parameter string into entries and a condition, the
 * version text into two fields. AnalizarParametros builds on EscanearParametros, which consumes a
 * working copy from the front until only blanks remain.
 */
#include "host/ParametrosHost.h"

#include "platform/core/StrUtils.h"

using zafiro::core::Trim;

QStringList EscanearParametros(const QString& pStTexto)
{
    QStringList lista;
    QString s = pStTexto;
    // Each pass shortens s by at least one character: A"B C" D gives A and B C in the first pass,
    // then D in the second.
    while (!Trim(s).isEmpty()) {
        QString token;
        bool cerrado = false;
        for (int i = 0; i < s.size() && !cerrado; ++i) {
            const QChar c = s[i];
            if (c == u'"') {
                if (!token.isEmpty()) {
                    // A quote inside an unquoted token: the token ends here.
                    lista << Trim(token);
                    s.remove(s.indexOf(token), token.size());
                    s = Trim(s);
                }
                s = s.mid(1); // the opening quote
                // With no closing quote fin is -1, so left(0) adds the empty entry and mid(0)
                // keeps the whole rest for another pass.
                const int fin = s.indexOf(u'"');
                lista << Trim(s.left(std::max(fin, 0)));
                s = Trim(s.mid(fin + 1));
                cerrado = true;
                break;
            }
            if (c != u' ')
                token += c;
            if (c == u' ' || Trim(token) == Trim(s) || i == s.size() - 1) {
                lista << Trim(token);
                if (!token.isEmpty())
                    s.remove(s.indexOf(token), token.size());
                s = Trim(s);
                cerrado = true;
            }
        }
    }
    return lista;
}

void AnalizarParametros(QString& pStParHpv, QStringList& pSlParams)
{
    if (Trim(pStParHpv).isEmpty())
        return;
    pSlParams = EscanearParametros(pStParHpv);
    pStParHpv.clear();
    // Going backwards keeps the remaining indexes valid and lets the earliest match win: 10 "AND
    // B=2" "and C=3" leaves 10 in the list and AND B=2 in pStParHpv.
    for (int i = int(pSlParams.size()) - 1; i >= 0; --i)
        if (zafiro::core::UpperCase(pSlParams[i]).startsWith(QStringLiteral("AND"))) {
            pStParHpv = pSlParams[i];
            pSlParams.removeAt(i);
        }
}

void DividirVersion(const QString& pStTexto, QString& pStVersion, QString& pStFecha)
{
    const QStringList campos = pStTexto.split(QLatin1Char(';'));
    pStVersion = campos.value(0);
    pStFecha = campos.value(1);
}
