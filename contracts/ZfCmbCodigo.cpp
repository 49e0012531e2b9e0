#include "ZfCmbCodigo.h"

namespace zafiro::suite {

TZfCmbCodigo::TZfCmbCodigo(QWidget* pParent) : QComboBox(pParent)
{
    // Only the listed entries can be chosen, as with a drop-down list.
    setEditable(false);
}

TZfCmbCodigo::~TZfCmbCodigo() = default;

QString TZfCmbCodigo::Texto(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return itemText(pInIndice);
}

QString TZfCmbCodigo::Codigo(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return itemData(pInIndice).toString();
}

bool TZfCmbCodigo::Seleccionado(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return pInIndice == currentIndex();
}

void TZfCmbCodigo::SetSeleccionado(int pInIndice, bool pBoSeleccionado)
{
    ValidarIndice(pInIndice);
    if (pBoSeleccionado)
        setCurrentIndex(pInIndice);
    else if (pInIndice == currentIndex())
        setCurrentIndex(-1);
}

void TZfCmbCodigo::Agregar(const QString& pStTexto, const QString& pStCodigo)
{
    // A combo selects its first entry by itself; the suite's leaves that to its owner.
    const int anterior = currentIndex();
    addItem(pStTexto, pStCodigo);
    if (anterior == -1)
        setCurrentIndex(-1);
}

void TZfCmbCodigo::Borrar(int pInIndice)
{
    ValidarIndice(pInIndice);
    removeItem(pInIndice);
}

void TZfCmbCodigo::SetItemIndex(int pInIndice)
{
    if (pInIndice != -1)
        ValidarIndice(pInIndice);
    setCurrentIndex(pInIndice);
}

QString TZfCmbCodigo::CodigoActual() const
{
    return currentIndex() < 0 ? QString() : itemData(currentIndex()).toString();
}

} // namespace zafiro::suite
