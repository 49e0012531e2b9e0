// The exports read back: the PDF's text through pdftotext, the XLSX sheet's XML and the
// text file; and what an export does when it cannot write.
#include "ReportPrueba.h"

#include "platform/core/Exceptions.h"
#include "platform/report/ReportExport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zafiro::test {
namespace {

using report::TExportSettings;

// Rows of the first data band. The middle one has no markup, so its cell must come back without
// bold runs.
const QStringList kClientes{QStringLiteral("<b>13:</b>  Empleado 101 sin turno asignado"), QStringLiteral("Lote 2: tiempo agotado"),
                            QStringLiteral("<b>E01:</b>  Contrato 7 sin grupo")};
// Rows of the second band. The CR LF inside the last one shows how each format treats a line break
// within a row.
const QStringList kServidor{QStringLiteral("<b>2:</b>  Marca incompleta del empleado 102"),
                            QStringLiteral("<b>3:</b>  Turno nocturno sin cierre\r\nsegunda línea")};
// The five rows of both bands in print order, with tags removed and the line break turned into one
// blank. The PDF and text checks can use them as they are; the XLSX keeps the break and needs its
// own expectation for the fifth.
const QStringList kPlanos{QStringLiteral("13:  Empleado 101 sin turno asignado"), QStringLiteral("Lote 2: tiempo agotado"),
                          QStringLiteral("E01:  Contrato 7 sin grupo"), QStringLiteral("2:  Marca incompleta del empleado 102"),
                          QStringLiteral("3:  Turno nocturno sin cierre segunda línea")};

// A file that does not open is recorded as a failure but does not stop the test: the caller goes
// on with an empty string. For PDF and XLSX files the UTF-8 decoding is good enough only for the
// ASCII signature at the start.
QString Leer(const QString& pStRuta)
{
    QFile f(pStRuta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pStRuta.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Positions of the texts in pStTexto, each after the one before; -1 where one is missing.
// Blanks and line breaks count as one blank (readers of a PDF collapse them).
std::vector<qsizetype> EnOrden(const QString& pStTexto, const QStringList& pSlPartes)
{
    std::vector<qsizetype> pos;
    // Start of the next search, or -1 after a miss, which makes every later part -1 as well. In "a
    // b c" the parts a, x, c give 0, -1, -1.
    qsizetype desde = 0;
    const QString texto = pStTexto.simplified();
    for (const QString& p : pSlPartes) {
        const QString parte = p.simplified();
        const qsizetype i = desde < 0 ? -1 : texto.indexOf(parte, desde);
        pos.push_back(i);
        // Continuing behind the match means that a text listed twice must also occur twice.
        desde = i < 0 ? -1 : i + parte.size();
    }
    return pos;
}

class ReportExportTest : public ::testing::Test {
protected:
    // A new directory for each test, deleted with the fixture, so file names can repeat between
    // tests.
    QTemporaryDir FDir;
    QString Ruta(const char* pNombre) const { return FDir.filePath(QString::fromLatin1(pNombre)); }
};

TEST_F(ReportExportTest, LasTresExportacionesTienenLasCincoFilasEnOrden)
{
    TInformePrueba informe(kClientes, kServidor);
    const auto r = informe.Reporte.Prepare();
    // Neither "salida" nor "nueva" exists yet, so the export has to create both levels. The paths
    // come back in the order PDF, XLSX, text, which the indexes below rely on.
    const QStringList rutas = report::ExportReport(*r, FDir.filePath(QStringLiteral("salida/nueva")), QStringLiteral("errores"));
    ASSERT_EQ(rutas.size(), 3);
    EXPECT_EQ(rutas[0], FDir.filePath(QStringLiteral("salida/nueva/errores.pdf")));
    EXPECT_TRUE(rutas[1].endsWith(QStringLiteral("errores.xlsx")));
    EXPECT_TRUE(rutas[2].endsWith(QStringLiteral("errores.txt")));

    // PDF: text, not pictures of text; the second line of a row follows its first.
    const QString pdf = TextoPdf(rutas[0]);
    for (qsizetype p : EnOrden(pdf, {QStringLiteral("Empresa Demo S.A."), QStringLiteral("NIT: 900123456"), kPlanos[0], kPlanos[1],
                                     kPlanos[2], kPlanos[3], QStringLiteral("3:  Turno nocturno sin cierre"),
                                     QStringLiteral("segunda línea"), QStringLiteral("Zafiro - Recursos Humanos y Nómina")}))
        EXPECT_GE(p, 0) << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(QStringLiteral("<b>")));

    // XLSX: the header facts on top, then one row per report row, bold code kept.
    const std::vector<TCeldaXlsx> celdas = HojaXlsx(rutas[1]);
    QStringList textos;
    for (const TCeldaXlsx& c : celdas)
        textos << c.Texto;
    // Splits the sheet at the first data row: what lies before it is header. The assertion after
    // it demands at least one header row and keeps the later positions from starting at -1.
    const qsizetype primera = textos.indexOf(kPlanos[0]);
    ASSERT_GE(primera, 1) << textos.join(u'|').toStdString();
    EXPECT_EQ(textos.front(), QStringLiteral("Empresa Demo S.A."));
    EXPECT_TRUE(textos.mid(0, primera).contains(QStringLiteral("NIT: 900123456")));
    EXPECT_TRUE(textos.mid(0, primera).contains(QStringLiteral("Reporte de prueba")));
    // Only four rows are compared with kPlanos. The fifth has a blank where the sheet holds "\n",
    // the CR LF of the source reduced to one character.
    EXPECT_EQ(textos.mid(primera, 4), kPlanos.mid(0, 4));
    EXPECT_EQ(textos.at(primera + 4), QStringLiteral("3:  Turno nocturno sin cierre\nsegunda línea"));
    // Only the code between the bold tags may be a bold run; the message after it is regular text.
    EXPECT_EQ(celdas.at(size_t(primera)).RunsNegrita, QStringList{QStringLiteral("13:")});
    EXPECT_TRUE(celdas.at(size_t(primera + 1)).RunsNegrita.isEmpty());

    // Text: one line per fact and row, markup gone, no empty lines.
    const QStringList lineas = Leer(rutas[2]).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype desde = lineas.indexOf(kPlanos[0]);
    ASSERT_GE(desde, 1);
    // Five rows give exactly five lines, because the row with two lines is joined into one.
    EXPECT_EQ(lineas.mid(desde, 5), kPlanos);
    EXPECT_EQ(lineas.front(), QStringLiteral("Empresa Demo S.A."));
    EXPECT_EQ(lineas.back(), QStringLiteral("Zafiro - Recursos Humanos y Nómina"));
    // Counts the breaks in the raw text, since the split above dropped empty parts. "a\n\nb\n" has
    // three breaks but two lines and would fail, as would a last line without its break.
    EXPECT_EQ(Leer(rutas[2]).count(u'\n'), lineas.size());
    for (const QString& l : lineas)
        EXPECT_FALSE(l.trimmed().isEmpty() || l.endsWith(u' ') || l.contains(u'<'));
}

TEST_F(ReportExportTest, ElXlsxEnMemoriaUsaCadenasCompartidasYDiceLoMismo)
{
    TInformePrueba informe(kClientes, kServidor);
    const auto r = informe.Reporte.Prepare();
    report::TXlsxExportSettings enMemoria;
    // Writes the same report once with the cache off and once with the defaults. HojaXlsx reads
    // both inline and shared strings, so the two files can be compared cell by cell however their
    // texts are stored.
    enMemoria.FileCache = false;
    report::ExportXlsx(*r, Ruta("a.xlsx"), enMemoria);
    report::ExportXlsx(*r, Ruta("b.xlsx"), report::TXlsxExportSettings{});
    const auto a = HojaXlsx(Ruta("a.xlsx"));
    const auto b = HojaXlsx(Ruta("b.xlsx"));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Texto, b[i].Texto);
        EXPECT_EQ(a[i].RunsNegrita, b[i].RunsNegrita);
    }
    // Data only: the rows alone.
    report::TXlsxExportSettings soloDatos;
    // Without header and footer, the three client rows and two server rows remain: 3 + 2 = 5.
    soloDatos.DataOnly = true;
    report::ExportXlsx(*r, Ruta("c.xlsx"), soloDatos);
    EXPECT_EQ(HojaXlsx(Ruta("c.xlsx")).size(), 5u);
}

