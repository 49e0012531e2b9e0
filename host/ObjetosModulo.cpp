#include "host/ObjetosModulo.h"

#include "library/UGnLibre.h"
#include "lookup/DLLUFORM.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "process/DNmCtpli.h"
#include "monitor/UEstProc.h"
#include "process/UNmCtpli.h"
#include "process/UNmCtpli_Liquidar.h"

#include <QWidget>

TDtmGnLibre* DtmGnLibre = nullptr;

namespace {

TObjetosModulo gObjetos;

// Each module-wide reference follows its object, also when someone else frees it.
void Referencias()
{
    DtmNmCtpli = qobject_cast<TDtmNmCtpli*>(gObjetos.DtmNmCtpli.data());
    DtmGnLibre = qobject_cast<TDtmGnLibre*>(gObjetos.DtmGnLibre.data());
    FrmNmCtpli = qobject_cast<TFrmNmCtpli*>(gObjetos.FrmNmCtpli.data());
    FrmPrincipal = FrmNmCtpli;
}

void Crear(QPointer<QObject>& pReferencia, const std::function<std::unique_ptr<QObject>()>& pCreador)
{
    // An object that still exists is kept, so a second load, or one after a partial failure,
    // creates just what is missing.
    if (pReferencia || !pCreador)
        return;
    std::unique_ptr<QObject> objeto = pCreador();
    if (!objeto)
        return;
    pReferencia = zafiro::ui::Application().Own(std::move(objeto));
    // Qt clears QPointers before it emits destroyed, so Referencias already finds null for the
    // dying object.
    QObject::connect(pReferencia.data(), &QObject::destroyed, [] { Referencias(); });
    Referencias();
}

void Liberar(QPointer<QObject>& pReferencia, bool pBoCerrar = false)
{
    if (!pReferencia)
        return;
    QObject* objeto = pReferencia.data();
    if (pBoCerrar)
        if (auto* ventana = qobject_cast<QWidget*>(objeto))
            ventana->close();
    // Without an application object, or when Release returns false, the object is deleted here
    // instead.
    if (zafiro::ui::TApplication* app = zafiro::ui::TApplication::Instance(); !app || !app->Release(objeto))
        delete objeto;
    pReferencia.clear();
    Referencias();
}

} // namespace

TCreadoresModulo CreadoresReales()
{
    TCreadoresModulo c;
    c.DtmNmCtpli = [] { return std::unique_ptr<QObject>(new TDtmNmCtpli()); };
    c.DtmGnLibre = [] { return std::unique_ptr<QObject>(new TDtmGnLibre()); };
    c.FrmNmCtpli = []() -> std::unique_ptr<QObject> {
        // Its creation handler uses the data module's datasets.
        if (!DtmNmCtpli)
            throw zafiro::core::Exception(QStringLiteral("No se puede crear la forma principal sin el módulo de datos DtmNmCtpli."));
        return std::make_unique<TFrmNmCtpli>(*DtmNmCtpli, DtmGnLibre);
    };
    // Created for the suite's callers; this module does not show it.
    c.Captura = [] { return std::unique_ptr<QObject>(new TCaptura()); };
    return c;
}

TCreadoresModulo& CreadoresModulo()
{
    static TCreadoresModulo creadores = CreadoresReales();
    return creadores;
}

const TObjetosModulo& ObjetosModulo()
{
    return gObjetos;
}

void CrearObjetosModulo()
{
    const TCreadoresModulo& c = CreadoresModulo();
    Crear(gObjetos.DtmNmCtpli, c.DtmNmCtpli);
    Crear(gObjetos.DtmGnLibre, c.DtmGnLibre);
    Crear(gObjetos.FrmNmCtpli, c.FrmNmCtpli);
    Crear(gObjetos.Captura, c.Captura);
}

void LiberarObjetosModulo()
{
    // A run in progress stops first (its threads abandoned, their connections aborted),
    // and the tracker goes with its timer, before anything it polls or shows is freed.
    DetenerCorridaEnCurso();
    LiberarEstadoProceso();
    Liberar(gObjetos.Captura);
    Liberar(gObjetos.DtmGnLibre);
    Liberar(gObjetos.FrmNmCtpli, true);
    Liberar(gObjetos.DtmNmCtpli);
}
