#pragma once
// One column of an open dataset, reading and writing the current record.
//
// Fields are created and owned by their dataset (from its field definitions) and live
// until the dataset changes its field layout or is destroyed. Reading a field of a
// closed dataset raises EDatabaseError; writing needs the dataset in edit or insert
// state ("El conjunto de datos no está en modo de edición o inserción"). Values are
// kept in the field's own type: a value written is converted first (EConvertError or
// EVariantTypeCastError when it cannot be, EDatabaseError when out of range).
// Null reads as 0, "", date zero or false through the typed getters.
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldDef.h"

#include <QByteArray>
#include <QString>

namespace zafiro::data {

class TDataSet;

class TField {
public:
    TField(TDataSet* pDataSet, const TFieldDef& pDef, int pInIndex);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int Index() const { return FIndex; } // position among the dataset's fields

    // Post refuses a Required field without a value, unless the field is ReadOnly.
    bool Required() const { return FRequired; }
    void SetRequired(bool pBoValue) { FRequired = pBoValue; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FName : FDisplayLabel; }
    // Grids showing the field hear of a new label as of a layout change.
    void SetDisplayLabel(const QString& pStValue);
    int Tag() const { return FTag; }
    void SetTag(int pInValue) { FTag = pInValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool pBoValue);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool pBoValue) { FReadOnly = pBoValue; }

    // Generated statements: only fields with pfInUpdate are written; pfInKey fields
    // identify the row of an update or delete.
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags pFlags) { FProviderFlags = pFlags; }
    TAutoRefreshFlag AutoGenerateValue() const { return FAutoGenerate; }
    void SetAutoGenerateValue(TAutoRefreshFlag pValue) { FAutoGenerate = pValue; }
    // True when the database fills the field (an identity or auto-increment column):
    // it is then read-only and left out of generated inserts and updates.
    bool GeneratedByDatabase() const { return FAutoGenerate == TAutoRefreshFlag::arAutoInc; }
    // true: as above. false: no automatic value, writable, written by generated inserts
    // and updates (pfInUpdate set).
    void SetGeneratedByDatabase(bool pBoValue);

    core::Variant AsVariant() const;
    void SetAsVariant(const core::Variant& pValue);
    core::Variant Value() const { return AsVariant(); }
    void SetValue(const core::Variant& pValue) { SetAsVariant(pValue); }
    QString AsString() const;
    void SetAsString(const QString& pStValue);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t pInValue);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t pValue);
    double AsFloat() const;
    void SetAsFloat(double pDoValue);
    core::TDateTime AsDateTime() const;
    void SetAsDateTime(core::TDateTime pDtValue);
    bool AsBoolean() const;
    void SetAsBoolean(bool pBoValue);
    QByteArray AsBytes() const; // blobs; texts as UTF-8
    void SetAsBytes(const QByteArray& pValue);
    bool IsNull() const;
    void Clear() { SetAsVariant(core::Variant::Null()); }
    // Text for grids and reports: dates by the workstation's formats.
    QString DisplayText() const;
    // The same texts for a value of this field that is not on the current record.
    QString TextOf(const core::Variant& pValue) const;
    QString DisplayTextOf(const core::Variant& pValue) const;
    bool IsBlob() const;

    // The value as this field type keeps it. Empty and Null give Null.
    static core::Variant CoerceValue(TFieldType pDataType, const core::Variant& pValue, const QString& pStFieldName = {});

private:
    friend class TDataSet;
    void Redefine(const TFieldDef& pDef, int pInIndex);

    TDataSet* FDataSet;
    QString FName;
    TFieldType FDataType;
    int FSize;
    int FIndex;
    bool FRequired;
    QString FDisplayLabel;
    int FTag = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    TProviderFlags FProviderFlags = TProviderFlag::pfInUpdate | TProviderFlag::pfInWhere;
    TAutoRefreshFlag FAutoGenerate = TAutoRefreshFlag::arNone;
};

} // namespace zafiro::data
