#pragma once
// Moving values between the platform's variants and QtSql.
//
// Date-times travel as the wall-clock text 'yyyy-MM-dd HH:mm:ss.zzz' on every backend:
// SQLite stores that text in columns declared TIMESTAMP (text order is time order),
// and PostgreSQL takes it as an untyped literal of the column's own type, so no time
// zone ever shifts a value.
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"

#include <QString>
#include <QVariant>

namespace zafiro::dac {

QString DateTimeText(core::TDateTime pDtValue);
// Reads the stored text (also ISO forms with 'T' and a bare date); false when it is none.
bool ParseDateTimeText(const QString& pStText, core::TDateTime& pDtValue);

bool IsDateType(data::TFieldType pType);

// The value to bind for a parameter or field of type pType (ftUnknown: the value's own
// type). core::EDatabaseError for arrays, naming pStName.
QVariant ToQtValue(const core::Variant& pValue, data::TFieldType pType, const QString& pStName);

// A column value read from the driver, as a variant of field type pType. Null stays
// Null. core::EDatabaseError when a date column holds something that is not a date.
core::Variant FromQtValue(const QVariant& pValue, data::TFieldType pType, const QString& pStName);

} // namespace zafiro::dac
