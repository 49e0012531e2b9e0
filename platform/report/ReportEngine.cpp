#include "platform/report/ReportEngine_p.h"

#include "platform/core/Formatting.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/report/ReportMarkup.h"

#include <algorithm>

namespace zafiro::report {

namespace {

constexpr double kEps = 1e-6;
// Stands for the page count until every page is laid out.
const QString kTotalPaginas = QStringLiteral("\uE000");

// Pictures and bars print whole on the part of a row where they begin.
bool EsBloque(TElementKind pTipo)
{
    return pTipo != TElementKind::Text;
}

bool EsNumero(data::TFieldType pTipo)
{
    using data::TFieldType;
    switch (pTipo) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftFloat:
    case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftDate: case TFieldType::ftTime:
    case TFieldType::ftDateTime: case TFieldType::ftAutoInc: case TFieldType::ftLargeint: case TFieldType::ftTimeStamp:
    case TFieldType::ftFMTBcd: case TFieldType::ftLongWord: case TFieldType::ftShortint: case TFieldType::ftByte:
    case TFieldType::ftExtended: case TFieldType::ftSingle:
        return true;
    default:
        return false;
    }
}

// Selects the field types that Expresion prints with AsString; the others go through DisplayText.
bool EsTexto(data::TFieldType pTipo)
{
    using data::TFieldType;
    return pTipo == TFieldType::ftMemo || pTipo == TFieldType::ftWideMemo || pTipo == TFieldType::ftFmtMemo
           || pTipo == TFieldType::ftString || pTipo == TFieldType::ftWideString || pTipo == TFieldType::ftFixedChar;
}

} // namespace

TReportEngine::TReportEngine(const TReport& pReport, core::TDateTime pDtImpresion)
    : R(pReport), FDtImpresion(pDtImpresion)
{
}

QString TReportEngine::Expresion(const QString& pStExpresion, int pInLinea) const
{
    const QString e = pStExpresion.trimmed();
    if (e == u"Page#")
        return QString::number(FInPagina);
    if (e == u"Line#")
        return QString::number(pInLinea);
    if (e == u"TotalPages#")
        return kTotalPaginas;
    if (e == u"Date")
        return core::FormatDateTime(QStringLiteral("dd/mm/yyyy"), FDtImpresion);
    if (e == u"Time")
        return core::FormatDateTime(QStringLiteral("hh:nn:ss"), FDtImpresion);
    const int punto = e.indexOf(u'.');
    if (punto > 0) {
        QString campo = e.mid(punto + 1).trimmed();
        if (campo.size() >= 2 && campo.startsWith(u'"') && campo.endsWith(u'"'))
            campo = campo.mid(1, campo.size() - 2);
        const data::TDataSet* ds = R.DataSet(e.left(punto).trimmed());
        if (!ds || !ds->Active() || ds->IsEmpty())
            return QString();
        const data::TField& f = ds->FieldByName(campo);
        return EsTexto(f.DataType()) ? f.AsString() : f.DisplayText();
    }
    return core::VarToStr(R.VariableValue(e));
}

QString TReportEngine::Resolver(const QString& pStPlantilla, int pInLinea) const
{
    QString salida;
    int i = 0;
    while (i < pStPlantilla.size()) {
        const int abre = pStPlantilla.indexOf(u'[', i);
        const int cierra = abre < 0 ? -1 : pStPlantilla.indexOf(u']', abre + 1);
        if (cierra < 0) {
            salida += pStPlantilla.mid(i);
            break;
        }
        salida += pStPlantilla.mid(i, abre - i);
        salida += Expresion(pStPlantilla.mid(abre + 1, cierra - abre - 1), pInLinea);
        i = cierra + 1;
    }
    return salida;
}

// Gives a null image for an unbound, inactive or empty dataset, for a null field, and for bytes
// that QImage cannot decode.
QImage TReportEngine::Imagen(const QString& pStCampo) const
{
    const int punto = pStCampo.indexOf(u'.');
    const data::TDataSet* ds = punto > 0 ? R.DataSet(pStCampo.left(punto)) : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const data::TField& f = ds->FieldByName(pStCampo.mid(punto + 1));
    if (f.IsNull())
        return {};
    return QImage::fromData(f.AsBytes());
}

