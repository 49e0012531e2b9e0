#pragma once
// The exporters' file handling: a temporary file in the target's folder, written through
// a device that remembers the first failed write, flushed to the disk, checked and only
// then renamed over the target; removed otherwise. A full disk, a quota or a file-size
// limit therefore never leaves a broken file under the target's name, and an earlier
// file of that name stays as it was.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

namespace zafiro::report::detail {

// The reason of a system error number, in Spanish ("no queda espacio en el disco").
QString MotivoDelSistema(int pInErrno);
// Writes, flushes and removes a small file in pStCarpeta; 0, or the error number.
int ProbarEscritura(const QString& pStCarpeta);

// A write-only device over a file descriptor (not owned), with a buffer of its own. A
// write that fails makes every later one fail too and keeps its error number.
class TSalidaArchivo : public QIODevice {
public:
    explicit TSalidaArchivo(int pInFd);
    // Writes what the buffer holds; false (see Errno) when it cannot.
    bool Vaciar();
    int Errno() const { return FInErrno; }
    qint64 Escritos() const { return FInEscritos; }
    // The last bytes written (up to 1 KiB): where a format keeps its end mark.
    const QByteArray& Cola() const { return FCola; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* pData, qint64 pInLargo) override;

private:
    int FInFd;
    int FInErrno = 0;
    qint64 FInEscritos = 0;
    QByteArray FCola;
    QByteArray FBufer;
};

class TArchivoExportado {
public:
    // EInOutError when the temporary file cannot be created.
    explicit TArchivoExportado(const QString& pStDestino);
    ~TArchivoExportado();
    TArchivoExportado(const TArchivoExportado&) = delete;
    TArchivoExportado& operator=(const TArchivoExportado&) = delete;

    const QString& Destino() const { return FStDestino; }
    // Where the export writes, open for writing.
    TSalidaArchivo& Salida() { return *FSalida; }
    // pVerificar (if any) sees the bytes' count and the last bytes written and returns
    // what is wrong with them ("" when nothing is). The temporary file is then flushed to
    // the disk, its size checked and renamed over the target. EInOutError naming the
    // target when any step fails; the target then is as it was.
    void Confirmar(const std::function<QString(qint64 pInBytes, const QByteArray& pCola)>& pVerificar = {});
    [[noreturn]] void Fallar(const QString& pStMotivo) const;

private:
    void Descartar();

    QString FStDestino;
    QByteArray FTemporal; // local 8-bit path
    int FInFd = -1;
    std::unique_ptr<TSalidaArchivo> FSalida;
};

} // namespace zafiro::report::detail
