#include "platform/report/ReportExport.h"

#include "platform/report/ExportFile_p.h"
#include "platform/report/ReportMarkup.h"
#include "platform/report/XlsxCheck_p.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QByteArray>
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace zafiro::report {

namespace {

// The XLSX format's limit of characters in a cell.
constexpr int kMaxCelda = 32767;
constexpr double kAnchoColumna = 110; // characters: about the printable width of the page

struct TEstilo {
    bool Negrita = false;
    bool Cursiva = false;
    bool Subrayado = false;
    quint32 Relleno = 0xFFFFFFFF; // none
    bool Ajustar = false;
    // Every field must be in this key: styles that differ only in a field left out would compare
    // equal and share one format.
    auto Clave() const { return std::tie(Negrita, Cursiva, Subrayado, Relleno, Ajustar); }
    bool operator<(const TEstilo& o) const { return Clave() < o.Clave(); }
};

class THoja {
public:
    THoja(lxw_workbook* pLibro, lxw_worksheet* pHoja) : FLibro(pLibro), FHoja(pHoja) {}

    // Creates a format the first time a style is asked for and reuses it after that. The workbook
    // owns the formats; the map only points to them.
    lxw_format* Formato(const TEstilo& pEstilo)
    {
        auto it = FFormatos.find(pEstilo);
        if (it != FFormatos.end())
            return it->second;
        lxw_format* f = workbook_add_format(FLibro);
        format_set_font_name(f, "Arial");
        if (pEstilo.Negrita)
            format_set_bold(f);
        if (pEstilo.Cursiva)
            format_set_italic(f);
        if (pEstilo.Subrayado)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (pEstilo.Relleno != 0xFFFFFFFF) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, pEstilo.Relleno);
        }
        if (pEstilo.Ajustar)
            format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        FFormatos.emplace(pEstilo, f);
        return f;
    }

    // A cell with the text's runs; one run is a plain cell in its style.
    lxw_error Escribir(int pInFila, const QString& pStTexto, bool pBoMarkup, const TReportFont& pFuente, const QColor& pRelleno,
                       bool pBoAjustar)
    {
        std::vector<TTextRun> runs = pBoMarkup ? ParseMarkup(pStTexto) : std::vector<TTextRun>{{pStTexto}};
        // A cell breaks its lines at line feeds; a carriage return would show as a code.
        for (TTextRun& r : runs) {
            r.Text.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
            r.Text.replace(u'\r', u'\n');
        }
        // Only bold and italic are taken from the report font; its family and size do not reach
        // the sheet.
        TEstilo base;
        base.Negrita = pFuente.Bold;
        base.Cursiva = pFuente.Italic;
        // Dropping the alpha byte keeps white, 0x00FFFFFF, apart from the value for no fill.
        base.Relleno = pRelleno.isValid() ? quint32(pRelleno.rgb() & 0xFFFFFF) : 0xFFFFFFFF;
        base.Ajustar = pBoAjustar;
        // The cell's limit, cut between runs where possible.
        int largo = 0;
        // With runs of 32000 and 1000 characters the second is cut to 767 and later runs go. When
        // the limit is already reached, the cut leaves an empty run, which erase_if removes.
        for (auto it = runs.begin(); it != runs.end(); ++it) {
            if (largo + it->Text.size() > kMaxCelda) {
                it->Text.truncate(kMaxCelda - largo);
                runs.erase(it + 1, runs.end());
                break;
            }
            largo += int(it->Text.size());
        }
        // A rich string needs at least two parts, so empty runs are removed before counting.
        std::erase_if(runs, [](const TTextRun& r) { return r.Text.isEmpty(); });
        if (runs.size() < 2) {
            const QByteArray utf8 = runs.empty() ? QByteArray() : runs.front().Text.toUtf8();
            TEstilo estilo = base;
            if (!runs.empty()) {
                estilo.Negrita = estilo.Negrita || runs.front().Bold;
                estilo.Cursiva = estilo.Cursiva || runs.front().Italic;
                estilo.Subrayado = runs.front().Underline;
            }
            // An empty text still writes a cell, so a shaded row keeps its fill.
            if (utf8.isEmpty())
                return worksheet_write_blank(FHoja, lxw_row_t(pInFila), 0, Formato(estilo));
            return worksheet_write_string(FHoja, lxw_row_t(pInFila), 0, utf8.constData(), Formato(estilo));
        }
        // textos owns the bytes that partes points to and must live until the write call below.
        std::vector<QByteArray> textos;
        std::vector<lxw_rich_string_tuple> partes;
        textos.reserve(runs.size());
        partes.reserve(runs.size());
        for (const TTextRun& r : runs) {
            // A part carries character style alone; fill and wrapping belong to the cell and come
            // from base.
            TEstilo estilo;
            estilo.Negrita = base.Negrita || r.Bold;
            estilo.Cursiva = base.Cursiva || r.Italic;
            estilo.Subrayado = r.Underline;
            textos.push_back(r.Text.toUtf8());
            partes.push_back({Formato(estilo), const_cast<char*>(textos.back().constData())});
        }
        // Taken once partes is complete, because growing that vector could move its elements. The
        // null pointer ends the list.
        std::vector<lxw_rich_string_tuple*> punteros;
        for (lxw_rich_string_tuple& p : partes)
            punteros.push_back(&p);
        punteros.push_back(nullptr);
        return worksheet_write_rich_string(FHoja, lxw_row_t(pInFila), 0, punteros.data(), Formato(base));
    }

private:
    lxw_workbook* FLibro;
    lxw_worksheet* FHoja;
    std::map<TEstilo, lxw_format*> FFormatos;
};