TReportEngine::TBandaMedida TReportEngine::Medir(const TReportBand& pBanda, int pInLinea) const
{
    TBandaMedida medida;
    medida.Elementos.reserve(pBanda.Elements.size());
    for (const TReportElement& def : pBanda.Elements) {
        TElementoMedido e;
        e.Def = &def;
        e.Rect = def.Rect;
        e.Relleno = def.Highlight.Condition && def.Highlight.Condition(pInLinea) ? def.Highlight.Color : def.Fill;
        if (def.Kind == TElementKind::Picture) {
            e.Imagen = Imagen(def.PictureField);
        } else if (def.Kind == TElementKind::Bar) {
            bool ok = false;
            const double parte = Resolver(def.BarValue, pInLinea).toDouble(&ok);
            e.Rect.setWidth(ok ? std::clamp(parte, 0.0, 1.0) * def.Rect.width() : 0);
        } else {
            e.Resuelto = Resolver(def.Text, pInLinea);
            const std::vector<TTextRun> runs = def.Markup ? ParseMarkup(e.Resuelto) : std::vector<TTextRun>{{e.Resuelto}};
            e.Texto = detail::MedirTexto(runs, def.Font, def.Rect.width() - 2 * detail::kMargenH, def.HAlign, def.WordWrap);
            const double interior = def.Rect.height() - 2 * detail::kMargenV;
            if (def.Stretch) {
                e.Rect.setHeight(std::max(def.Rect.height(), e.Texto.Alto() + 2 * detail::kMargenV));
            } else {
                // What does not fit a fixed frame is cut at a line, the first line always kept.
                auto& lineas = e.Texto.Lineas;
                while (lineas.size() > 1 && lineas.back().Top + lineas.back().Height > interior + kEps)
                    lineas.pop_back();
            }
            const double libre = std::max(0.0, e.Rect.height() - 2 * detail::kMargenV - e.Texto.Alto());
            e.DyTexto = detail::kMargenV
                        + (def.VAlign == TVAlign::Center ? libre / 2 : def.VAlign == TVAlign::Bottom ? libre : 0);
        }
        medida.Elementos.push_back(std::move(e));
    }

    // Shifting, top to bottom: an element moves down by as much as an element above it
    // (overlapping it across) has grown into it, so that the gaps between them stay.
    std::vector<size_t> orden(medida.Elementos.size());
    for (size_t i = 0; i < orden.size(); ++i)
        orden[i] = i;
    std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t b) {
        return medida.Elementos[a].Def->Rect.top() < medida.Elementos[b].Def->Rect.top();
    });
    for (size_t k = 0; k < orden.size(); ++k) {
        TElementoMedido& e = medida.Elementos[orden[k]];
        if (!e.Def->ShiftWhenOverlapped)
            continue;
        const QRectF& o = e.Def->Rect;
        double desplazamiento = 0;
        for (size_t j = 0; j < k; ++j) {
            const TElementoMedido& a = medida.Elementos[orden[j]];
            const QRectF& oa = a.Def->Rect;
            const bool cruza = oa.left() < o.right() - kEps && o.left() < oa.right() - kEps;
            if (!cruza || oa.top() >= o.top() - kEps || a.Rect.bottom() <= o.top() + kEps)
                continue;
            desplazamiento = std::max(desplazamiento, a.Rect.bottom() - std::max(oa.bottom(), o.top()));
        }
        e.Rect.translate(0, desplazamiento);
    }

    medida.Alto = pBanda.Height;
    for (const TElementoMedido& e : medida.Elementos)
        medida.Alto = std::max(medida.Alto, e.Rect.bottom());
    return medida;
}

