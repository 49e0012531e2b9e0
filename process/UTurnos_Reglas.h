#pragma once
// TReglasTurnos: what the buttons of the shift dialog do, on its two code lists (the
// shifts available, ZLCOrigen, and the shifts to settle, ZLCLiqu). Entries move with
// their codes; they always go to the end of the other list, unsorted, duplicates kept.
// The lists are not owned and must outlive the rules.
#include "contracts/ListaCodigos.h"

class TReglasTurnos {
public:
    TReglasTurnos(zafiro::suite::IListaCodigos& pOrigen, zafiro::suite::IListaCodigos& pLiqu)
        : FOrigen(pOrigen), FLiqu(pLiqu)
    {
    }

    // Empties the shifts to settle, then the shifts available.
    void FormCreate();
    // ">" and a double click on the left list: the selected shifts go right.
    void SBLiquClick() { MoverSeleccionados(FOrigen, FLiqu); }
    // "<" and a double click on the right list: the selected shifts go back.
    void SBDevolverClick() { MoverSeleccionados(FLiqu, FOrigen); }
    // ">>" and "<<": all shifts.
    void SBLiquTodosClick() { MoverTodos(FOrigen, FLiqu); }
    void SBDevolverTodosClick() { MoverTodos(FLiqu, FOrigen); }

    // The selected entries of pOrigen, in order, appended to pDestino and removed from
    // pOrigen; nothing happens when none is selected.
    static void MoverSeleccionados(zafiro::suite::IListaCodigos& pOrigen, zafiro::suite::IListaCodigos& pDestino);
    // Every entry of pOrigen, in order, appended to pDestino; pOrigen ends empty.
    static void MoverTodos(zafiro::suite::IListaCodigos& pOrigen, zafiro::suite::IListaCodigos& pDestino);

private:
    zafiro::suite::IListaCodigos& FOrigen;
    zafiro::suite::IListaCodigos& FLiqu;
};
