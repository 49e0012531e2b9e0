#include "process/UNmCtpli_Recorrido.h"

#include "platform/core/Exceptions.h"

TRecorrido::TRecorrido(TPlanLotes pPlan) : FPlan(pPlan)
{
    FAbierto.SmLote = 1;
}

std::optional<TLoteCorrida> TRecorrido::Agregar(const TFilaCorrida& pFila)
{
    FBoNuevo = EsNuevo(pFila);
    if (!FBoNuevo) {
        if (!FContratos.contains(pFila.StNroCont))
            FContratos << pFila.StNroCont;
        return std::nullopt;
    }
    std::optional<TLoteCorrida> completo;
    if (FPrevio) {
        AgregarACondicion(FAbierto.StCondicion, *FPrevio, FContratos);
        if (FAbierto.Cantidad() >= FPlan.InTamano)
            completo = Cerrar();
    }
    if (FAbierto.SmLote > FPlan.SmLotes || FAbierto.SmLote > kMaxLotes)
        throw zafiro::core::Exception(
            QStringLiteral("Error en el Proceso: el empleado %1 abriría el lote %2, más allá de los %3 lotes de la corrida.")
                .arg(TextoCodigoEmpleado(pFila.DoCodEmpl))
                .arg(FAbierto.SmLote)
                .arg(std::min<int>(FPlan.SmLotes, kMaxLotes)));
    FAbierto.Empleados.push_back(pFila.DoCodEmpl);
    FContratos = QStringList{pFila.StNroCont};
    FPrevio = pFila.DoCodEmpl;
    ++FInEmpleados;
    return completo;
}

std::optional<TLoteCorrida> TRecorrido::Terminar()
{
    if (!FPrevio)
        return std::nullopt;
    AgregarACondicion(FAbierto.StCondicion, *FPrevio, FContratos);
    FPrevio.reset();
    FContratos.clear();
    if (FAbierto.Empleados.empty())
        return std::nullopt;
    return Cerrar();
}

TLoteCorrida TRecorrido::Cerrar()
{
    CerrarCondicion(FAbierto.StCondicion);
    TLoteCorrida lote = std::move(FAbierto);
    FAbierto = TLoteCorrida{};
    FAbierto.SmLote = int16_t(lote.SmLote + 1);
    return lote;
}

std::vector<TLoteCorrida> Recorrer(const std::vector<TFilaCorrida>& pFilas, TPlanLotes pPlan)
{
    std::vector<TLoteCorrida> lotes;
    TRecorrido recorrido(pPlan);
    for (const TFilaCorrida& f : pFilas)
        if (auto lote = recorrido.Agregar(f))
            lotes.push_back(std::move(*lote));
    if (auto lote = recorrido.Terminar())
        lotes.push_back(std::move(*lote));
    return lotes;
}
