#pragma once
// Update statements that a cached-updates query uses instead of the generated ones.
//
// Parameters are bound from the record being applied: :NAME and :NEW_NAME take the
// field's new value, :OLD_NAME its value before the change. A kind whose statement is
// empty falls back to the generated statement. Owned through its QObject parent.
#include "platform/dac/DacSQLStrings.h"

#include <QObject>

namespace zafiro::dac {

class TDacUpdateSQL : public QObject {
    Q_OBJECT
public:
    explicit TDacUpdateSQL(QObject* pOwner = nullptr) : QObject(pOwner) {}

    TDacSQLStrings& InsertSQL() { return FInsert; }
    TDacSQLStrings& ModifySQL() { return FModify; }
    TDacSQLStrings& DeleteSQL() { return FDelete; }
    const TDacSQLStrings& InsertSQL() const { return FInsert; }
    const TDacSQLStrings& ModifySQL() const { return FModify; }
    const TDacSQLStrings& DeleteSQL() const { return FDelete; }

private:
    TDacSQLStrings FInsert, FModify, FDelete;
};

} // namespace zafiro::dac
