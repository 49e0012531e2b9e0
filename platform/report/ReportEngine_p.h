#pragma once
// The preparation of a TReport into pages: bands laid out with their stretching and
// shifting elements, rows cut between lines of text at page breaks.
#include "platform/report/Report.h"
#include "platform/report/TextLayout_p.h"

#include <QImage>
#include <memory>

namespace zafiro::report {

class TReportEngine {
public:
    TReportEngine(const TReport& pReport, core::TDateTime pDtImpresion);
    std::shared_ptr<TPreparedReport> Run();

private:
    struct TElementoMedido {
        const TReportElement* Def = nullptr;
        QRectF Rect;          // band coordinates after growing and shifting
        double DyTexto = 0;   // from Rect's top to the first line (padding and alignment)
        detail::TTextoMedido Texto;
        QString Resuelto;     // the element's resolved text, markup included
        QImage Imagen;
        QColor Relleno;
    };
    struct TBandaMedida {
        std::vector<TElementoMedido> Elementos;
        double Alto = 0;
    };

    QString Resolver(const QString& pStPlantilla, int pInLinea) const;
    QString Expresion(const QString& pStExpresion, int pInLinea) const;
    QImage Imagen(const QString& pStCampo) const;
    TBandaMedida Medir(const TReportBand& pBanda, int pInLinea) const;
    // Puts the part of the band between band heights pDoDesde and pDoHasta on the
    // current page, its top at page height pDoY.
    void Colocar(const TBandaMedida& pMedida, const TReportBand& pBanda, int pInLinea, double pDoDesde,
                 double pDoHasta, double pDoY);
    // The lowest band height at or below pDoLimite that cuts no line of text.
    static double Corte(const TBandaMedida& pMedida, double pDoDesde, double pDoLimite);
    // True iff a line of text or a picture begins between the two band heights.
    static bool HayContenido(const TBandaMedida& pMedida, double pDoDesde, double pDoHasta);
    static std::vector<TReportFact> Hechos(const TBandaMedida& pMedida);
    void NuevaPagina();
    // The page count in the texts that asked for it, once it is known.
    void PonerTotalPaginas();
    static std::vector<const TReportElement*> ColumnasDeHoja(const TReportBand& pBanda);
    // The band's sheet columns for the current record.
    std::vector<QVariant> ValoresDeHoja(const TReportBand& pBanda, int pInLinea) const;
    void ImprimirFila(const TReportBand& pBanda, int pInLinea);

    const TReport& R;
    core::TDateTime FDtImpresion;
    std::shared_ptr<TPreparedReport> P;
    int FInPagina = 0;
    double FDoY = 0;
    double FDoArribaDatos = 0;
    double FDoAbajoDatos = 0;
    const TReportBand* FCabeceraRepetida = nullptr; // while its band prints
};

} // namespace zafiro::report
