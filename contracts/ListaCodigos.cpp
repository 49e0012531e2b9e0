#include "ListaCodigos.h"

#include "platform/core/Exceptions.h"

namespace zafiro::suite {

QStringList IListaCodigos::Items() const
{
    QStringList textos;
    for (int i = 0; i < Count(); ++i)
        textos.append(Texto(i));
    return textos;
}

QStringList IListaCodigos::Codigos() const
{
    QStringList codigos;
    for (int i = 0; i < Count(); ++i)
        codigos.append(Codigo(i));
    return codigos;
}

int IListaCodigos::SelCount() const
{
    int cuenta = 0;
    for (int i = 0; i < Count(); ++i)
        cuenta += Seleccionado(i) ? 1 : 0;
    return cuenta;
}

int IListaCodigos::PrimerSeleccionado() const
{
    for (int i = 0; i < Count(); ++i)
        if (Seleccionado(i))
            return i;
    return -1;
}

// The comparison is case-sensitive, so "a1" does not find "A1". When a code is repeated, the
// lowest position wins.
int IListaCodigos::IndiceDeCodigo(const QString& pStCodigo) const
{
    for (int i = 0; i < Count(); ++i)
        if (Codigo(i) == pStCodigo)
            return i;
    return -1;
}

void IListaCodigos::ValidarIndice(int pInIndice) const
{
    if (pInIndice < 0 || pInIndice >= Count())
        throw core::ListIndexError(pInIndice);
}

QString TListaCodigos::Texto(int pInIndice) const
{
    // The check must come before the cast to size_t, which would turn -1 into a huge index.
    ValidarIndice(pInIndice);
    return FEntradas[size_t(pInIndice)].StTexto;
}

QString TListaCodigos::Codigo(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return FEntradas[size_t(pInIndice)].StCodigo;
}

bool TListaCodigos::Seleccionado(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return FEntradas[size_t(pInIndice)].BoSeleccionado;
}

void TListaCodigos::SetSeleccionado(int pInIndice, bool pBoSeleccionado)
{
    ValidarIndice(pInIndice);
    FEntradas[size_t(pInIndice)].BoSeleccionado = pBoSeleccionado;
}

// Repeated codes are accepted; IndiceDeCodigo then finds the earliest one.
void TListaCodigos::Agregar(const QString& pStTexto, const QString& pStCodigo)
{
    FEntradas.push_back({pStTexto, pStCodigo, false});
}

// Later entries move down one place: after deleting position 1, the old position 2 is the new 1.
// Delete several from the highest position down.
void TListaCodigos::Borrar(int pInIndice)
{
    ValidarIndice(pInIndice);
    FEntradas.erase(FEntradas.begin() + pInIndice);
}

} // namespace zafiro::suite