struct TCerrarLibro {
    void operator()(lxw_workbook* pLibro) const { workbook_close(pLibro); }
};

// The workbook is built in memory and copied to the export's file by the exporter's
// device: the XLSX library neither meets the disk's errors (it would print them and
// leave its file half-written) nor needs to be trusted to report every failed write.
class TLibroEnMemoria {
public:
    TLibroEnMemoria() : FInFd(::memfd_create("zafiro-xlsx", MFD_CLOEXEC)) {}
    ~TLibroEnMemoria()
    {
        if (FInFd >= 0)
            ::close(FInFd);
    }
    TLibroEnMemoria(const TLibroEnMemoria&) = delete;
    TLibroEnMemoria& operator=(const TLibroEnMemoria&) = delete;
    bool Valido() const { return FInFd >= 0; }
    QByteArray Ruta() const { return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(FInFd); }
    // The finished workbook; false when it cannot be read back.
    bool Leer(QByteArray& pLibro) const
    {
        char bloque[65536];
        for (off_t desde = 0;;) {
            const ssize_t n = ::pread(FInFd, bloque, sizeof bloque, desde);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            pLibro.append(bloque, n);
            desde += n;
        }
    }

private:
    int FInFd;
};

// A band's own sheet: a bold heading row with a filter, frozen above the rows; numbers
// and dates as numbers (dates with their column's format), so that they sort.
lxw_error EscribirHoja(lxw_workbook* pLibro, const TReportSheet& pHoja)
{
    // A sheet's name has at most 31 characters and none of []:*?/\.
    QString nombre = pHoja.Name;
    nombre.replace(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")), QStringLiteral("_"));
    const QByteArray utf8 = nombre.left(31).toUtf8();
    lxw_worksheet* hoja = workbook_add_worksheet(pLibro, utf8.constData());
    if (!hoja)
        return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    lxw_format* titulo = workbook_add_format(pLibro);
    format_set_font_name(titulo, "Arial");
    format_set_bold(titulo);
    format_set_bottom(titulo, LXW_BORDER_THIN);
    lxw_format* texto = workbook_add_format(pLibro);
    format_set_font_name(texto, "Arial");
    std::vector<lxw_format*> formatos;
    std::vector<QByteArray> patrones;
    const int columnas = int(pHoja.Captions.size());
    for (int c = 0; c < columnas; ++c) {
        const QString patron = c < pHoja.Formats.size() ? pHoja.Formats[c] : QString();
        if (patron.isEmpty()) {
            formatos.push_back(texto);
            continue;
        }
        lxw_format* f = workbook_add_format(pLibro);
        format_set_font_name(f, "Arial");
        patrones.push_back(patron.toUtf8());
        format_set_num_format(f, patrones.back().constData());
        formatos.push_back(f);
    }
    std::vector<int> anchos(size_t(columnas), 8);
    const auto medir = [&](int pInColumna, qsizetype pInLargo) {
        anchos[size_t(pInColumna)] = std::clamp(int(pInLargo) + 2, anchos[size_t(pInColumna)], 80);
    };
    for (int c = 0; c < columnas; ++c) {
        const QByteArray t = pHoja.Captions[c].toUtf8();
        if (const lxw_error e = worksheet_write_string(hoja, 0, lxw_col_t(c), t.constData(), titulo); e != LXW_NO_ERROR)
            return e;
        medir(c, pHoja.Captions[c].size());
    }
    lxw_row_t fila = 1;
    for (const std::vector<QVariant>& valores : pHoja.Rows) {
        for (int c = 0; c < columnas && c < int(valores.size()); ++c) {
            const QVariant& v = valores[size_t(c)];
            lxw_error e = LXW_NO_ERROR;
            if (!v.isValid() || v.isNull()) {
                continue;
            } else if (v.typeId() == QMetaType::Double) {
                e = worksheet_write_number(hoja, fila, lxw_col_t(c), v.toDouble(), formatos[size_t(c)]);
                medir(c, c < pHoja.Formats.size() && !pHoja.Formats[c].isEmpty() ? pHoja.Formats[c].size() : 10);
            } else {
                const QString t = v.toString().left(kMaxCelda);
                e = worksheet_write_string(hoja, fila, lxw_col_t(c), t.toUtf8().constData(), texto);
                medir(c, t.size());
            }
            if (e != LXW_NO_ERROR)
                return e;
        }
        ++fila;
    }
    for (int c = 0; c < columnas; ++c)
        worksheet_set_column(hoja, lxw_col_t(c), lxw_col_t(c), anchos[size_t(c)], nullptr);
    if (columnas > 0) {
        worksheet_freeze_panes(hoja, 1, 0);
        return worksheet_autofilter(hoja, 0, 0, fila - 1, lxw_col_t(columnas - 1));
    }
    return LXW_NO_ERROR;
}

} // namespace

