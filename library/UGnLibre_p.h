#pragma once
// Helpers shared by the general library's topic files.
#include <QString>

namespace zafiro::library {

// <settings folder>/Version/Textos.ini, the suite's settings file of server facts.
QString ArchivoTextos();

} // namespace zafiro::library