TEST_F(ReportExportTest, CadaPaginaDelPdfLlevaCabeceraPieYSuNumero)
{
    // 120 rows of height 5 need 600 units of length, enough to spread over at least three pages.
    QStringList muchas;
    for (int i = 1; i <= 120; ++i)
        muchas << QStringLiteral("<b>%1:</b>  Error número %1").arg(i);
    TInformePrueba informe(muchas);
    const auto r = informe.Reporte.Prepare();
    ASSERT_GE(r->PageCount(), 3);
    report::ExportPdf(*r, Ruta("paginas.pdf"), report::TPdfExportSettings{});
    int filas = 0;
    // Counts from 1, as both pdftotext and the printed page number do.
    for (int p = 1; p <= r->PageCount(); ++p) {
        SCOPED_TRACE(p);
        const QString texto = TextoPdf(Ruta("paginas.pdf"), p);
        EXPECT_TRUE(texto.contains(QStringLiteral("Página: %1").arg(p)));
        EXPECT_TRUE(texto.contains(QStringLiteral("Empresa Demo S.A.")));
        EXPECT_TRUE(texto.contains(QStringLiteral("Fecha: 05/03/2024")));
        EXPECT_TRUE(texto.contains(QStringLiteral("Zafiro: ZPrueba")));
        EXPECT_TRUE(texto.contains(QStringLiteral("Zafiro - Recursos Humanos y Nómina")));
        filas += int(texto.count(QStringLiteral("Error número")));
    }
    // A row lost or printed twice at a page break would change the sum.
    EXPECT_EQ(filas, 120);
    // Reads the whole document at once: one page label per prepared page, so no surplus page with
    // a header either.
    EXPECT_EQ(TextoPdf(Ruta("paginas.pdf")).count(QStringLiteral("Página: ")), r->PageCount());
}

