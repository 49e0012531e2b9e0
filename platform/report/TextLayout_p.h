#pragma once
// Text measurement of the report engine. Layout runs in hundredths of a millimetre with
// fonts sized in those units, so that pages measure the same on every device; the
// results are in millimetres.
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportMarkup.h"
#include "platform/report/ReportTypes.h"

#include <QFont>
#include <vector>

namespace zafiro::report::detail {

inline constexpr double kUnidadesPorMm = 100;
inline constexpr double kMargenH = 0.5; // mm between an element's frame and its text
inline constexpr double kMargenV = 0.3;

// The font of pFuente in layout units, with the style of a run.
QFont FuenteDe(const TReportFont& pFuente, bool pBoNegrita, bool pBoCursiva, bool pBoSubrayado);

struct TLineaTexto {
    double Top = 0;    // mm from the top of the text
    double Height = 0;
    std::vector<TPreparedFragment> Fragments; // positions in mm from the text's top-left
};

struct TTextoMedido {
    std::vector<TLineaTexto> Lineas;
    double Alto() const { return Lineas.empty() ? 0 : Lineas.back().Top + Lineas.back().Height; }
};

// Breaks the runs into lines of at most pDoAncho mm (no breaking when !pBoAjustar).
// CR LF, CR and LF end a line; tabs print as a blank.
TTextoMedido MedirTexto(const std::vector<TTextRun>& pRuns, const TReportFont& pFuente, double pDoAncho,
                        THAlign pAlineacion, bool pBoAjustar);

} // namespace zafiro::report::detail
