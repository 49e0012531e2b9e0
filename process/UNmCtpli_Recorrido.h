#pragma once
// The run's walk over its list, without widgets: rows in (ordered by employee), batches
// out. An employee opens its term of the batch condition at its first row; every
// (employee, contract) pair of its rows goes into that term, and the employee counts
// once towards the batch's size. A batch is handed out when it holds Q employees and the
// next employee arrives, or at the end (the last one may be smaller).
//
// Bounded by the plan's B batches and by the 20 slots: a row that would open a batch
// beyond them raises Exception "Error en el Proceso: …", never a write past a table.
#include "process/UNmCtpli_Lotes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// One row of the list, as the walk reads it.
struct TFilaCorrida {
    double DoCodEmpl = 0;
    QString StNroCont;
    QString StNombre; // first names, one blank, surnames (trimmed)
};

// A batch ready for its thread: number 1..B, closed condition, employees (in list order).
struct TLoteCorrida {
    int16_t SmLote = 0;
    QString StCondicion;
    std::vector<double> Empleados;
    int32_t Cantidad() const { return int32_t(Empleados.size()); }
};

class TRecorrido {
public:
    explicit TRecorrido(TPlanLotes pPlan);

    // Feeds the next row. Returns the batch this row completed, if any (it does not
    // contain the row's own employee). EmpleadoNuevo() then tells whether the row began
    // an employee ("no previous employee" is a state of its own: any code begins one).
    std::optional<TLoteCorrida> Agregar(const TFilaCorrida& pFila);
    // Whether pFila, fed next, would begin an employee.
    bool EsNuevo(const TFilaCorrida& pFila) const { return !FPrevio || *FPrevio != pFila.DoCodEmpl; }
    bool EmpleadoNuevo() const { return FBoNuevo; }
    // After the last row: the batch still open, if it has any employee.
    std::optional<TLoteCorrida> Terminar();

    // Employees seen so far (each once).
    int32_t Empleados() const { return FInEmpleados; }
    // Employees of the open batch, which no thread has yet.
    const std::vector<double>& SinEnviar() const { return FAbierto.Empleados; }

private:
    TLoteCorrida Cerrar();

    TPlanLotes FPlan;
    TLoteCorrida FAbierto;
    std::optional<double> FPrevio;
    QStringList FContratos; // of the employee in work
    int32_t FInEmpleados = 0;
    bool FBoNuevo = false;
};

// The whole walk at once: the batches of pFilas, in order.
std::vector<TLoteCorrida> Recorrer(const std::vector<TFilaCorrida>& pFilas, TPlanLotes pPlan);
