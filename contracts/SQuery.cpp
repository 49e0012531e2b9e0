/*
 * Passes the owner to the base query and adds nothing.
 */
#include "contracts/SQuery.h"

namespace zafiro::suite {

SQuery::SQuery(QObject* pOwner) : TDacQuery(pOwner) {}

} // namespace zafiro::suite
