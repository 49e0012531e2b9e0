#pragma once
// Whether another process holds a file open for writing.
#include <QString>

namespace zafiro::core {

// True iff the file exists and some other process has it open for writing (write-only or
// read-write). Our own process's descriptors do not count. Processes whose descriptors
// cannot be inspected (another user's, without privileges) are checked with a write lease,
// which cannot be taken while anyone else has the file open at all.
bool FileOpenForWritingByOther(const QString& pStFileName);

} // namespace zafiro::core
