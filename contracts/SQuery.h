#pragma once
// The suite's direct query component: a query of the database access library with the
// suite's properties. Company is the company the query works for (0: none given);
// DebugMode and SLogSQL are carried for the suite and do not change what runs.
#include "platform/dac/DacQuery.h"

#include <cstdint>

namespace zafiro::suite {

class SQuery : public dac::TDacQuery {
    Q_OBJECT
public:
    explicit SQuery(QObject* pOwner = nullptr);

    int16_t Company() const { return FSmCompany; }
    void SetCompany(int16_t pSmValue) { FSmCompany = pSmValue; }
    bool DebugMode() const { return FBoDebugMode; }
    void SetDebugMode(bool pBoValue) { FBoDebugMode = pBoValue; }
    bool SLogSQL() const { return FBoSLogSQL; }
    void SetSLogSQL(bool pBoValue) { FBoSLogSQL = pBoValue; }

private:
    int16_t FSmCompany = 0;
    bool FBoDebugMode = false;
    bool FBoSLogSQL = false;
};

} // namespace zafiro::suite
