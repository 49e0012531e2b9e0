#pragma once
// TZfCmbCodigo: the suite's code combo box. Each shown text carries a code; the selected
// entry (ItemIndex) is the only one that counts as selected.
// Thread: user-interface thread only.
#include "contracts/ListaCodigos.h"

#include <QComboBox>

namespace zafiro::suite {

class TZfCmbCodigo : public QComboBox, public IListaCodigos {
    Q_OBJECT
public:
    explicit TZfCmbCodigo(QWidget* pParent = nullptr);
    ~TZfCmbCodigo() override;

    int Count() const override { return count(); }
    QString Texto(int pInIndice) const override;
    QString Codigo(int pInIndice) const override;
    // True iff pInIndice is ItemIndex().
    bool Seleccionado(int pInIndice) const override;
    // Selecting makes the entry current; unselecting the current one leaves none.
    void SetSeleccionado(int pInIndice, bool pBoSeleccionado) override;
    void Agregar(const QString& pStTexto, const QString& pStCodigo) override;
    void Borrar(int pInIndice) override;
    void Limpiar() override { clear(); }

    // The selected position, -1 when none; SetItemIndex(-1) selects nothing.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int pInIndice);
    // The code of the selected entry; empty when none is selected.
    QString CodigoActual() const;
    // Entries shown in the open drop-down before it scrolls.
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int pInCount) { setMaxVisibleItems(pInCount); }
};

} // namespace zafiro::suite
