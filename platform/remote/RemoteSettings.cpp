/*
 * Builds the client settings by layering INI sections over the built-in defaults. Load starts from
 * a default-constructed struct and passes it through Apply once per section. Each key falls back
 * to the value the struct already holds, so a later section changes just the keys it contains. A
 * bad number or TLS mode throws out of Load, so the caller gets no partly applied settings.
 */
#include "RemoteSettings.h"

#include "RemoteError.h"

#include "platform/core/IniFile.h"
#include "platform/core/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace zafiro::remote {

namespace {

// A missing key keeps pInCurrent, but a key that is present with empty or non-numeric text is an
// error, not a fallback. Zero passes, because the times use it for "none".
qint64 ReadNumber(const core::TIniFile& pIni, const QString& pStSection, const char* pChKey, qint64 pInCurrent)
{
    const QString key = QString::fromLatin1(pChKey);
    if (!pIni.ValueExists(pStSection, key))
        return pInCurrent;
    const QString text = pIni.ReadString(pStSection, key, QString());
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0)
        throw ERemoteError(QStringLiteral("Valor no válido para %1 en la sección [%2] de %3: \"%4\".")
                               .arg(key, pStSection, pIni.FileName(), text));
    return v;
}

// A key present with an empty value returns empty, and so clears a path set by an earlier section;
// a missing key keeps that path.
QString ReadPath(const core::TIniFile& pIni, const QString& pStSection, const char* pChKey, const QString& pStCurrent)
{
    const QString key = QString::fromLatin1(pChKey);
    if (!pIni.ValueExists(pStSection, key))
        return pStCurrent;
    const QString v = pIni.ReadString(pStSection, key, QString());
    if (v.isEmpty() || QFileInfo(v).isAbsolute())
        return v;
    return QDir(core::SettingsFolder()).filePath(v);
}

void Apply(TRemoteSettings& s, const core::TIniFile& pIni, const QString& pStSection)
{
    if (!pIni.SectionExists(pStSection))
        return;
    // Capped while still 64-bit: 3000000000 becomes INT_MAX (2147483647) instead of turning
    // negative when narrowed to int.
    s.ConnectTimeoutMs = int(std::min<qint64>(ReadNumber(pIni, pStSection, "ConnectTimeoutMs", s.ConnectTimeoutMs), INT_MAX));
    s.CallTimeoutMs = int(std::min<qint64>(ReadNumber(pIni, pStSection, "CallTimeoutMs", s.CallTimeoutMs), INT_MAX));
    s.MaxFrameBytes = ReadNumber(pIni, pStSection, "MaxFrameBytes", s.MaxFrameBytes);
    s.MaxValuesPerFrame = ReadNumber(pIni, pStSection, "MaxValuesPerFrame", s.MaxValuesPerFrame);
    s.CaFile = ReadPath(pIni, pStSection, "CaFile", s.CaFile);
    s.PinnedCertificateFile = ReadPath(pIni, pStSection, "PinnedCertificateFile", s.PinnedCertificateFile);
    if (pIni.ValueExists(pStSection, QStringLiteral("Tls"))) {
        const QString mode = pIni.ReadString(pStSection, QStringLiteral("Tls"), QString()).toLower();
        if (mode == u"auto")
            s.Tls = TTlsMode::Auto;
        else if (mode == u"always")
            s.Tls = TTlsMode::Always;
        else if (mode == u"never")
            s.Tls = TTlsMode::Never;
        else
            throw ERemoteError(QStringLiteral("Valor no válido para Tls en la sección [%1] de %2: \"%3\" (auto, always o never).")
                                   .arg(pStSection, pIni.FileName(), mode));
    }
}

} // namespace

TRemoteSettings TRemoteSettings::Load(const QString& pStProgId)
{
    TRemoteSettings s;
    Apply(s, core::TIniFile(core::MainSettingsFile()), QString::fromLatin1(kSection));
    // Applied last so that the class's own section wins over the general one.
    if (!pStProgId.isEmpty())
        Apply(s, core::TIniFile(core::SettingsFile(QStringLiteral("Clases.ini"))), pStProgId);
    return s;
}

} // namespace zafiro::remote
