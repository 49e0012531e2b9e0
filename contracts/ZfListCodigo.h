#pragma once
// TZfListCodigo: the suite's code list box. Each shown text carries a code; the code
// travels with its text when entries are added, removed or moved.
//
// Multiple selection is extended by default (click, Shift and Ctrl), as the suite's
// forms expect. Thread: user-interface thread only.
#include "contracts/ListaCodigos.h"

#include <QListWidget>

namespace zafiro::suite {

class TZfListCodigo : public QListWidget, public IListaCodigos {
    Q_OBJECT
public:
    explicit TZfListCodigo(QWidget* pParent = nullptr);
    ~TZfListCodigo() override;

    int Count() const override { return count(); }
    QString Texto(int pInIndice) const override;
    QString Codigo(int pInIndice) const override;
    bool Seleccionado(int pInIndice) const override;
    void SetSeleccionado(int pInIndice, bool pBoSeleccionado) override;
    void Agregar(const QString& pStTexto, const QString& pStCodigo) override;
    void Borrar(int pInIndice) override;
    void Limpiar() override { clear(); }

    bool MultiSelect() const;
    void SetMultiSelect(bool pBoValue);
};

} // namespace zafiro::suite
