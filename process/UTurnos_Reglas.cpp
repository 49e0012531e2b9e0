/*
 * Moves entries between two code lists by appending them to one and then removing them from the
 * other.
 */
#include "UTurnos_Reglas.h"

using zafiro::suite::IListaCodigos;

void TReglasTurnos::FormCreate()
{
    FLiqu.Limpiar();
    FOrigen.Limpiar();
}

void TReglasTurnos::MoverSeleccionados(IListaCodigos& pOrigen, IListaCodigos& pDestino)
{
    if (pOrigen.SelCount() == 0)
        return;
    // Copy first, then delete, so both lists keep the entries' relative order.
    for (int i = 0; i < pOrigen.Count(); ++i)
        if (pOrigen.Seleccionado(i))
            pDestino.Agregar(pOrigen.Texto(i), pOrigen.Codigo(i));
    int i = 0;
    // Borrar closes the gap: with entries 0 and 1 selected, deleting 0 brings the second to 0, so
    // i must stay.
    while (i < pOrigen.Count()) {
        if (pOrigen.Seleccionado(i))
            pOrigen.Borrar(i);
        else
            ++i;
    }
}

void TReglasTurnos::MoverTodos(IListaCodigos& pOrigen, IListaCodigos& pDestino)
{
    // The two lists must differ: Count is read again on each pass, so a single list would grow
    // endlessly.
    for (int i = 0; i < pOrigen.Count(); ++i)
        pDestino.Agregar(pOrigen.Texto(i), pOrigen.Codigo(i));
    pOrigen.Limpiar();
}