void ExportXlsx(const TPreparedReport& pReport, const QString& pStPath, const TXlsxExportSettings& pSettings,
                const TExportProgress& pProgress)
{
    detail::TArchivoExportado archivo(pStPath);
    const TLibroEnMemoria memoria;
    if (!memoria.Valido())
        archivo.Fallar(QStringLiteral("no se puede reservar memoria para el libro"));
    const QByteArray nombre = memoria.Ruta();
    lxw_workbook_options opciones{};
    opciones.constant_memory = pSettings.FileCache ? LXW_TRUE : LXW_FALSE;
    std::unique_ptr<lxw_workbook, TCerrarLibro> libro(workbook_new_opt(nombre.constData(), &opciones));
    if (!libro)
        archivo.Fallar(QStringLiteral("no se puede crear el libro"));
    lxw_worksheet* hoja = workbook_add_worksheet(libro.get(), "Reporte");
    if (!hoja)
        archivo.Fallar(QStringLiteral("no se puede crear la hoja"));
    worksheet_set_column(hoja, 0, 0, kAnchoColumna, nullptr);
    THoja escritor(libro.get(), hoja);

    // Image buffers must live until the workbook is closed.
    std::vector<QByteArray> imagenes;
    const auto fallo = [&](lxw_error pError) {
        if (pError != LXW_NO_ERROR)
            archivo.Fallar(QStringLiteral("la hoja no admite un dato (%1)").arg(QString::fromUtf8(lxw_strerror(pError))));
    };
    int fila = 0;
    if (!pSettings.DataOnly) {
        if (pSettings.PicturesAsPng && !pReport.HeaderPictures.empty()) {
            worksheet_set_column(hoja, 1, 1, 24, nullptr);
            int columna = 1;
            for (const QImage& imagen : pReport.HeaderPictures) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!imagen.save(&buffer, "PNG"))
                    continue;
                imagenes.push_back(png);
                // About the 25 mm of the page header.
                lxw_image_options o{};
                o.x_scale = o.y_scale = imagen.height() > 0 ? 94.0 / imagen.height() : 1;
                o.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
                fallo(worksheet_insert_image_buffer_opt(hoja, 0, lxw_col_t(columna++),
                                                        reinterpret_cast<const unsigned char*>(imagenes.back().constData()),
                                                        size_t(imagenes.back().size()), &o));
            }
        }
        for (const TReportFact& hecho : pReport.HeaderFacts)
            fallo(escritor.Escribir(fila++, hecho.Text, hecho.Markup, hecho.Font, QColor(), false));
    }
    const int total = int(pReport.Rows.size());
    for (int i = 0; i < total; ++i) {
        const TReportRow& r = pReport.Rows[size_t(i)];
        fallo(escritor.Escribir(fila++, r.Text, r.Markup, r.Font, r.Fill, true));
        if (pProgress)
            pProgress(i + 1, total);
    }
    if (!pSettings.DataOnly)
        for (const TReportFact& hecho : pReport.FooterFacts)
            fallo(escritor.Escribir(fila++, hecho.Text, hecho.Markup, hecho.Font, QColor(), false));

    for (const TReportSheet& h : pReport.Sheets)
        fallo(EscribirHoja(libro.get(), h));

    const lxw_error cierre = workbook_close(libro.release());
    if (cierre != LXW_NO_ERROR)
        archivo.Fallar(QStringLiteral("el libro no se pudo completar (%1)").arg(QString::fromUtf8(lxw_strerror(cierre))));
    QByteArray bytes;
    if (!memoria.Leer(bytes))
        archivo.Fallar(QStringLiteral("el libro no se pudo leer de la memoria"));
    if (const QString motivo = detail::RevisarLibroXlsx(bytes); !motivo.isEmpty())
        archivo.Fallar(motivo);
    archivo.Salida().write(bytes);
    archivo.Confirmar();
}

} // namespace zafiro::report
