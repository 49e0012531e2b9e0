#include "platform/report/PreparedReportFile.h"

#include "platform/core/Exceptions.h"
#include "platform/report/ExportFile_p.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>

namespace zafiro::report {

namespace {

constexpr quint32 kMarca = 0x5A525054; // "ZRPT"
constexpr quint32 kVersion = 1;

QDataStream& operator<<(QDataStream& s, const TReportFont& f)
{
    return s << f.Family << f.Points << f.Bold << f.Italic;
}
QDataStream& operator>>(QDataStream& s, TReportFont& f)
{
    return s >> f.Family >> f.Points >> f.Bold >> f.Italic;
}

// Counts come from the file: each is checked against what is left of it before anything
// is reserved, so that a damaged file fails instead of asking for gigabytes.
template <typename T, typename F>
bool LeerLista(QDataStream& s, std::vector<T>& pLista, F&& pLeer)
{
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok || qint64(n) > s.device()->bytesAvailable()) {
        s.setStatus(QDataStream::ReadCorruptData); // so that the lists around this one stop too
        return false;
    }
    pLista.resize(n);
    for (T& t : pLista) {
        pLeer(t);
        if (s.status() != QDataStream::Ok)
            return false;
    }
    return true;
}

template <typename T, typename F>
void EscribirLista(QDataStream& s, const std::vector<T>& pLista, F&& pEscribir)
{
    s << quint32(pLista.size());
    for (const T& t : pLista)
        pEscribir(t);
}

} // namespace

void SavePreparedReport(const TPreparedReport& r, const QString& pStPath)
{
    QByteArray datos;
    {
        QBuffer b(&datos);
        b.open(QIODevice::WriteOnly);
        QDataStream s(&b);
        s.setVersion(QDataStream::Qt_6_0);
        s << kMarca << kVersion << r.PageSize;
        EscribirLista(s, r.Pages, [&](const TPreparedPage& p) {
            EscribirLista(s, p.Items, [&](const TPreparedItem& i) {
                s << i.Name << i.BandName << qint32(i.BandKind) << qint32(i.Line) << qint32(i.Kind) << i.Rect << i.Fill << i.Font
                  << i.Picture << i.Continued;
                EscribirLista(s, i.Fragments, [&](const TPreparedFragment& f) { s << f.Position << f.Text << f.Bold << f.Italic << f.Underline; });
            });
        });
        const auto hecho = [&](const TReportFact& h) { s << h.Name << h.Text << h.Font << h.Markup; };
        EscribirLista(s, r.HeaderFacts, hecho);
        EscribirLista(s, r.FooterFacts, hecho);
        EscribirLista(s, r.HeaderPictures, [&](const QImage& i) { s << i; });
        EscribirLista(s, r.Rows, [&](const TReportRow& f) { s << f.BandName << qint32(f.Line) << f.Text << f.Font << f.Markup << f.Fill; });
        EscribirLista(s, r.Sheets, [&](const TReportSheet& h) {
            s << h.Name;
            EscribirLista(s, std::vector<QString>(h.Captions.begin(), h.Captions.end()), [&](const QString& t) { s << t; });
            EscribirLista(s, std::vector<QString>(h.Formats.begin(), h.Formats.end()), [&](const QString& t) { s << t; });
            EscribirLista(s, h.Rows, [&](const std::vector<QVariant>& fila) { EscribirLista(s, fila, [&](const QVariant& v) { s << v; }); });
        });
        EscribirLista(s, r.Outline, [&](const TOutlineEntry& e) { s << qint32(e.Page) << e.Text << e.Top; });
    }
    detail::TArchivoExportado archivo(pStPath);
    archivo.Salida().write(datos);
    archivo.Confirmar();
}

std::shared_ptr<const TPreparedReport> LoadPreparedReport(const QString& pStPath)
{
    const auto fallar = [&](const QString& pStMotivo) {
        throw core::EInOutError(QStringLiteral("No se pudo abrir el reporte \"%1\": %2.").arg(pStPath, pStMotivo));
    };
    QFile f(pStPath);
    if (!f.open(QIODevice::ReadOnly))
        fallar(f.exists() ? QStringLiteral("no se puede leer") : QStringLiteral("el archivo no existe"));
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 marca = 0, version = 0;
    s >> marca >> version;
    if (s.status() != QDataStream::Ok || marca != kMarca)
        fallar(QStringLiteral("no es un reporte guardado por esta vista previa"));
    if (version > kVersion)
        fallar(QStringLiteral("lo guardó una versión más reciente del programa"));
    auto r = std::make_shared<TPreparedReport>();
    s >> r->PageSize;
    qint32 a = 0, b = 0, c = 0;
    bool ok = LeerLista(s, r->Pages, [&](TPreparedPage& p) {
        LeerLista(s, p.Items, [&](TPreparedItem& i) {
            s >> i.Name >> i.BandName >> a >> b >> c >> i.Rect >> i.Fill >> i.Font >> i.Picture >> i.Continued;
            i.BandKind = TBandKind(a);
            i.Line = b;
            i.Kind = TElementKind(c);
            LeerLista(s, i.Fragments, [&](TPreparedFragment& fr) { s >> fr.Position >> fr.Text >> fr.Bold >> fr.Italic >> fr.Underline; });
        });
    });
    const auto hecho = [&](TReportFact& h) { s >> h.Name >> h.Text >> h.Font >> h.Markup; };
    ok = ok && LeerLista(s, r->HeaderFacts, hecho) && LeerLista(s, r->FooterFacts, hecho)
         && LeerLista(s, r->HeaderPictures, [&](QImage& i) { s >> i; })
         && LeerLista(s, r->Rows, [&](TReportRow& fila) {
                s >> fila.BandName >> a >> fila.Text >> fila.Font >> fila.Markup >> fila.Fill;
                fila.Line = a;
            })
         && LeerLista(s, r->Sheets, [&](TReportSheet& h) {
                std::vector<QString> titulos, formatos;
                s >> h.Name;
                LeerLista(s, titulos, [&](QString& t) { s >> t; });
                LeerLista(s, formatos, [&](QString& t) { s >> t; });
                h.Captions = QStringList(titulos.begin(), titulos.end());
                h.Formats = QStringList(formatos.begin(), formatos.end());
                LeerLista(s, h.Rows, [&](std::vector<QVariant>& fila) { LeerLista(s, fila, [&](QVariant& v) { s >> v; }); });
            })
         && LeerLista(s, r->Outline, [&](TOutlineEntry& e) {
                s >> a >> e.Text >> e.Top;
                e.Page = a;
            });
    if (!ok || s.status() != QDataStream::Ok || !s.atEnd() || r->PageSize.isEmpty())
        fallar(QStringLiteral("el archivo está dañado o incompleto"));
    for (const TOutlineEntry& e : r->Outline)
        if (e.Page < 0 || e.Page >= r->PageCount())
            fallar(QStringLiteral("el archivo está dañado o incompleto"));
    return r;
}

} // namespace zafiro::report
