#pragma once
// The suite's query-by-example button: a push button over a TQbeConsulta, which holds
// everything it does (see QbeConsulta.h). A click asks for the conditions and runs the
// query; an error reaches the application's exception display.
#include "contracts/QbeConsulta.h"

#include <QPushButton>

namespace zafiro::suite {

class TZFDBQbe : public QPushButton {
    Q_OBJECT
public:
    explicit TZFDBQbe(QWidget* pParent = nullptr);
    ~TZFDBQbe() override;

    TQbeConsulta& Consulta() { return *FConsulta; }

    void SetDataset(SClientDataSet* pDataSet) { FConsulta->SetDataset(pDataSet); }
    SClientDataSet* DataSet() const { return FConsulta->DataSet(); }
    void Inicializar(bool pBoAuditado) { FConsulta->Inicializar(pBoAuditado); }
    void Kquery() { FConsulta->Kquery(); }
    QStringList& ExcluirCampos() { return FConsulta->ExcluirCampos(); }
    bool SQLUpperCase() const { return FConsulta->SQLUpperCase(); }
    void SetSQLUpperCase(bool pBoValue) { FConsulta->SetSQLUpperCase(pBoValue); }
    bool PermiteFiltro() const { return FConsulta->PermiteFiltro(); }
    void SetPermiteFiltro(bool pBoValue) { FConsulta->SetPermiteFiltro(pBoValue); }
    bool Refrescar() const { return FConsulta->Refrescar(); }
    void SetRefrescar(bool pBoValue) { FConsulta->SetRefrescar(pBoValue); }
    void SetOnSetupParametros(std::function<void(QObject*)> pEvento) { FConsulta->OnSetupParametros = std::move(pEvento); }

    int Tag() const { return FInTag; }
    void SetTag(int pInTag) { FInTag = pInTag; }

    // What a click does: the conditions dialog, then the query when accepted.
    void Click();

private:
    TQbeConsulta* FConsulta;
    int FInTag = 0;
};

} // namespace zafiro::suite
