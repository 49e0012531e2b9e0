/*
 * Keeps a list box whose rows pair a visible text with a code, both held in one QListWidgetItem.
 * Methods that take an index call ValidarIndice before they use the item, because item() gives
 * null outside the range. The list owns its items until Borrar takes one out.
 */
#include "ZfListCodigo.h"

namespace zafiro::suite {

namespace {
// The code sits in the item beside its text.
constexpr int kRolCodigo = Qt::UserRole;
} // namespace

TZfListCodigo::TZfListCodigo(QWidget* pParent) : QListWidget(pParent)
{
    SetMultiSelect(true);
}

TZfListCodigo::~TZfListCodigo() = default;

QString TZfListCodigo::Texto(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return item(pInIndice)->text();
}

QString TZfListCodigo::Codigo(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return item(pInIndice)->data(kRolCodigo).toString();
}

bool TZfListCodigo::Seleccionado(int pInIndice) const
{
    ValidarIndice(pInIndice);
    return item(pInIndice)->isSelected();
}

void TZfListCodigo::SetSeleccionado(int pInIndice, bool pBoSeleccionado)
{
    ValidarIndice(pInIndice);
    item(pInIndice)->setSelected(pBoSeleccionado);
}

void TZfListCodigo::Agregar(const QString& pStTexto, const QString& pStCodigo)
{
    auto* entrada = new QListWidgetItem(pStTexto, this); // owned by the list
    // The row already exists here, so a slot on row insertion sees it without its code.
    entrada->setData(kRolCodigo, pStCodigo);
}

void TZfListCodigo::Borrar(int pInIndice)
{
    ValidarIndice(pInIndice);
    // takeItem hands ownership back, so the delete is needed.
    delete takeItem(pInIndice);
}

bool TZfListCodigo::MultiSelect() const
{
    // NoSelection would count as multiple here too.
    return selectionMode() != QAbstractItemView::SingleSelection;
}

void TZfListCodigo::SetMultiSelect(bool pBoValue)
{
    setSelectionMode(pBoValue ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

} // namespace zafiro::suite