void TReportEngine::Colocar(const TBandaMedida& pMedida, const TReportBand& pBanda, int pInLinea, double pDoDesde,
                            double pDoHasta, double pDoY)
{
    TPreparedPage& pagina = P->Pages.back();
    const double izquierda = R.FPage.MarginLeft;
    const double dy = pDoY - pDoDesde;
    for (const TElementoMedido& e : pMedida.Elementos) {
        const bool primeraParte = e.Rect.top() >= pDoDesde - kEps;
        if (EsBloque(e.Def->Kind)) {
            // Pictures and bars are not cut: they print whole on the part where they begin.
            if (!(primeraParte && e.Rect.top() < pDoHasta - kEps) || e.Rect.width() <= kEps)
                continue;
        } else if (e.Rect.bottom() <= pDoDesde + kEps || e.Rect.top() >= pDoHasta - kEps) {
            continue;
        }
        TPreparedItem item;
        item.Name = e.Def->Name;
        item.BandName = pBanda.Name;
        item.BandKind = pBanda.Kind;
        item.Line = pInLinea;
        item.Kind = e.Def->Kind;
        item.Fill = e.Relleno;
        item.Font = e.Def->Font;
        item.Continued = !primeraParte;
        const double arriba = std::max(e.Rect.top(), pDoDesde);
        const double abajo = EsBloque(e.Def->Kind) ? e.Rect.bottom() : std::min(e.Rect.bottom(), pDoHasta);
        item.Rect = QRectF(izquierda + e.Rect.left(), arriba + dy, e.Rect.width(), abajo - arriba);
        item.Picture = e.Imagen;
        for (const detail::TLineaTexto& linea : e.Texto.Lineas) {
            // A line belongs to the part that holds its top.
            const double top = e.Rect.top() + e.DyTexto + linea.Top;
            if (top < pDoDesde - kEps || top >= pDoHasta - kEps)
                continue;
            for (const TPreparedFragment& f : linea.Fragments) {
                TPreparedFragment colocado = f;
                colocado.Position = QPointF(izquierda + e.Rect.left() + detail::kMargenH + f.Position.x(),
                                            e.Rect.top() + e.DyTexto + f.Position.y() + dy);
                item.Fragments.push_back(std::move(colocado));
            }
        }
        pagina.Items.push_back(std::move(item));
    }
}

double TReportEngine::Corte(const TBandaMedida& pMedida, double pDoDesde, double pDoLimite)
{
    double corte = pDoLimite;
    for (bool cambio = true; cambio;) {
        cambio = false;
        for (const TElementoMedido& e : pMedida.Elementos) {
            if (EsBloque(e.Def->Kind)) {
                if (e.Rect.top() > pDoDesde + kEps && e.Rect.top() < corte - kEps && e.Rect.bottom() > corte + kEps) {
                    corte = e.Rect.top();
                    cambio = true;
                }
                continue;
            }
            for (const detail::TLineaTexto& linea : e.Texto.Lineas) {
                const double top = e.Rect.top() + e.DyTexto + linea.Top;
                if (top < corte - kEps && top + linea.Height > corte + kEps) {
                    corte = top;
                    cambio = true;
                }
            }
        }
    }
    return corte;
}

bool TReportEngine::HayContenido(const TBandaMedida& pMedida, double pDoDesde, double pDoHasta)
{
    const auto dentro = [&](double pDoTop) { return pDoTop >= pDoDesde - kEps && pDoTop < pDoHasta - kEps; };
    for (const TElementoMedido& e : pMedida.Elementos) {
        if (EsBloque(e.Def->Kind)) {
            if (e.Rect.width() > kEps && dentro(e.Rect.top()))
                return true;
            continue;
        }
        for (const detail::TLineaTexto& linea : e.Texto.Lineas)
            if (!linea.Fragments.empty() && dentro(e.Rect.top() + e.DyTexto + linea.Top))
                return true;
    }
    return false;
}

// Gathers the non-empty texts of a header or footer band in reading order, top to bottom and then
// left to right. Tops within kEps of each other count as the same row.
std::vector<TReportFact> TReportEngine::Hechos(const TBandaMedida& pMedida)
{
    std::vector<const TElementoMedido*> textos;
    for (const TElementoMedido& e : pMedida.Elementos)
        // A page number means nothing in a file without pages.
        if (e.Def->Kind == TElementKind::Text && !e.Def->Text.contains(QLatin1String("[Page#]"))
            && !StripMarkup(e.Resuelto).trimmed().isEmpty())
            textos.push_back(&e);
    std::stable_sort(textos.begin(), textos.end(), [](const TElementoMedido* a, const TElementoMedido* b) {
        if (std::abs(a->Rect.top() - b->Rect.top()) > kEps)
            return a->Rect.top() < b->Rect.top();
        return a->Rect.left() < b->Rect.left();
    });
    std::vector<TReportFact> hechos;
    for (const TElementoMedido* e : textos)
        hechos.push_back({e->Def->Name, e->Resuelto, e->Def->Font, e->Def->Markup});
    return hechos;
}

