#pragma once
// Shared by the two halves of TDacQuery (DacQuery.cpp, DacQueryUpdates.cpp).
#include <QString>

namespace zafiro::dac {

// Names that generated statements write into their text: plain identifiers only (an
// optional schema prefix), so that nothing but a table or column name can end up there.
// core::EDatabaseError otherwise.
void CheckIdentifier(const QString& pStName);

} // namespace zafiro::dac
