/*
 * Reads or writes one text file at a time, with FMode recording which of the two is allowed.
 * AssignFile sets the name, then Rewrite, Append or Reset opens the file, and CloseFile ends the
 * work. Failures throw EInOutError through IoError, and a failed open first returns the object to
 * Closed so it can be opened again.
 */
#include "TextFile.h"

#include "Exceptions.h"

#include <QFile>

namespace zafiro::core {

namespace {

[[noreturn]] void IoError(int pInCode, const QString& pStFile)
{
    QString what;
    switch (pInCode) {
    case 2: what = QStringLiteral("archivo no encontrado"); break;
    case 5: what = QStringLiteral("acceso denegado"); break;
    case 103: what = QStringLiteral("archivo no abierto"); break;
    case 104: what = QStringLiteral("archivo no abierto para lectura"); break;
    case 105: what = QStringLiteral("archivo no abierto para escritura"); break;
    default: what = QStringLiteral("error de escritura"); break;
    }
    // Name and description go into one arg call, so a '%1' inside a file name is not replaced.
    throw EInOutError(QStringLiteral("Error de E/S %1: %2 (%3)").arg(pInCode).arg(what, pStFile));
}

} // namespace

TTextFile::TTextFile() = default;

TTextFile::~TTextFile()
{
    if (FFile)
        FFile->close();
}

void TTextFile::AssignFile(const QString& pStFileName)
{
    if (FFile)
        FFile->close();
    FFile.reset();
    FMode = Mode::Closed;
    FFileName = pStFileName;
}

void TTextFile::Rewrite()
{
    FFile = std::make_unique<QFile>(FFileName);
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FFile.reset();
        FMode = Mode::Closed;
        IoError(5, FFileName);
    }
    FMode = Mode::Output;
}

void TTextFile::Append()
{
    FFile = std::make_unique<QFile>(FFileName);
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
        FFile.reset();
        FMode = Mode::Closed;
        IoError(5, FFileName);
    }
    FMode = Mode::Output;
}

void TTextFile::Reset()
{
    FFile = std::make_unique<QFile>(FFileName);
    if (!FFile->open(QIODevice::ReadOnly)) {
        // Must be asked before FFile is released; it separates a missing file (2) from a refused
        // one (5).
        const bool exists = FFile->exists();
        FFile.reset();
        FMode = Mode::Closed;
        IoError(exists ? 5 : 2, FFileName);
    }
    FMode = Mode::Input;
}

void TTextFile::Write(const QString& pStText)
{
    if (FMode == Mode::Closed)
        IoError(103, FFileName);
    if (FMode != Mode::Output)
        IoError(105, FFileName);
    const QByteArray bytes = pStText.toUtf8();
    // Flushing on each call makes a write error show up here rather than at closing.
    if (FFile->write(bytes) != bytes.size() || !FFile->flush())
        IoError(101, FFileName);
}

void TTextFile::WriteLn(const QString& pStText)
{
    Write(pStText + QLatin1Char('\n'));
}

QString TTextFile::ReadLn()
{
    if (FMode == Mode::Closed)
        IoError(103, FFileName);
    if (FMode != Mode::Input)
        IoError(104, FFileName);
    // Removing '\n' and then '\r' accepts both line endings. The last line may lack one, and at
    // the end of the file the result is empty, so callers need Eof to tell that from a blank line.
    QByteArray line = FFile->readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

bool TTextFile::Eof() const
{
    // A closed or output file counts as ended, so loops that test Eof stop before ReadLn would
    // throw.
    if (FMode != Mode::Input)
        return true;
    return FFile->atEnd();
}

void TTextFile::CloseFile()
{
    // Closing twice throws error 103, whereas AssignFile accepts a file in either state.
    if (FMode == Mode::Closed)
        IoError(103, FFileName);
    FFile->close();
    FFile.reset();
    FMode = Mode::Closed;
}

bool TTextFile::IsOpen() const
{
    return FMode != Mode::Closed;
}

} // namespace zafiro::core