TEST_F(ReportExportTest, UnArchivoExistenteSeReemplazaYUnFalloLoDejaComoEstaba)
{
    TInformePrueba informe(kClientes);
    const auto r = informe.Reporte.Prepare();
    for (const char* nombre : {"r.pdf", "r.xlsx", "r.txt"}) {
        // The stream closes at the end of each pass, so the old content is on disk before the
        // exports replace it.
        QFile f(Ruta(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    report::ExportPdf(*r, Ruta("r.pdf"), report::TPdfExportSettings{});
    report::ExportXlsx(*r, Ruta("r.xlsx"), report::TXlsxExportSettings{});
    report::ExportText(*r, Ruta("r.txt"), report::TTextExportSettings{});
    // The start of each file is enough to show that "anterior" is gone: the PDF header, the ZIP
    // signature PK, and the company's name as first line.
    EXPECT_TRUE(Leer(Ruta("r.pdf")).startsWith(QStringLiteral("%PDF-1.4")));
    EXPECT_TRUE(Leer(Ruta("r.xlsx")).startsWith(QStringLiteral("PK")));
    EXPECT_TRUE(Leer(Ruta("r.txt")).startsWith(QStringLiteral("Empresa Demo S.A.\n")));
    // Other users must be able to read the result, which would not hold if it kept the owner-only
    // rights temporary files often have.
    EXPECT_TRUE(QFileInfo(Ruta("r.txt")).permissions() & QFileDevice::ReadOther);

    // A withheld permission is refused, not silently dropped: the old file stays.
    report::TPdfExportSettings sinCopia;
    sinCopia.Permissions.Copy = false;
    QFile::remove(Ruta("r.pdf"));
    // Leaves an empty file in place of the good PDF, so that a size of 0 after the refused export
    // shows it was not touched.
    QFile(Ruta("r.pdf")).open(QIODevice::WriteOnly);
    try {
        report::ExportPdf(*r, Ruta("r.pdf"), sinCopia);
        ADD_FAILURE() << "no exception";
    } catch (const core::EInOutError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se pudo escribir el archivo \"%1\": ").arg(Ruta("r.pdf"))))
            << e.what();
    }
    EXPECT_EQ(QFileInfo(Ruta("r.pdf")).size(), 0);
    // Hidden files are listed too, as a leftover temporary file may have a name starting with a
    // dot. The three expected are r.pdf, r.xlsx and r.txt.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";

    // A folder that cannot be created (a file is in the way).
    EXPECT_THROW(report::ExportReport(*r, Ruta("r.txt") + QStringLiteral("/sub"), QStringLiteral("x")), core::EInOutError);
    // Unlike ExportReport, ExportText does not create the missing folder but fails.
    EXPECT_THROW(report::ExportText(*r, Ruta("no-existe/r.txt"), report::TTextExportSettings{}), core::EInOutError);
}

