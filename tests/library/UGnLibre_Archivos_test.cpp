// File names and files in use: sequenced and random names, ArchivoenUso against a real
// second process.
#include "library/UGnLibre.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the file, or empties an existing one, and leaves one byte in it that a later test reads
// back. A failed ASSERT leaves only this function, not the calling test.
void Tocar(const QString& pStRuta)
{
    QFile f(pStRuta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pStRuta.toStdString();
    f.write("x");
}

// Another process that holds the given files open for writing until destroyed.
class Escritor {
public:
    explicit Escritor(const QStringList& pSlArchivos)
    {
        // The word "escritor" fills $0, so "$@" holds exactly the paths. Each exec opens one file
        // for appending on a new descriptor, and the last exec turns the shell itself into sleep,
        // which inherits those descriptors.
        FProc.start(QStringLiteral("/usr/bin/bash"),
                    QStringList{QStringLiteral("-c"),
                                QStringLiteral("for f in \"$@\"; do exec {fd}>>\"$f\"; done; echo listo; exec sleep 60"),
                                QStringLiteral("escritor")}
                        + pSlArchivos);
        // "listo" is printed after the last open, so once it arrives the files are held.
        EXPECT_TRUE(FProc.waitForReadyRead(10000)) << "the writer process did not start";
    }
    // The kill reaches the holder directly, because sleep took over the shell's process. Waiting
    // for its end makes sure the descriptors are closed when the destructor returns.
    ~Escritor()
    {
        FProc.kill();
        FProc.waitForFinished(5000);
    }

private:
    QProcess FProc;
};

struct CasoSecuencia {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* Nombre;
    const char* Archivo;           // relative to the folder
    std::vector<const char*> Existentes;
    // False asks for the first number with no file; true also accepts an existing numbered file,
    // if it can be used.
    bool UsarExistente;
    const char* Esperado;
};

class SecuenciaArchivo : public ::testing::TestWithParam<CasoSecuencia> {};

TEST_P(SecuenciaArchivo, ChoosesTheExpectedName)
{
    const CasoSecuencia& caso = GetParam();
    QTemporaryDir dir;
    // The names are joined by plain concatenation, so the slash has to be here.
    const QString carpeta = dir.path() + QLatin1Char('/');
    for (const char* existente : caso.Existentes)
        Tocar(carpeta + QString::fromUtf8(existente));
    EXPECT_EQ(TDtmGnLibre::GenerarSecuenciaArchivo(carpeta + QString::fromUtf8(caso.Archivo), caso.UsarExistente),
              carpeta + QString::fromUtf8(caso.Esperado));
}

// The count starts at 001 and stops at the first fit: with 001 and 003 present and reuse off, the
// answer is 002. The file given does not count as taken, and the number goes before the last dot,
// so informe.2024.csv gives informe.2024_001.csv.
INSTANTIATE_TEST_SUITE_P(
    Casos, SecuenciaArchivo,
    ::testing::Values(
        CasoSecuencia{"primero", "lista.txt", {}, false, "lista_001.txt"},
        CasoSecuencia{"el_dado_no_cuenta", "lista.txt", {"lista.txt"}, true, "lista_001.txt"},
        CasoSecuencia{"siguiente_libre", "lista.txt", {"lista_001.txt", "lista_002.txt"}, false, "lista_003.txt"},
        CasoSecuencia{"hueco_no_se_busca", "lista.txt", {"lista_001.txt", "lista_003.txt"}, false, "lista_002.txt"},
        CasoSecuencia{"reusa_existente", "lista.txt", {"lista_001.txt", "lista_002.txt"}, true, "lista_001.txt"},
        CasoSecuencia{"sin_extension", "lista", {}, false, "lista_001"},
        CasoSecuencia{"ultimo_punto", "informe.2024.csv", {}, false, "informe.2024_001.csv"}),
    [](const auto& info) { return std::string(info.param.Nombre); });

// Three digits are a minimum width, not a limit: with 001 to 999 taken, the next name is
// a_1000.log.
TEST(SecuenciaArchivoNumeros, GoesBeyondThreeDigits)
{
    QTemporaryDir dir;
    for (int k = 1; k <= 999; ++k)
        Tocar(dir.filePath(QStringLiteral("a_%1.log").arg(k, 3, 10, QLatin1Char('0'))));
    EXPECT_EQ(TDtmGnLibre::GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("a.log")), false),
              dir.filePath(QStringLiteral("a_1000.log")));
}

// Reuse is on, so 001 would be the answer if it were free. Held by the other process, it is passed
// over for 002, which exists and is free.
TEST(SecuenciaArchivoEnUso, SkipsAFileAnotherProcessWrites)
{
    QTemporaryDir dir;
    Tocar(dir.filePath(QStringLiteral("lista_001.txt")));
    Tocar(dir.filePath(QStringLiteral("lista_002.txt")));
    Escritor escritor({dir.filePath(QStringLiteral("lista_001.txt"))});
    EXPECT_EQ(TDtmGnLibre::GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("lista.txt")), true),
              dir.filePath(QStringLiteral("lista_002.txt")));
}

