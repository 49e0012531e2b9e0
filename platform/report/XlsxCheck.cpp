#include "platform/report/XlsxCheck_p.h"

#include <QRegularExpression>
#include <zlib.h>

namespace zafiro::report::detail {

namespace {

quint32 Leer(const QByteArray& pDatos, qsizetype pInDesde, int pInBytes)
{
    quint32 valor = 0;
    for (int i = pInBytes - 1; i >= 0; --i)
        valor = (valor << 8) | quint8(pDatos[pInDesde + i]);
    return valor;
}

bool Inflar(const QByteArray& pComprimido, qsizetype pInLargo, QByteArray& pSalida)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pComprimido.constData()));
    z.avail_in = uInt(pComprimido.size());
    z.next_out = reinterpret_cast<Bytef*>(pSalida.data());
    z.avail_out = uInt(pInLargo);
    const int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END && qsizetype(z.total_out) == pInLargo;
}

// True iff the XML document closes the element it opens first.
bool XmlCerrado(const QByteArray& pXml)
{
    static const QRegularExpression raiz(QStringLiteral("<([A-Za-z_][\\w:.-]*)"));
    const QString texto = QString::fromUtf8(pXml);
    qsizetype desde = 0;
    if (texto.startsWith(QLatin1String("<?xml")))
        desde = texto.indexOf(QLatin1String("?>")) + 2;
    const QRegularExpressionMatch m = raiz.match(texto, desde);
    if (!m.hasMatch())
        return false;
    const QString fin = texto.trimmed();
    return fin.endsWith(QStringLiteral("</%1>").arg(m.captured(1))) || fin.endsWith(QLatin1String("/>"));
}

} // namespace

QString RevisarLibroXlsx(const QByteArray& pZip)
{
    const QString incompleto = QStringLiteral("el libro quedó incompleto");
    const qsizetype fin = pZip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (fin < 0 || fin + 22 > pZip.size())
        return incompleto;
    const int miembros = int(Leer(pZip, fin + 10, 2));
    qsizetype pos = Leer(pZip, fin + 16, 4);
    for (int i = 0; i < miembros; ++i) {
        if (pos + 46 > fin || Leer(pZip, pos, 4) != 0x02014b50)
            return incompleto;
        const quint32 metodo = Leer(pZip, pos + 10, 2);
        const quint32 crc = Leer(pZip, pos + 16, 4);
        const qsizetype comprimido = Leer(pZip, pos + 20, 4);
        const qsizetype largo = Leer(pZip, pos + 24, 4);
        const int nombreLargo = int(Leer(pZip, pos + 28, 2));
        const QByteArray nombre = pZip.mid(pos + 46, nombreLargo);
        const qsizetype local = Leer(pZip, pos + 42, 4);
        pos += 46 + nombreLargo + Leer(pZip, pos + 30, 2) + Leer(pZip, pos + 32, 2);
        if (local + 30 > pZip.size() || Leer(pZip, local, 4) != 0x04034b50)
            return incompleto;
        const qsizetype datos = local + 30 + Leer(pZip, local + 26, 2) + Leer(pZip, local + 28, 2);
        if (datos + comprimido > pZip.size())
            return incompleto;
        QByteArray contenido(largo, Qt::Uninitialized);
        if (metodo == 0 && comprimido == largo)
            contenido = pZip.mid(datos, largo);
        else if (metodo != 8 || !Inflar(pZip.mid(datos, comprimido), largo, contenido))
            return incompleto;
        if (crc32(0, reinterpret_cast<const Bytef*>(contenido.constData()), uInt(contenido.size())) != crc)
            return incompleto;
        if ((nombre.endsWith(".xml") || nombre.endsWith(".rels")) && !XmlCerrado(contenido))
            return QStringLiteral("el libro quedó incompleto: su parte %1 no se pudo escribir entera en la carpeta temporal del sistema")
                .arg(QString::fromUtf8(nombre));
    }
    return {};
}

} // namespace zafiro::report::detail