TEST_F(ReportExportTest, TextoConLineasVaciasOSoloDatos)
{
    // The empty row in the middle is what the two settings treat differently: it is left out by
    // default and kept as an empty string with EmptyLines.
    TInformePrueba informe({kClientes[0], QString(), kClientes[1]});
    const auto r = informe.Reporte.Prepare();
    report::TTextExportSettings ajustes;
    ajustes.DataOnly = true;
    EXPECT_EQ(report::TextLines(*r, ajustes), (QStringList{kPlanos[0], kPlanos[1]}));
    ajustes.EmptyLines = true;
    EXPECT_EQ(report::TextLines(*r, ajustes), (QStringList{kPlanos[0], QString(), kPlanos[1]}));
}


// A file system of its own, small enough to fill up: a tmpfs where the test may mount
// one (root with the right to mount), else nothing.
class TDiscoPequeno {
public:
    explicit TDiscoPequeno(const QString& pStTamano)
    {
        FMontado = ::geteuid() == 0
                   && ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0,
                              QByteArray("size=" + pStTamano.toLatin1()).constData())
                          == 0;
    }
    ~TDiscoPequeno()
    {
        if (FMontado)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    bool Montado() const { return FMontado; }
    QString Ruta(const QString& pStNombre = {}) const { return pStNombre.isEmpty() ? FDir.path() : FDir.filePath(pStNombre); }
    // Takes every byte that is left.
    void Llenar() const
    {
        QFile relleno(Ruta(QStringLiteral("relleno")));
        ASSERT_TRUE(relleno.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray bloque(4096, 'x');
        while (relleno.write(bloque) == bloque.size()) {
        }
        while (relleno.write("x", 1) == 1) {
        }
    }

private:
    QTemporaryDir FDir;
    bool FMontado = false;
};

QByteArray Huella(const QString& pStRuta)
{
    QFile f(pStRuta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList Temporales(const QString& pStCarpeta)
{
    return QDir(pStCarpeta).entryList({QStringLiteral(".*.??????")}, QDir::Files | QDir::Hidden);
}

TEST(ExportacionSinEspacioTest, UnDiscoLlenoNoDejaArchivosRotosYNombraCadaUno)
{
    TDiscoPequeno disco(QStringLiteral("1m"));
    if (!disco.Montado())
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root); the file-size limit case covers the write failures";
    TInformePrueba anterior(kClientes, kServidor);
    const QStringList rutas = report::ExportReport(*anterior.Reporte.Prepare(), disco.Ruta(), QStringLiteral("RptErrores"));
    std::vector<QByteArray> huellas;
    for (const QString& r : rutas)
        huellas.push_back(Huella(r));

    // The next report is larger than what is left: nothing is.
    QStringList muchas;
    for (int i = 1; i <= 400; ++i)
        muchas << QStringLiteral("<b>%1:</b>  Empleado %1 sin hora de salida el 12/03/2024").arg(i);
    TInformePrueba nuevo(muchas);
    const auto r = nuevo.Reporte.Prepare();
    disco.Llenar();
    testing::internal::CaptureStderr();
    QString mensaje;
    try {
        report::ExportReport(*r, disco.Ruta(), QStringLiteral("RptErrores"));
        ADD_FAILURE() << "no exception";
    } catch (const core::EInOutError& e) {
        mensaje = e.Message();
    }
    const std::string salidaError = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(mensaje.toStdString());
    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("El reporte no se exportó completo. ")));
    for (const QString& ruta : rutas)
        EXPECT_TRUE(mensaje.contains(QStringLiteral("No se pudo escribir el archivo \"%1\": no queda espacio en el disco.").arg(ruta)));
    // The XLSX library says nothing of its own on the terminal.
    EXPECT_EQ(salidaError.find("[ERROR]"), std::string::npos) << salidaError;
    EXPECT_EQ(salidaError.find("xlsx"), std::string::npos) << salidaError;
    // The earlier report is whole, byte for byte; no temporary file is left behind.
    for (qsizetype i = 0; i < rutas.size(); ++i)
        EXPECT_EQ(Huella(rutas[i]), huellas[size_t(i)]) << rutas[i].toStdString();
    EXPECT_TRUE(Temporales(disco.Ruta()).isEmpty()) << Temporales(disco.Ruta()).join(u' ').toStdString();

    // Each format on its own, and the folder check before a run.
    EXPECT_THROW(report::ExportPdf(*r, rutas[0], report::TPdfExportSettings{}), core::EInOutError);
    EXPECT_THROW(report::ExportXlsx(*r, rutas[1], report::TXlsxExportSettings{}), core::EInOutError);
    EXPECT_EQ(Huella(rutas[0]), huellas[0]);
    try {
        report::CheckExportFolder(disco.Ruta());
        ADD_FAILURE() << "a full folder passed the check";
    } catch (const core::EInOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("La carpeta de salida \"%1\" no se puede usar: no queda espacio en el disco.").arg(disco.Ruta()));
    }

    // Room again: the same call writes the new report over the old one.
    QFile::remove(disco.Ruta(QStringLiteral("relleno")));
    EXPECT_EQ(report::ExportReport(*r, disco.Ruta(), QStringLiteral("RptErrores")), rutas);
    EXPECT_NE(Huella(rutas[0]), huellas[0]);
    EXPECT_TRUE(TextoPdf(rutas[0]).contains(QStringLiteral("Empleado 400 sin hora de salida")));
}

