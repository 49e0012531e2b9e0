#pragma once
// Definition of one column of a dataset: what a field is made from when the dataset opens.
#include "platform/data/FieldTypes.h"

#include <QString>

namespace zafiro::data {

class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(QString pStName, TFieldType pDataType, int pInSize = 0, bool pBoRequired = false)
        : FName(std::move(pStName)), FDataType(pDataType), FSize(pInSize), FRequired(pBoRequired) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& pStName) { FName = pStName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType pDataType) { FDataType = pDataType; }
    int Size() const { return FSize; } // characters for texts, 0 when not bounded
    void SetSize(int pInSize) { FSize = pInSize; }
    bool Required() const { return FRequired; }
    void SetRequired(bool pBoRequired) { FRequired = pBoRequired; }

private:
    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    int FSize = 0;
    bool FRequired = false;
};

// Text name of a field type ("ftString"), for messages.
QString FieldTypeName(TFieldType pDataType);
// True for the codes the platform defines (FieldTypes.h); used to reject foreign packets.
bool IsKnownFieldType(int pInCode);

} // namespace zafiro::data
