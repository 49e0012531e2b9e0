#pragma once
// Whether RevisarSelectCliente applies its lexical checks. Always true in the shipped
// server; only the test build of the server turns it off, to show that the database's own
// privileges refuse what the lexical filter would have caught first.
#include <atomic>

namespace zafiro::server {

extern std::atomic<bool> gBoFiltroLexico;

} // namespace zafiro::server
