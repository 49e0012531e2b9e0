/*
 * Keeps a settings file in memory as an ordered list of sections, each with its ordered entries.
 * The constructor loads the whole file, the read methods search that list, and WriteString changes
 * it without touching the disk. UpdateFile must follow for the changes to last, and it writes the
 * file from the list alone. Names are matched through SameText, so the spelling first stored is
 * the one written back.
 */
#include "IniFile.h"

#include "Exceptions.h"
#include "StrUtils.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace zafiro::core {

TIniFile::TIniFile(QString pStFileName) : FFileName(std::move(pStFileName))
{
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Settings files are small; refuse to swallow anything pathological.
    if (f.size() > 16 * 1024 * 1024)
        return;
    QTextStream in(&f);
    Section* current = nullptr;
    while (!in.atEnd()) {
        const QString line = Trim(in.readLine());
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header with no closing bracket still counts: "[Formato" names the same section as
            // "[Formato]".
            const int close = int(line.indexOf(u']'));
            const QString name = Trim(close < 0 ? line.mid(1) : line.mid(1, close - 1));
            current = nullptr;
            for (Section& s : FSections)
                if (SameText(s.Name, name))
                    current = &s;
            // A repeated header continues the earlier section instead of adding a second one. The
            // pointer is taken after push_back because growth may move the sections; FSections
            // does not grow again until the next header resets it.
            if (!current) {
                FSections.push_back(Section{name, {}});
                current = &FSections.back();
            }
            continue;
        }
        const int eq = int(line.indexOf(u'='));
        // Skips lines without '=', lines with an empty key, and entries that come before the first
        // header.
        if (eq <= 0 || !current)
            continue;
        const QString key = Trim(line.left(eq));
        QString value = Trim(line.mid(eq + 1));
        // Quotes come off after trimming, so spaces inside them survive. The size test stops a
        // lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // When a key is repeated the last value wins, but the entry keeps its first position.
        bool replaced = false;
        for (Entry& e : current->Entries)
            if (SameText(e.Key, key)) {
                e.Value = value;
                replaced = true;
            }
        if (!replaced)
            current->Entries.push_back(Entry{key, value});
    }
}

const TIniFile::Section* TIniFile::FindSection(const QString& s) const
{
    for (const Section& sec : FSections)
        if (SameText(sec.Name, s))
            return &sec;
    return nullptr;
}

QString TIniFile::ReadString(const QString& s, const QString& k, const QString& d) const
{
    if (const Section* sec = FindSection(s))
        for (const Entry& e : sec->Entries)
            if (SameText(e.Key, k))
                return e.Value;
    return d;
}

int TIniFile::ReadInteger(const QString& s, const QString& k, int d) const
{
    // A missing key reads as an empty string, which does not convert, so it yields d just as
    // non-numeric text does.
    return StrToIntDef(ReadString(s, k, QString()), d);
}

bool TIniFile::ReadBool(const QString& s, const QString& k, bool d) const
{
    const QString v = ReadString(s, k, QString());
    if (v.isEmpty())
        return d;
    if (SameText(v, QStringLiteral("true")) || SameText(v, QStringLiteral("yes")) || SameText(v, QStringLiteral("si")))
        return true;
    if (SameText(v, QStringLiteral("false")) || SameText(v, QStringLiteral("no")))
        return false;
    // Other text is read as a number, where nonzero means true; what does not convert falls back
    // to d through 1 or 0.
    return StrToIntDef(v, d ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& s) const
{
    return FindSection(s) != nullptr;
}

bool TIniFile::ValueExists(const QString& s, const QString& k) const
{
    if (const Section* sec = FindSection(s))
        for (const Entry& e : sec->Entries)
            if (SameText(e.Key, k))
                return true;
    return false;
}

QStringList TIniFile::ReadSection(const QString& s) const
{
    QStringList keys;
    if (const Section* sec = FindSection(s))
        for (const Entry& e : sec->Entries)
            keys << e.Key;
    return keys;
}

void TIniFile::WriteString(const QString& s, const QString& k, const QString& v)
{
    Section* target = nullptr;
    for (Section& sec : FSections)
        if (SameText(sec.Name, s))
            target = &sec;
    if (!target) {
        FSections.push_back(Section{s, {}});
        target = &FSections.back();
    }
    for (Entry& e : target->Entries)
        if (SameText(e.Key, k)) {
            e.Value = v;
            return;
        }
    target->Entries.push_back(Entry{k, v});
}

void TIniFile::UpdateFile() const
{
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw EInOutError(QStringLiteral("No se puede escribir el archivo de configuración %1").arg(FFileName));
    QTextStream out(&f);
    for (const Section& sec : FSections) {
        out << '[' << sec.Name << "]\n";
        for (const Entry& e : sec.Entries)
            out << e.Key << '=' << e.Value << '\n';
        out << '\n';
    }
    // The stream buffers its text, so it must reach the file before commit renames it into place.
    out.flush();
    if (!f.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo de configuración %1").arg(FFileName));
}

} // namespace zafiro::core