void TReportEngine::NuevaPagina()
{
    P->Pages.emplace_back();
    ++FInPagina;
    const TPageSetup& pag = R.FPage;
    const TBandaMedida cabecera = Medir(R.FPageHeader, 0);
    Colocar(cabecera, R.FPageHeader, 0, 0, cabecera.Alto, pag.MarginTop);
    if (FInPagina == 1) {
        P->HeaderFacts = Hechos(cabecera);
        for (const TElementoMedido& e : cabecera.Elementos)
            if (!e.Imagen.isNull())
                P->HeaderPictures.push_back(e.Imagen);
    }
    const TBandaMedida pie = Medir(R.FPageFooter, 0);
    const double arribaPie = pag.Height - pag.MarginBottom - pie.Alto;
    Colocar(pie, R.FPageFooter, 0, 0, pie.Alto, arribaPie);
    P->FooterFacts = Hechos(pie);
    FDoArribaDatos = pag.MarginTop + cabecera.Alto;
    FDoAbajoDatos = arribaPie;
    FDoY = FDoArribaDatos;
    // A band's heading that repeats: on top of every page its rows continue on. It is
    // part of the page, not a row: the exports without pages have it once.
    if (FCabeceraRepetida) {
        const TBandaMedida repetida = Medir(*FCabeceraRepetida, 0);
        Colocar(repetida, *FCabeceraRepetida, 0, 0, repetida.Alto, FDoY);
        FDoArribaDatos = FDoY += repetida.Alto;
    }
}

// Records the row once in Rows, however many pages it spans, and then loops: each round finishes
// the row, opens a page or places one slice.
void TReportEngine::ImprimirFila(const TReportBand& pBanda, int pInLinea)
{
    const TBandaMedida medida = Medir(pBanda, pInLinea);

    TReportRow fila;
    fila.BandName = pBanda.Name;
    fila.Line = pInLinea;
    std::vector<const TElementoMedido*> textos;
    for (const TElementoMedido& e : medida.Elementos)
        if (e.Def->Kind == TElementKind::Text)
            textos.push_back(&e);
    // The cells are joined by horizontal position, and the leftmost one supplies the font, markup
    // flag and fill for the whole row.
    std::stable_sort(textos.begin(), textos.end(),
                     [](const TElementoMedido* a, const TElementoMedido* b) { return a->Rect.left() < b->Rect.left(); });
    QStringList partes;
    for (const TElementoMedido* e : textos)
        partes << e->Resuelto;
    fila.Text = partes.join(u' ');
    if (!textos.empty()) {
        fila.Font = textos.front()->Def->Font;
        fila.Markup = textos.front()->Def->Markup;
        fila.Fill = textos.front()->Relleno;
    }
    P->Rows.push_back(std::move(fila));

    // Band height up to which the row has already been placed.
    double desde = 0;
    for (;;) {
        const double libre = FDoAbajoDatos - FDoY;
        // A page without rows offers all the room there is, so a row that does not fit there is
        // cut even when AllowSplit is false.
        const bool paginaVacia = FDoY <= FDoArribaDatos + kEps;
        if (medida.Alto - desde <= libre + kEps) {
            Colocar(medida, pBanda, pInLinea, desde, medida.Alto, FDoY);
            FDoY += medida.Alto - desde;
            return;
        }
        if (!pBanda.AllowSplit && !paginaVacia) {
            NuevaPagina();
            continue;
        }
        double corte = Corte(medida, desde, desde + libre);
        // A part without a line of its own (only padding) is no progress.
        if (corte <= desde + kEps || !HayContenido(medida, desde, corte)) {
            if (!paginaVacia) {
                NuevaPagina();
                continue;
            }
            corte = desde + libre; // one line taller than a whole page
        }
        if (!HayContenido(medida, corte, medida.Alto)) {
            // Only the bottom padding is left over: it does not deserve a page of its own.
            Colocar(medida, pBanda, pInLinea, desde, medida.Alto, FDoY);
            // Marks the page as full, so the next row that has any height opens a new one.
            FDoY = FDoAbajoDatos;
            return;
        }
        // Example: with 60 free, a row 100 high and a line from 58 to 63, the cut moves up to 58
        // and the remaining 42 continue on the next page.
        Colocar(medida, pBanda, pInLinea, desde, corte, FDoY);
        desde = corte;
        NuevaPagina();
    }
}

