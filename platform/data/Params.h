#pragma once
// Statement and provider parameters: name, data type, direction and value.
//
// A TParams list owns its parameters; references returned by Add, CreateParam,
// Items and ParamByName stay valid until that parameter is removed or the list is
// cleared or assigned. Names are compared without letter case.
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"

#include <QString>
#include <memory>
#include <vector>

namespace zafiro::data {

class TParam {
public:
    TParam() = default;
    TParam(QString pStName, TFieldType pDataType = TFieldType::ftUnknown, TParamType pParamType = TParamType::ptInput)
        : FName(std::move(pStName)), FDataType(pDataType), FParamType(pParamType) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& pStName) { FName = pStName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType pDataType) { FDataType = pDataType; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType pParamType) { FParamType = pParamType; }
    int Size() const { return FSize; }
    void SetSize(int pInSize) { FSize = pInSize; }

    // The value as given. A parameter of unknown type takes the type of the first
    // value assigned to it. Bound() turns true on any assignment.
    const core::Variant& Value() const { return FValue; }
    void SetValue(const core::Variant& pValue);
    bool Bound() const { return FBound; }
    void SetBound(bool pBoValue) { FBound = pBoValue; }

    // Typed access. The setters also set DataType (texts keep a text type already
    // chosen); the getters read Null as "", 0, 0.0 and date zero, and raise the
    // variant conversion errors when the value does not convert.
    QString AsString() const;
    void SetAsString(const QString& pStValue);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t pInValue);
    int16_t AsSmallInt() const;
    void SetAsSmallInt(int16_t pSmValue);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t pValue);
    double AsFloat() const;
    void SetAsFloat(double pDoValue);
    core::TDateTime AsDateTime() const;
    void SetAsDateTime(core::TDateTime pDtValue);
    void SetAsDate(core::TDateTime pDtValue); // ftDate; the time of day is dropped
    bool AsBoolean() const;
    void SetAsBoolean(bool pBoValue);

    bool IsNull() const { return FValue.IsEmptyOrNull(); }
    void Clear(); // Null, type kept

private:
    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    TParamType FParamType = TParamType::ptUnknown;
    int FSize = 0;
    core::Variant FValue;
    bool FBound = false;
};

// The field type that a value of this variant type maps to (ftUnknown for Empty/Null).
TFieldType FieldTypeOfVariant(const core::Variant& pValue);

class TParams {
public:
    TParams() = default;
    TParams(const TParams& pOther);
    TParams& operator=(const TParams& pOther);
    TParams(TParams&&) noexcept = default;
    TParams& operator=(TParams&&) noexcept = default;
    ~TParams() = default;

    int Count() const { return int(FItems.size()); }
    // EListError "Índice de lista fuera de los límites (%d)" when out of range.
    TParam& Items(int pInIndex) const;
    TParam& operator[](int pInIndex) const { return Items(pInIndex); }
    TParam* FindParam(const QString& pStName) const; // nullptr when absent
    // EDatabaseError "Parámetro '<name>' no encontrado" when absent.
    TParam& ParamByName(const QString& pStName) const;
    int IndexOf(const QString& pStName) const; // -1 when absent

    TParam& Add(); // an unnamed input parameter at the end
    TParam& Add(const TParam& pParam);
    TParam& CreateParam(TFieldType pDataType, const QString& pStName, TParamType pParamType);
    void Delete(int pInIndex);
    void Clear() { FItems.clear(); }

    // Copies the values (and types) of the parameters of pSource whose names are in
    // this list; the others stay as they are.
    void AssignValues(const TParams& pSource);
    // The values in order, as one variant array (Null for unassigned ones).
    core::Variant ParamValues() const;

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

} // namespace zafiro::data
