#include "launcher/DemoHost.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Settings.h"
#include "server/InProcess.h"
#include "server/Passwords.h"
#include "server/Schema.h"
#include "server/SeedDemo.h"
#include "server/ServerDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

void GuardarClave(const QString& pStArchivo, const QString& pStClave)
{
    // QSaveFile replaces the target only at commit(), so a failure before that leaves an earlier
    // password file intact. The permissions are narrowed before the text is written, not after.
    QSaveFile archivo(pStArchivo);
    if (!archivo.open(QIODevice::WriteOnly)
        || !archivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || archivo.write(pStClave.toUtf8() + '\n') < 0 || !archivo.commit())
        throw zafiro::core::EInOutError(QStringLiteral("No se pudo guardar la clave de demostración en %1.").arg(pStArchivo));
}

// A demo database made by an older version may be readable by everybody; it holds the
// demo users' password hashes. Its -wal and -shm files follow its mode once made again.
void HacerPrivada(const QString& pStBase)
{
    for (const QString& archivo : {pStBase, pStBase + QStringLiteral("-wal"), pStBase + QStringLiteral("-shm")}) {
        QFile f(archivo);
        if (f.exists() && (f.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)))
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace

TDemoHost PrepararDemo(QTextStream& pOut)
{
    TDemoHost demo;
    const QString carpeta = zafiro::core::SettingsFolder();
    if (!QDir().mkpath(carpeta))
        throw zafiro::core::EInOutError(QStringLiteral("No se pudo crear la carpeta de configuración %1.").arg(carpeta));
    demo.StBaseDatos = zafiro::core::SettingsFile(QStringLiteral("demo.db"));
    demo.StArchivoClave = zafiro::core::SettingsFile(QStringLiteral("demo.clave"));
    if (!QFileInfo::exists(demo.StBaseDatos)) {
        const QString temporal = demo.StBaseDatos + QStringLiteral(".nueva");
        QFile::remove(temporal);
        zafiro::server::TSeedOptions opciones;
        opciones.StClave = zafiro::server::RandomPassword();
        zafiro::server::TSeedSummary resumen;
        {
            const QString conexion = QStringLiteral("zafiro-host-demo");
            QSqlDatabase db = zafiro::server::OpenDatabase(temporal, conexion);
            zafiro::server::ApplySchema(db);
            resumen = zafiro::server::SeedDemo(db, opciones);
            db = QSqlDatabase();
            zafiro::server::CloseDatabase(conexion);
        }
        // The database appears whole or not at all; its password first, so that a
        // database is never left without the key that opens it.
        GuardarClave(demo.StArchivoClave, opciones.StClave);
        // A write-ahead log left by a demo that was killed belongs to the database that was
        // removed: SQLite would replay it into the new one and corrupt it.
        for (const char* resto : {"-wal", "-shm"})
            QFile::remove(demo.StBaseDatos + QLatin1String(resto));
        if (!QFile::rename(temporal, demo.StBaseDatos))
            throw zafiro::core::EInOutError(QStringLiteral("No se pudo crear %1.").arg(demo.StBaseDatos));
        pOut << QStringLiteral("Base de demostración creada en %1: %2 empleados, %3 marcaciones de %4 a %5.\n")
                    .arg(demo.StBaseDatos)
                    .arg(resumen.InEmpleados)
                    .arg(resumen.InMarcas)
                    .arg(resumen.DtDesde.toString(QStringLiteral("dd/MM/yyyy")), resumen.DtHasta.toString(QStringLiteral("dd/MM/yyyy")));
        pOut.flush();
    }
    HacerPrivada(demo.StBaseDatos);
    zafiro::server::RegisterInProcessServer(demo.StBaseDatos);
    return demo;
}
