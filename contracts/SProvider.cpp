/*
 * Passes the owner to QObject, whose parent deletes its children.
 */
#include "contracts/SProvider.h"

namespace zafiro::suite {

SProvider::SProvider(QObject* pOwner) : QObject(pOwner) {}

} // namespace zafiro::suite
