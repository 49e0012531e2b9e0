#pragma once
// A data grid: a table view whose columns name the dataset fields they show, with
// alternating row colours (ColorFilaA on the first row, ColorFilaB on the second, …) and the
// colour of the current row (ColorFoco).
//
// Only the column list is kept here; binding to a dataset goes through a table model.
// Thread: user-interface thread only.
#include "platform/ui/Color.h"

#include <QString>
#include <QTableView>
#include <vector>

namespace zafiro::ui {

class TColumn {
public:
    explicit TColumn(QString pStFieldName) : FStFieldName(std::move(pStFieldName)) {}
    const QString& FieldName() const { return FStFieldName; }
    void SetFieldName(const QString& pStFieldName) { FStFieldName = pStFieldName; }
    const QString& Title() const { return FStTitle; }
    void SetTitle(const QString& pStTitle) { FStTitle = pStTitle; }

private:
    QString FStFieldName;
    QString FStTitle;
};

class TDBGridColumns {
public:
    int Count() const { return int(FItems.size()); }
    // EListError "Índice de lista fuera de los límites (%d)" when out of range.
    const TColumn& Items(int pInIndex) const;
    TColumn& Items(int pInIndex);
    const TColumn& operator[](int pInIndex) const { return Items(pInIndex); }
    TColumn& Add(const QString& pStFieldName);
    void Clear() { FItems.clear(); }

private:
    std::vector<TColumn> FItems;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* pParent = nullptr);
    ~TDBGrid() override;

    TDBGridColumns& Columns() { return FColumns; }
    const TDBGridColumns& Columns() const { return FColumns; }

    TColor ColorFilaA() const { return FColorFilaA; }
    void SetColorFilaA(TColor pColor);
    TColor ColorFilaB() const { return FColorFilaB; }
    void SetColorFilaB(TColor pColor);
    TColor ColorFoco() const { return FColorFoco; }
    void SetColorFoco(TColor pColor);
    // The background a row is drawn with: ColorFoco for the current row, else A or B.
    TColor RowColor(int pInRow) const;

private:
    TDBGridColumns FColumns;
    TColor FColorFilaA = clWhite;
    TColor FColorFilaB = clWhite;
    TColor FColorFoco = clHighlight;
};

} // namespace zafiro::ui