// The file-size limit of the process: a write failure that needs no privilege.
class TLimiteTamano {
public:
    explicit TLimiteTamano(rlim_t pInBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FAnterior);
        FSenal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit nuevo = FAnterior;
        nuevo.rlim_cur = pInBytes;
        ::setrlimit(RLIMIT_FSIZE, &nuevo);
    }
    ~TLimiteTamano()
    {
        ::setrlimit(RLIMIT_FSIZE, &FAnterior);
        std::signal(SIGXFSZ, FSenal);
    }

private:
    rlimit FAnterior{};
    void (*FSenal)(int) = nullptr;
};

TEST_F(ReportExportTest, UnArchivoQueNoCabeNoReemplazaElAnterior)
{
    TInformePrueba anterior(kClientes);
    const QStringList rutas = report::ExportReport(*anterior.Reporte.Prepare(), FDir.path(), QStringLiteral("r"));
    std::vector<QByteArray> huellas;
    for (const QString& r : rutas)
        huellas.push_back(Huella(r));
    QStringList muchas;
    for (int i = 1; i <= 600; ++i)
        muchas << QStringLiteral("<b>%1:</b>  Empleado %1 sin hora de salida el 12/03/2024").arg(i);
    TInformePrueba nuevo(muchas);
    const auto r = nuevo.Reporte.Prepare();
    QString mensaje;
    {
        const TLimiteTamano limite(16384);
        try {
            report::ExportReport(*r, FDir.path(), QStringLiteral("r"));
            ADD_FAILURE() << "no exception";
        } catch (const core::EInOutError& e) {
            mensaje = e.Message();
        }
    }
    SCOPED_TRACE(mensaje.toStdString());
    // The PDF and the text are larger than the limit; the XLSX library's own temporary
    // files are too, which it does not notice: the workbook is checked before it counts.
    for (int i : {0, 2})
        EXPECT_TRUE(mensaje.contains(
            QStringLiteral("No se pudo escribir el archivo \"%1\": el archivo supera el tamaño que el sistema permite.").arg(rutas[i])));
    EXPECT_TRUE(mensaje.contains(QStringLiteral("No se pudo escribir el archivo \"%1\": el libro quedó incompleto: su parte "
                                                "xl/worksheets/sheet1.xml no se pudo escribir entera en la carpeta temporal del sistema.")
                                     .arg(rutas[1])));
    for (qsizetype i = 0; i < rutas.size(); ++i)
        EXPECT_EQ(Huella(rutas[i]), huellas[size_t(i)]) << rutas[i].toStdString();
    EXPECT_TRUE(Temporales(FDir.path()).isEmpty());
}

TEST_F(ReportExportTest, LaCarpetaDeSalidaSeCreaOSeRechazaAntesDeLaCorrida)
{
    const QString nueva = Ruta("a/b/c");
    EXPECT_EQ(report::CheckExportFolder(nueva), QFileInfo(nueva).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(nueva).isDir());
    EXPECT_TRUE(QDir(nueva).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QFile(Ruta("archivo")).open(QIODevice::WriteOnly);
    const std::vector<std::pair<QString, QString>> casos{
        {Ruta("archivo"), QStringLiteral("hay un archivo con ese nombre")},
        {Ruta("archivo") + QStringLiteral("/sub"), QStringLiteral("no se pudo crear")},
        {QString(), QStringLiteral("no se indicó ninguna")},
    };
    for (const auto& [carpeta, motivo] : casos) {
        try {
            report::CheckExportFolder(carpeta);
            ADD_FAILURE() << carpeta.toStdString();
        } catch (const core::EInOutError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("La carpeta de salida \"%1\" no se puede usar: %2.").arg(carpeta, motivo));
        }
    }
}

} // namespace
} // namespace zafiro::test
