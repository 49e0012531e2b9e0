#pragma once
// TCaptura (form name "Captura"): the generic lookup dialog. The user picks one row of a
// query; the row's values go back to the caller (see TReglasCaptura for what the caller
// sets and gets). The widget only binds its controls to the rules.
//
// Showing it runs the query through ZFDBQbe1 at once (Abrir) or opens the
// query-by-example first. "Aceptar" closes with Accepted (QDialog's OK), "Cancelar" and a
// double-click on a row with Rejected (Cancel). Owned by the application object when the
// module creates it. Thread: user-interface thread only.
#include "lookup/DLLUFORM_Reglas.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zafiro::suite {
class TZafiroDBgrid;
class TZFDBQbe;
class TZfCmbCodigo;
class TZNavegador;
} // namespace zafiro::suite

class TCaptura : public QDialog {
    Q_OBJECT
public:
    explicit TCaptura(QWidget* pParent = nullptr);
    ~TCaptura() override;

    TReglasCaptura& Reglas() { return *FReglas; }
    zafiro::suite::SClientDataSet& CdsTmp() { return FReglas->CdsTmp(); }
    zafiro::suite::TZFDBQbe& ZFDBQbe1() const { return *FZFDBQbe1; }

protected:
    void showEvent(QShowEvent* pEvento) override;

private:
    void ConstruirControles();
    void Conectar();
    // Shows the rules' state in the controls, without firing their handlers.
    void Mostrar();

    zafiro::suite::TZfCmbCodigo* FCmbCampos;
    std::unique_ptr<TReglasCaptura> FReglas;
    QLineEdit* FEdtBusqueda = nullptr;
    QLineEdit* FEdtValor = nullptr;
    QToolButton* FSpeedButton1 = nullptr;
    zafiro::suite::TZafiroDBgrid* FDBGrid1 = nullptr;
    zafiro::suite::TZNavegador* FZNavegador1 = nullptr;
    QPushButton* FBitBtnAceptar = nullptr;
    zafiro::suite::TZFDBQbe* FZFDBQbe1 = nullptr;
    QLabel* FLblVersion = nullptr;
};
