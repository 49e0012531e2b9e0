#include "server/TemporalesSqlite_p.h"

#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <sqlite3.h>

namespace zafiro::server {

namespace {

constexpr const char* kNombreVfs = "zafiro-temporales";
constexpr int kTemporales = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

std::atomic<int64_t> gInUsados{0};
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs{};

// The default VFS's file lives right after ours.
struct TArchivo {
    sqlite3_file Base;
    sqlite3_file* Real;
    bool BoTemporal;
    int64_t InTamano;
};

TArchivo* De(sqlite3_file* f) { return reinterpret_cast<TArchivo*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return De(f)->Real; }
const sqlite3_io_methods* M(sqlite3_file* f) { return De(f)->Real->pMethods; }

int Cerrar(sqlite3_file* f)
{
    TArchivo* a = De(f);
    if (a->BoTemporal)
        gInUsados -= a->InTamano;
    a->InTamano = 0;
    return M(f)->xClose(Real(f));
}

int Leer(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return M(f)->xRead(Real(f), b, n, o); }

int Escribir(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    TArchivo* a = De(f);
    if (a->BoTemporal && o + n > a->InTamano) {
        const int64_t crece = o + n - a->InTamano;
        if (o + n > kTemporalPorArchivo || gInUsados.fetch_add(crece) + crece > kTemporalesTotal) {
            if (o + n <= kTemporalPorArchivo)
                gInUsados -= crece;
            return SQLITE_FULL;
        }
        a->InTamano = o + n;
    }
    return M(f)->xWrite(Real(f), b, n, o);
}

int Truncar(sqlite3_file* f, sqlite3_int64 s)
{
    TArchivo* a = De(f);
    if (a->BoTemporal && s < a->InTamano) {
        gInUsados -= a->InTamano - s;
        a->InTamano = s;
    }
    return M(f)->xTruncate(Real(f), s);
}

int Sincronizar(sqlite3_file* f, int x) { return M(f)->xSync(Real(f), x); }
int Tamano(sqlite3_file* f, sqlite3_int64* s) { return M(f)->xFileSize(Real(f), s); }
int Bloquear(sqlite3_file* f, int x) { return M(f)->xLock(Real(f), x); }
int Desbloquear(sqlite3_file* f, int x) { return M(f)->xUnlock(Real(f), x); }
int Reservado(sqlite3_file* f, int* x) { return M(f)->xCheckReservedLock(Real(f), x); }
int Control(sqlite3_file* f, int op, void* x) { return M(f)->xFileControl(Real(f), op, x); }
int Sector(sqlite3_file* f) { return M(f)->xSectorSize(Real(f)); }
int Caracteristicas(sqlite3_file* f) { return M(f)->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int r, int t, int e, void volatile** p)
{
    return M(f)->iVersion >= 2 && M(f)->xShmMap ? M(f)->xShmMap(Real(f), r, t, e, p) : SQLITE_IOERR;
}
int ShmLock(sqlite3_file* f, int o, int n, int fl) { return M(f)->xShmLock(Real(f), o, n, fl); }
void ShmBarrier(sqlite3_file* f) { M(f)->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int d) { return M(f)->xShmUnmap(Real(f), d); }
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p)
{
    if (M(f)->iVersion < 3 || !M(f)->xFetch) {
        *p = nullptr;
        return SQLITE_OK;
    }
    return M(f)->xFetch(Real(f), o, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p)
{
    return M(f)->iVersion >= 3 && M(f)->xUnfetch ? M(f)->xUnfetch(Real(f), o, p) : SQLITE_OK;
}

const sqlite3_io_methods kMetodos = {3,       &Cerrar,   &Leer,        &Escribir,        &Truncar,  &Sincronizar, &Tamano,
                                     &Bloquear, &Desbloquear, &Reservado, &Control, &Sector, &Caracteristicas,
                                     &ShmMap,  &ShmLock,  &ShmBarrier,  &ShmUnmap,        &Fetch,    &Unfetch};

int Abrir(sqlite3_vfs*, sqlite3_filename n, sqlite3_file* f, int flags, int* salida)
{
    TArchivo* a = De(f);
    a->Real = reinterpret_cast<sqlite3_file*>(a + 1);
    a->Real->pMethods = nullptr;
    a->BoTemporal = (flags & kTemporales) != 0;
    a->InTamano = 0;
    const int rc = gReal->xOpen(gReal, n, a->Real, flags, salida);
    if (rc != SQLITE_OK) {
        if (a->Real->pMethods)
            a->Real->pMethods->xClose(a->Real);
        f->pMethods = nullptr;
        return rc;
    }
    f->pMethods = &kMetodos;
    return SQLITE_OK;
}

int Borrar(sqlite3_vfs*, const char* n, int s) { return gReal->xDelete(gReal, n, s); }
int Acceso(sqlite3_vfs*, const char* n, int fl, int* r) { return gReal->xAccess(gReal, n, fl, r); }
int RutaCompleta(sqlite3_vfs*, const char* n, int l, char* o) { return gReal->xFullPathname(gReal, n, l, o); }
void* DlOpen(sqlite3_vfs*, const char* n) { return gReal->xDlOpen(gReal, n); }
void DlError(sqlite3_vfs*, int n, char* m) { gReal->xDlError(gReal, n, m); }
void (*DlSym(sqlite3_vfs*, void* h, const char* s))(void) { return gReal->xDlSym(gReal, h, s); }
void DlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int Azar(sqlite3_vfs*, int n, char* o) { return gReal->xRandomness(gReal, n, o); }
int Dormir(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int Hora(sqlite3_vfs*, double* t) { return gReal->xCurrentTime(gReal, t); }
int UltimoError(sqlite3_vfs*, int n, char* m) { return gReal->xGetLastError(gReal, n, m); }
int Hora64(sqlite3_vfs*, sqlite3_int64* t) { return gReal->xCurrentTimeInt64(gReal, t); }

void Registrar()
{
    static std::once_flag una;
    std::call_once(una, [] {
        gReal = sqlite3_vfs_find(nullptr);
        gVfs.iVersion = 2;
        gVfs.szOsFile = int(sizeof(TArchivo)) + gReal->szOsFile;
        gVfs.mxPathname = gReal->mxPathname;
        gVfs.zName = kNombreVfs;
        gVfs.xOpen = &Abrir;
        gVfs.xDelete = &Borrar;
        gVfs.xAccess = &Acceso;
        gVfs.xFullPathname = &RutaCompleta;
        gVfs.xDlOpen = &DlOpen;
        gVfs.xDlError = &DlError;
        gVfs.xDlSym = &DlSym;
        gVfs.xDlClose = &DlClose;
        gVfs.xRandomness = &Azar;
        gVfs.xSleep = &Dormir;
        gVfs.xCurrentTime = &Hora;
        gVfs.xGetLastError = &UltimoError;
        gVfs.xCurrentTimeInt64 = &Hora64;
        sqlite3_vfs_register(&gVfs, 0);
    });
}

} // namespace

QString UriConTemporalesAcotados(const QString& pStArchivo)
{
    Registrar();
    QUrl url = QUrl::fromLocalFile(QFileInfo(pStArchivo).absoluteFilePath());
    url.setQuery(QStringLiteral("vfs=%1").arg(QString::fromLatin1(kNombreVfs)));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace zafiro::server
