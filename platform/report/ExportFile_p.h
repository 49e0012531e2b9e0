#pragma once
// The exporters' file handling: a temporary file beside the target, renamed over it
// when the export completes and removed otherwise.
#include <QString>
#include <QTemporaryFile>

namespace zafiro::report::detail {

class TArchivoExportado {
public:
    // EInOutError when the temporary file cannot be created.
    explicit TArchivoExportado(const QString& pStDestino);
    // The temporary file's path, to be written by name.
    QString Temporal() const { return FTemporal.fileName(); }
    // Replaces the target with the temporary file; EInOutError when it cannot.
    void Confirmar();
    [[noreturn]] void Fallar(const QString& pStMotivo) const;

private:
    QString FStDestino;
    QTemporaryFile FTemporal;
};

} // namespace zafiro::report::detail
