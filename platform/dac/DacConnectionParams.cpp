/*
 * Keeps connection settings as a list of key and value pairs in the order they were first added,
 * with keys compared regardless of letter case. Add goes through SetValue, which trims the key,
 * refuses an empty one or Password, and overwrites an existing entry. The lookups do not trim, so
 * they expect a key without surrounding blanks.
 */
#include "platform/dac/DacConnectionParams.h"

#include "platform/core/Exceptions.h"

namespace zafiro::dac {

// A missing key and an empty value look the same here; Contains tells them apart.
QString TDacConnectionParams::Value(const QString& pStKey) const
{
    for (const auto& [key, value] : FItems)
        if (key.compare(pStKey, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString TDacConnectionParams::ValueOf(std::initializer_list<const char*> pKeys) const
{
    // Earlier keys take precedence, and one with an empty value is passed over.
    for (const char* key : pKeys) {
        const QString v = Value(QString::fromLatin1(key));
        if (!v.isEmpty())
            return v;
    }
    return {};
}

void TDacConnectionParams::SetValue(const QString& pStKey, const QString& pStValue)
{
    const QString key = pStKey.trimmed();
    if (key.isEmpty())
        throw core::EDatabaseError(QStringLiteral("Parámetro de conexión sin nombre"));
    if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
        throw core::EDatabaseError(QStringLiteral(
            "La contraseña no se asigna en los parámetros de conexión: use PasswordFile o PasswordEnv"));
    for (auto& item : FItems)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) {
            // The entry keeps its place and the spelling of its first key.
            item.second = pStValue;
            return;
        }
    FItems.emplace_back(key, pStValue);
}

bool TDacConnectionParams::Contains(const QString& pStKey) const
{
    for (const auto& item : FItems)
        if (item.first.compare(pStKey, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TDacConnectionParams::Remove(const QString& pStKey)
{
    std::erase_if(FItems, [&](const auto& item) { return item.first.compare(pStKey, Qt::CaseInsensitive) == 0; });
}

void TDacConnectionParams::Add(const QString& pStLine)
{
    // Splits at the first sign only: "A=b=c" stores "b=c" under "A".
    const int eq = pStLine.indexOf(QLatin1Char('='));
    if (eq < 0)
        SetValue(pStLine, QString());
    else
        SetValue(pStLine.left(eq), pStLine.mid(eq + 1));
}

QStringList TDacConnectionParams::Keys() const
{
    QStringList keys;
    for (const auto& item : FItems)
        keys.append(item.first);
    return keys;
}

QString TDacConnectionParams::Text() const
{
    QStringList lines;
    for (const auto& [key, value] : FItems)
        lines.append(key + QLatin1Char('=') + value);
    return lines.join(QLatin1Char('\n'));
}

} // namespace zafiro::dac