// The folder occupies the name 001 but cannot serve as a file, so the search moves on to 002.
TEST(SecuenciaArchivoEnUso, ANameTakenByAFolderIsNotReused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("lista_001.txt")));
    Tocar(dir.filePath(QStringLiteral("lista_002.txt")));
    EXPECT_EQ(TDtmGnLibre::GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("lista.txt")), true),
              dir.filePath(QStringLiteral("lista_002.txt")));
}

TEST(SecuenciaAleatoria, DrawsAThreeDigitNameBelow100)
{
    QTemporaryDir dir;
    // The number drawn is below 100 and padded to three digits, so the first is always 0: 7 would
    // give err007.log.
    const QRegularExpression forma(QStringLiteral("^err0\\d\\d\\.log$"));
    // Repeated because the name is random and a single draw would show little of the range.
    for (int i = 0; i < 20; ++i) {
        QString elegido;
        TDtmGnLibre::GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("err")), QStringLiteral("log"), elegido);
        EXPECT_EQ(QFileInfo(elegido).path(), dir.path());
        EXPECT_TRUE(forma.match(QFileInfo(elegido).fileName()).hasMatch()) << elegido.toStdString();
    }
}

TEST(SecuenciaAleatoria, ReusesAnExistingFileThatCanBeWritten)
{
    QTemporaryDir dir;
    QStringList todos;
    // With the 100 possible names taken, whichever number is drawn meets an existing file.
    for (int r = 0; r < 100; ++r) {
        todos << dir.filePath(QStringLiteral("err%1.log").arg(r, 3, 10, QLatin1Char('0')));
        Tocar(todos.back());
    }
    QString elegido;
    TDtmGnLibre::GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("err")), QStringLiteral("log"), elegido);
    EXPECT_TRUE(todos.contains(elegido)) << elegido.toStdString();
    QFile f(elegido);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Testing whether the file can be written must not truncate it.
    EXPECT_EQ(f.readAll(), QByteArray("x")) << "the reused file must keep its contents";
}

// One process holds the 100 names, so no draw can succeed and the search has to end with an
// exception instead of going on forever.
TEST(SecuenciaAleatoria, GivesUpWhenEveryNameIsHeldByAnotherProcess)
{
    QTemporaryDir dir;
    QStringList todos;
    for (int r = 0; r < 100; ++r) {
        todos << dir.filePath(QStringLiteral("err%1.log").arg(r, 3, 10, QLatin1Char('0')));
        Tocar(todos.back());
    }
    Escritor escritor(todos);
    // A marker value: the output must stay untouched when the call throws.
    QString elegido = QStringLiteral("sin cambio");
    try {
        TDtmGnLibre::GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("err")), QStringLiteral("log"), elegido);
        ADD_FAILURE() << "no exception";
    } catch (const zafiro::core::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se encontró un nombre de archivo disponible")))
            << e.what();
    }
    EXPECT_EQ(elegido, QStringLiteral("sin cambio"));
}

TEST(ArchivoenUso, MissingFreeAndHeldByAnotherProcess)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("datos.txt"));
    EXPECT_FALSE(TDtmGnLibre::ArchivoenUso(ruta)) << "a missing file is not in use";
    Tocar(ruta);
    EXPECT_FALSE(TDtmGnLibre::ArchivoenUso(ruta));
    {
        // Open for writing in this very process, and still not in use: only other processes count.
        // The block closes it before the next step.
        QFile propio(ruta);
        ASSERT_TRUE(propio.open(QIODevice::Append));
        EXPECT_FALSE(TDtmGnLibre::ArchivoenUso(ruta)) << "our own process does not count";
    }
    {
        // The holder lives only in this block; its destructor waits for the process to end, so the
        // check after it can expect a free file at once.
        Escritor escritor({ruta});
        EXPECT_TRUE(TDtmGnLibre::ArchivoenUso(ruta));
    }
    EXPECT_FALSE(TDtmGnLibre::ArchivoenUso(ruta)) << "free again once the other process ended";
    // Asking about the file must not remove it.
    EXPECT_TRUE(QFile::exists(ruta));
}

// Both a folder with a file-like name and the temporary folder itself must give false.
TEST(ArchivoenUso, AFolderIsNotAFileInUse)
{
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("carpeta.txt"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("carpeta.txt")));
    EXPECT_FALSE(TDtmGnLibre::ArchivoenUso(carpeta));
    EXPECT_FALSE(TDtmGnLibre::ArchivoenUso(dir.path()));
}

} // namespace
