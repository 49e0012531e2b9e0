#pragma once
// Settings file of [sections] and key=value lines; sections and keys compare without
// regard to letter case. A missing file reads as empty. Lines starting with ';' or '#'
// are comments. Values are trimmed; surrounding double quotes are removed.
#include <QString>
#include <QStringList>
#include <vector>

namespace zafiro::core {

class TIniFile {
public:
    explicit TIniFile(QString pStFileName); // reads the file at once
    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& pStSection, const QString& pStKey, const QString& pStDefault) const;
    int ReadInteger(const QString& pStSection, const QString& pStKey, int pInDefault) const;
    bool ReadBool(const QString& pStSection, const QString& pStKey, bool pBoDefault) const;
    bool SectionExists(const QString& pStSection) const;
    bool ValueExists(const QString& pStSection, const QString& pStKey) const;
    QStringList ReadSection(const QString& pStSection) const; // keys, in file order

    void WriteString(const QString& pStSection, const QString& pStKey, const QString& pStValue);
    void UpdateFile() const; // writes atomically (temporary file, then rename); EInOutError

private:
    struct Entry { QString Key; QString Value; };
    struct Section { QString Name; std::vector<Entry> Entries; };
    const Section* FindSection(const QString& pStSection) const;

    QString FFileName;
    std::vector<Section> FSections;
};

} // namespace zafiro::core
