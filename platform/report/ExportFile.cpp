/*
 * Builds an export under a temporary name in the target's own directory and swaps it in at the
 * end. The constructor creates the file and closes it so that a writer can open it by path, and
 * Confirmar then gives it the final name. An export abandoned before Confirmar leaves an existing
 * target alone, and FTemporal deletes the partial file on destruction.
 */
#include "platform/report/ExportFile_p.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zafiro::report::detail {

// For "nomina.pdf" the template is ".nomina.pdf.XXXXXX", whose X's QTemporaryFile replaces with a
// unique suffix.
TArchivoExportado::TArchivoExportado(const QString& pStDestino)
    : FStDestino(pStDestino),
      FTemporal(QFileInfo(pStDestino).absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(QFileInfo(pStDestino).fileName())))
{
    if (!FTemporal.open())
        Fallar(FTemporal.errorString());
    FTemporal.close();
    // A temporary file is private to its owner; the export is an ordinary document.
    FTemporal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void TArchivoExportado::Confirmar()
{
    // QFile::rename refuses to overwrite, so an existing target has to go first.
    if (QFile::exists(FStDestino) && !QFile::remove(FStDestino))
        Fallar(QStringLiteral("no se puede reemplazar el archivo existente"));
    if (!QFile::rename(FTemporal.fileName(), FStDestino))
        Fallar(QStringLiteral("no se puede renombrar el archivo temporal"));
    FTemporal.setAutoRemove(false);
}

void TArchivoExportado::Fallar(const QString& pStMotivo) const
{
    throw core::EInOutError(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(FStDestino, pStMotivo));
}

} // namespace zafiro::report::detail
