/*
 * Prepares a statement for the driver in two passes. ResolveConditionalText keeps or drops the {IF
 * drivers}...{fi} blocks for the driver in use; ScanParameters then turns :NAME parameters into
 * '?' and records which name each one stands for. Both step over quoted runs and comments with
 * OpaqueRunLength, so that marks and colons inside them have no effect.
 */
#include "platform/dac/SqlText.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

#include <QHash>

namespace zafiro::dac {

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Length of the quoted run or comment that starts at i, 0 when none starts there.
// Throws on an unclosed one.
int OpaqueRunLength(const QString& s, int i)
{
    const QChar c = s[i];
    const int n = s.size();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        int j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // A doubled quote stands for one quote and does not end the run: 'it''s' is a
                // single run of 7 characters.
                if (j + 1 < n && s[j + 1] == c) { // doubled quote inside the run
                    j += 2;
                    continue;
                }
                return j - i + 1;
            }
            ++j;
        }
        throw core::EDatabaseError(QStringLiteral("Comilla sin cerrar en la sentencia SQL (posición %1)").arg(i + 1));
    }
    if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
        int j = i + 2;
        // The end of the text closes a line comment too, so this kind never throws.
        while (j < n && s[j] != QLatin1Char('\n'))
            ++j;
        return j - i; // the line break stays outside the comment
    }
    if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
        const int end = s.indexOf(QLatin1String("*/"), i + 2);
        if (end < 0)
            throw core::EDatabaseError(QStringLiteral("Comentario sin cerrar en la sentencia SQL (posición %1)").arg(i + 1));
        return end + 2 - i;
    }
    return 0;
}

bool IsComment(const QString& s, int i)
{
    // Holds only where OpaqueRunLength found a run at i; a lone minus or slash would pass as well.
    return s[i] == QLatin1Char('-') || s[i] == QLatin1Char('/');
}

bool StartsWithAt(const QString& s, int i, QLatin1String what)
{
    return s.mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

bool DriverListed(const QString& pStList, const QString& pStDriver)
{
    const QStringList ids = pStList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Blanks around an id and its case do not matter. An empty driver name matches no list, so all
    // conditional blocks are then dropped.
    for (const QString& id : ids)
        if (!pStDriver.isEmpty() && id.trimmed().compare(pStDriver, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString ResolveConditionalText(const QString& s, const QString& pStDriver)
{
    QString out;
    out.reserve(s.size());
    const int n = s.size();
    bool inBlock = false;
    bool keep = true;
    int blockStart = 0;
    int i = 0;
    while (i < n) {
        // Runs are measured in dropped blocks as well: a {fi} inside quotes does not end the
        // block, and an unclosed quote there still throws.
        const int run = OpaqueRunLength(s, i);
        if (run > 0) {
            if (keep)
                out += QStringView(s).mid(i, run);
            i += run;
            continue;
        }
        if (s[i] == QLatin1Char('{')) {
            if (StartsWithAt(s, i, QLatin1String("{IF "))) {
                const int close = s.indexOf(QLatin1Char('}'), i);
                if (close < 0)
                    throw core::EDatabaseError(QStringLiteral("Marca {IF sin cerrar en la sentencia SQL (posición %1)").arg(i + 1));
                if (inBlock)
                    throw core::EDatabaseError(QStringLiteral("Bloque {IF} dentro de otro bloque {IF} en la sentencia SQL (posición %1)").arg(i + 1));
                inBlock = true;
                blockStart = i;
                // The list lies between the four characters of the mark and the brace: for {IF
                // a,b} at 0, close is 7 and the 3 characters from 4 on are a,b.
                keep = DriverListed(s.mid(i + 4, close - i - 4), pStDriver);
                i = close + 1;
                continue;
            }
            if (StartsWithAt(s, i, QLatin1String("{fi}"))) {
                if (!inBlock)
                    throw core::EDatabaseError(QStringLiteral("Marca {fi} sin {IF} en la sentencia SQL (posición %1)").arg(i + 1));
                inBlock = false;
                keep = true;
                i += 4;
                continue;
            }
        }
        // Any other brace is ordinary text and ends up here.
        if (keep)
            out += s[i];
        ++i;
    }
    if (inBlock)
        throw core::EDatabaseError(QStringLiteral("Bloque {IF} sin {fi} en la sentencia SQL (posición %1)").arg(blockStart + 1));
    return out;
}

TSqlCommand PrepareCommand(const QString& pStText, const QString& pStDriver)
{
    // Conditions go first, so that parameters in a dropped block are neither listed nor asked for.
    return ScanParameters(ResolveConditionalText(pStText, pStDriver));
}

TSqlCommand ScanParameters(const QString& pStText)
{
    TSqlCommand cmd;
    cmd.Text = pStText;
    const QString& s = cmd.Text;
    const int n = s.size();
    cmd.Native.reserve(n);
    QHash<QString, int> index;
    int i = 0;
    while (i < n) {
        const int run = OpaqueRunLength(s, i);
        if (run > 0) {
            // Comments never reach the driver: QtSql's own placeholder scan does not
            // know them, and a '?' there would shift every later parameter.
            if (IsComment(s, i))
                cmd.Native += QLatin1Char(' ');
            else
                cmd.Native += QStringView(s).mid(i, run);
            i += run;
            continue;
        }
        const QChar c = s[i];
        if (c == QLatin1Char(':')) {
            // A PostgreSQL cast: in x::int both colons are consumed together, or int would be
            // taken for a parameter.
            if (i + 1 < n && s[i + 1] == QLatin1Char(':')) {
                cmd.Native += QLatin1String("::");
                i += 2;
                continue;
            }
            if (i + 1 < n && IsNameChar(s[i + 1])) {
                int j = i + 1;
                while (j < n && IsNameChar(s[j]))
                    ++j;
                const QString name = s.mid(i + 1, j - i - 1);
                // Compared as the parameter list compares names, so that every name
                // found here is one ParamByName finds; hashed, as generated statements
                // may carry thousands.
                const QString key = core::UpperCase(name);
                // Names holds each name once, in its first spelling, while Uses has one entry per
                // '?'. For :A + :b + :a, Names is A, b and Uses is 0, 1, 0, so values must be
                // bound in the order of Uses.
                auto it = index.constFind(key);
                if (it == index.constEnd()) {
                    it = index.insert(key, int(cmd.Names.size()));
                    cmd.Names.append(name);
                }
                cmd.Uses.push_back(*it);
                cmd.Native += QLatin1Char('?');
                i = j;
                continue;
            }
        }
        // The first word outside quotes, comments and parameters, in upper case: an opening
        // parenthesis or a leading comment does not hide a SELECT.
        if (cmd.FirstKeyword.isEmpty() && c.isLetter()) {
            int j = i;
            while (j < n && IsNameChar(s[j]))
                ++j;
            cmd.FirstKeyword = s.mid(i, j - i).toUpper();
            cmd.Native += QStringView(s).mid(i, j - i);
            i = j;
            continue;
        }
        cmd.Native += c;
        ++i;
    }
    return cmd;
}

} // namespace zafiro::dac
