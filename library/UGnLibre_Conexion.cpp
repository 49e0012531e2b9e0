// The library's own database connection and the server facts read from the suite's
// settings file.
#include "library/UGnLibre.h"
#include "library/UGnLibre_p.h"

#include "contracts/SDatabase.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "platform/core/Settings.h"
#include "platform/core/StrUtils.h"

using zafiro::core::TDateTime;

QString zafiro::library::ArchivoTextos()
{
    // One file for both readers, whatever the letter case the callers remember it by.
    return zafiro::core::SettingsFile(QStringLiteral("Version/Textos.ini"));
}

int16_t TDtmGnLibre::VersionMSSQL()
{
    const zafiro::core::TIniFile ini(zafiro::library::ArchivoTextos());
    const QString texto = ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65"));
    return static_cast<int16_t>(zafiro::core::StrToIntDef(texto, 65));
}

QString TDtmGnLibre::FechaServidor(TDateTime pDTFecha)
{
    const zafiro::core::TIniFile ini(zafiro::library::ArchivoTextos());
    const QString formato = ini.ReadString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("Formato"), QString());
    if (formato.isEmpty())
        throw zafiro::core::Exception(QStringLiteral("No se ha configurado un formato para fecha de servidor"));
    return zafiro::core::FormatDateTime(formato, pDTFecha);
}

void TDtmGnLibre::CrearConexion()
{
    DBGnLibre = new zafiro::suite::SDatabase(this);
    DBGnLibre->setObjectName(QStringLiteral("DBGnLibre"));
    // Embedded default: a SQLite file beside the other settings. The password, when the
    // database needs one, comes only from the file or variable the section names.
    DBGnLibre->SetDriverName(QStringLiteral("SQLite"));
    DBGnLibre->Params().SetValue(QStringLiteral("Database"), zafiro::core::SettingsFile(QStringLiteral("zafiro.db")));
    const zafiro::core::TIniFile ini(zafiro::core::MainSettingsFile());
    const QString seccion = QStringLiteral("BaseDatos");
    try {
        DBGnLibre->LoadFromSettings(ini, seccion);
    } catch (const zafiro::core::EDatabaseError& e) {
        // A refused setting (a Password key) must not stop the services that never touch
        // this connection: it is refused at the connection's first use, with the same message.
        const QString mensaje = e.Message();
        DBGnLibre->BeforeConnect = [mensaje](zafiro::dac::TDacConnection*) { throw zafiro::core::EDatabaseError(mensaje); };
    }
    // On a database server the suite's own database and user are the defaults; the
    // SQLite file above would mean nothing there.
    if (DBGnLibre->BackendDriver() != QStringLiteral("SQLite")) {
        if (!ini.ValueExists(seccion, QStringLiteral("Database")))
            DBGnLibre->Params().SetValue(QStringLiteral("Database"), QStringLiteral("ZAFIRO"));
        if (!ini.ValueExists(seccion, QStringLiteral("User")))
            DBGnLibre->Params().SetValue(QStringLiteral("User_Name"), QStringLiteral("ZAFIRO"));
    }
    DBGnLibre->AfterConnect = [this](zafiro::dac::TDacConnection* pSender) { DBGnLibreAfterConnect(pSender); };
}

void TDtmGnLibre::DBGnLibreAfterConnect(QObject* Sender)
{
    Q_UNUSED(Sender);
    const QString driver = zafiro::core::UpperCase(DBGnLibre->DriverName());
    if (driver == QStringLiteral("MSSQL")) {
        DBGnLibre->ExecSQL(QStringLiteral("SET NOCOUNT OFF"));
        DBGnLibre->ExecSQL(QStringLiteral("SET DATEFORMAT dmy"));
    } else if (driver == QStringLiteral("ORA")) {
        DBGnLibre->ExecSQL(QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"));
    }
}
