#pragma once
// Text file in the platform's manner: assign a name, then rewrite, append or reset;
// write and read lines (UTF-8, LF). Every failure raises EInOutError with its code:
// 2 not found, 5 access denied, 103 not open, 104 not open for input,
// 105 not open for output.
#include <QString>
#include <memory>

class QFile;

namespace zafiro::core {

class TTextFile {
public:
    TTextFile();
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    void AssignFile(const QString& pStFileName); // closes a file still open
    const QString& FileName() const { return FFileName; }
    void Rewrite();  // create or truncate
    void Append();   // create when missing, write at the end
    void Reset();    // open for reading
    void Write(const QString& pStText);
    void WriteLn(const QString& pStText);
    QString ReadLn();
    bool Eof() const;
    void CloseFile(); // EInOutError 103 when not open
    bool IsOpen() const;

private:
    enum class Mode { Closed, Input, Output };
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    Mode FMode = Mode::Closed;
};

} // namespace zafiro::core