std::vector<QVariant> TReportEngine::ValoresDeHoja(const TReportBand& pBanda, int pInLinea) const
{
    std::vector<QVariant> valores;
    for (const TReportElement* e : ColumnasDeHoja(pBanda)) {
        // One field alone keeps its value; anything else is the text as printed.
        const QString& fuente = e->SheetText.isEmpty() ? e->Text : e->SheetText;
        const QString t = fuente.trimmed();
        const int punto = t.indexOf(u'.');
        if (t.startsWith(u'[') && t.endsWith(u']') && t.count(u'[') == 1 && punto > 1) {
            QString campo = t.mid(punto + 1, t.size() - punto - 2).trimmed();
            if (campo.size() >= 2 && campo.startsWith(u'"') && campo.endsWith(u'"'))
                campo = campo.mid(1, campo.size() - 2);
            const data::TDataSet* ds = R.DataSet(t.mid(1, punto - 1).trimmed());
            if (ds && ds->Active() && !ds->IsEmpty()) {
                const data::TField& f = ds->FieldByName(campo);
                if (f.IsNull())
                    valores.emplace_back();
                else if (EsNumero(f.DataType()))
                    valores.emplace_back(f.AsFloat());
                else
                    valores.emplace_back(f.AsString().trimmed());
                continue;
            }
        }
        valores.emplace_back(StripMarkup(Resolver(fuente, pInLinea)));
    }
    return valores;
}

std::vector<const TReportElement*> TReportEngine::ColumnasDeHoja(const TReportBand& pBanda)
{
    std::vector<const TReportElement*> columnas;
    for (const TReportElement& e : pBanda.Elements)
        if (e.Kind == TElementKind::Text && !e.SheetCaption.isEmpty())
            columnas.push_back(&e);
    std::stable_sort(columnas.begin(), columnas.end(),
                     [](const TReportElement* a, const TReportElement* b) { return a->Rect.left() < b->Rect.left(); });
    return columnas;
}

void TReportEngine::PonerTotalPaginas()
{
    const QString total = QString::number(P->PageCount());
    for (TPreparedPage& pagina : P->Pages)
        for (TPreparedItem& item : pagina.Items)
            for (TPreparedFragment& f : item.Fragments)
                f.Text.replace(kTotalPaginas, total);
    for (auto* hechos : {&P->HeaderFacts, &P->FooterFacts})
        for (TReportFact& h : *hechos)
            h.Text.replace(kTotalPaginas, total);
    for (TReportRow& fila : P->Rows)
        fila.Text.replace(kTotalPaginas, total);
}

std::shared_ptr<TPreparedReport> TReportEngine::Run()
{
    P = std::make_shared<TPreparedReport>();
    P->PageSize = QSizeF(R.FPage.Width, R.FPage.Height);
    NuevaPagina();
    for (const TReportBand& banda : R.FDataBands) {
        data::TDataSet* ds = R.DataSet(banda.DataSetName);
        if (!ds || !ds->Active())
            continue;
        TReportSheet* hoja = nullptr;
        if (!banda.SheetName.isEmpty()) {
            hoja = &P->Sheets.emplace_back();
            hoja->Name = banda.SheetName;
            for (const TReportElement* e : ColumnasDeHoja(banda)) {
                hoja->Captions << e->SheetCaption;
                hoja->Formats << e->SheetFormat;
            }
        }
        if (banda.HeaderHeight > 0 && !ds->IsEmpty()) {
            TReportBand cabecera;
            cabecera.Name = banda.Name + QStringLiteral("Cabecera");
            cabecera.Height = banda.HeaderHeight;
            cabecera.AllowSplit = false;
            cabecera.Elements = banda.HeaderElements;
            // A heading keeps its first row with it on the page.
            if (FDoY > FDoArribaDatos + kEps && FDoAbajoDatos - FDoY < banda.HeaderHeight + banda.Height - kEps)
                NuevaPagina();
            ImprimirFila(cabecera, 0);
            // The heading is the header's first text; it is where the header began.
            for (const TPreparedItem& item : P->Pages.back().Items)
                if (item.BandName == cabecera.Name && !item.Fragments.empty()) {
                    P->Outline.push_back({P->PageCount() - 1, StripMarkup(item.PlainText()).simplified(), item.Rect.top()});
                    break;
                }
        }
        TReportBand repetida;
        if (banda.RepeatHeader && banda.HeaderHeight > 0) {
            repetida.Name = banda.Name + QStringLiteral("Cabecera");
            repetida.Height = banda.HeaderHeight;
            repetida.Elements = banda.HeaderElements;
            FCabeceraRepetida = &repetida;
        }
        int linea = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ImprimirFila(banda, ++linea);
            if (hoja)
                hoja->Rows.push_back(ValoresDeHoja(banda, linea));
        }
        FCabeceraRepetida = nullptr;
    }
    PonerTotalPaginas();
    return P;
}

} // namespace zafiro::report
