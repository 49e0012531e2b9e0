#pragma once
// TFrmFormaProcesos: the base form of the suite's process modules.
//
// It owns the status panel (user, program, company) with the company combo cmbEmpresa,
// the scroll box ScBFrm whose panel (PnlFrm) holds the module's controls, the button
// panel PnlBotones (ZFDBQbe1, BitBtnAcepta, BitBtnCancela, BitBtnAyuda; a module adds
// its own buttons with AgregarBoton), the notes component ZNotas, the data source DtsFrm
// and the connection DCOMCnction.
//
// The derived form builds its controls and then calls FormCreate, which starts the
// session (SesionSuite.h), fills the company combo with the user's companies, makes the
// session's company current (the application object's Tag), points SClientDataSet's
// company provider at it and fires cmbEmpresaChange once. A refused session shows its
// reason through the dialog service and leaves the form alive but unusable
// (SesionIniciada() false, controls disabled, the reason in the status panel); the host
// can still close and unload it.
//
// Handlers are virtual so that the derived form's handlers run in place of these and
// call them (as the module's handlers call the base ones). Thread: user-interface thread.
#include "contracts/SesionSuite.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zafiro::data {
class TDataSource;
}

namespace zafiro::suite {

class SDCOMConnection;
class TZFDBQbe;
class TZNotas;

class TFrmFormaProcesos : public QWidget {
    Q_OBJECT
public:
    explicit TFrmFormaProcesos(QWidget* pParent = nullptr);
    ~TFrmFormaProcesos() override;

    virtual void FormCreate();
    virtual void FormResize();
    virtual void cmbEmpresaChange();

    bool SesionIniciada() const { return FBoSesion; }
    const QString& MotivoSinSesion() const { return FStMotivo; }
    // The companies of the session, in the combo's order.
    const std::vector<TEmpresaSesion>& Empresas() const { return FEmpresas; }
    // Makes a company of the combo current, as choosing it does (fires cmbEmpresaChange).
    void ElegirEmpresa(int16_t pSmEmpresa);

    // Adds a button to the button panel, before the Cancel and Help buttons.
    QPushButton* AgregarBoton(const QString& pStNombre, const QString& pStTexto);

    QWidget* PnlEstado;
    QLabel* LblUsuario;
    QLabel* LblPrograma;
    QLabel* LblEmpresa;
    QComboBox* cmbEmpresa;
    QScrollArea* ScBFrm;
    QWidget* PnlFrm; // the scroll box's content: the module's controls go here
    QWidget* PnlBotones;
    TZFDBQbe* ZFDBQbe1;
    QPushButton* BitBtnAcepta;
    QPushButton* BitBtnCancela;
    QPushButton* BitBtnAyuda;
    TZNotas* ZNotas;
    data::TDataSource* DtsFrm;
    SDCOMConnection* DCOMCnction;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void MostrarEstado();

    QHBoxLayout* FBotones;
    std::vector<TEmpresaSesion> FEmpresas;
    bool FBoSesion = false;
    bool FBoLlenando = false;
    QString FStMotivo;
};

} // namespace zafiro::suite
