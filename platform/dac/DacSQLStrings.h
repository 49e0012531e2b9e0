#pragma once
// The statement lines of a query (the platform's SQL string list). Text() joins the
// lines with line breaks. The owner hears of every change, once per BeginUpdate/
// EndUpdate pair.
#include <QString>
#include <QStringList>
#include <functional>

namespace zafiro::dac {

class TDacSQLStrings {
public:
    explicit TDacSQLStrings(std::function<void()> pFnChanged = {}) : FFnChanged(std::move(pFnChanged)) {}
    TDacSQLStrings(const TDacSQLStrings&) = delete;
    TDacSQLStrings& operator=(const TDacSQLStrings&) = delete;

    int Count() const { return int(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    // EListError when out of range.
    const QString& Strings(int pInIndex) const;
    const QString& operator[](int pInIndex) const { return Strings(pInIndex); }
    void SetStrings(int pInIndex, const QString& pStLine);
    int IndexOf(const QString& pStLine) const { return int(FLines.indexOf(pStLine)); }

    int Add(const QString& pStLine); // returns the new line's index
    void Insert(int pInIndex, const QString& pStLine);
    void Delete(int pInIndex);
    void Clear();
    void Assign(const QStringList& pLines);
    QString Text() const { return FLines.join(QLatin1Char('\n')); }
    void SetText(const QString& pStText); // split at line breaks

    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();

private:
    void CheckIndex(int pInIndex, bool pBoAllowEnd = false) const;
    void Changed();

    QStringList FLines;
    std::function<void()> FFnChanged;
    int FUpdating = 0;
    bool FPending = false;
};

} // namespace zafiro::dac
