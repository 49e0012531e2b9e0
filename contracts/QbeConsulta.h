#pragma once
// What the query-by-example button does, without widgets (TZFDBQbe binds a button to it).
//
// The dataset's statement carries a marker line "--QBEWHERE--". Kquery puts the current
// conditions (TQbeCondiciones::Sentencia, preceded by " AND ") in place of that line, sets
// the statement on the dataset, fires OnSetupParametros, and opens the dataset (closing it
// first; with Refrescar off an open dataset whose statement did not change is left as it is).
// The statement with the marker is remembered, so a later query starts again from it; a
// statement set from outside (one that is not the last one written here) becomes the new
// base. Without a marker the statement runs as it is, and conditions are refused.
//
// Preguntar shows the dialog of conditions (through the replaceable dialog hook, so that
// tests and batch mode can answer) and runs Kquery when it is accepted.
//
// Fields offered: the dataset's fields, or its persistent fields while it has none, minus
// ExcluirCampos (letter case ignored, blank lines ignored) and minus blobs. The column a
// condition compares is the select-list expression of the field ("A.COD_EMPL" for
// COD_EMPL, "A.COD_CCOS" for "A.COD_CCOS AS COD_GRUT"), so joined statements stay
// unambiguous.
//
// Errors: core::Exception (a value that does not fit, conditions without a marker, no
// dataset); dataset and server errors as they come. Thread: user-interface thread.
#include "contracts/GanchoGuard.h"
#include "contracts/QbeCondiciones.h"
#include "contracts/SClientDataSet.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zafiro::suite {

inline constexpr char16_t kMarcaQbe[] = u"--QBEWHERE--";

class TQbeConsulta : public QObject {
    Q_OBJECT
public:
    // The dialog: edits the conditions it is given; true when the user accepts them.
    using TDialogoQbe = std::function<bool(TQbeCondiciones& pCondiciones, QWidget* pPadre)>;

    explicit TQbeConsulta(QObject* pParent = nullptr);
    ~TQbeConsulta() override;

    // Not owned.
    void SetDataset(SClientDataSet* pDataSet);
    SClientDataSet* DataSet() const { return FDataSet.data(); }

    QStringList& ExcluirCampos() { return FSlExcluir; }
    const QStringList& ExcluirCampos() const { return FSlExcluir; }
    bool SQLUpperCase() const { return FCondiciones.SQLUpperCase(); }
    void SetSQLUpperCase(bool pBoValue) { FCondiciones.SetSQLUpperCase(pBoValue); }
    // Carried for the suite's forms: whether the dialog may filter locally. This build
    // always queries the server.
    bool PermiteFiltro() const { return FBoPermiteFiltro; }
    void SetPermiteFiltro(bool pBoValue) { FBoPermiteFiltro = pBoValue; }
    bool Refrescar() const { return FBoRefrescar; }
    void SetRefrescar(bool pBoValue) { FBoRefrescar = pBoValue; }
    // Whether the session's user is audited, as last given to Inicializar.
    bool Auditado() const { return FBoAuditado; }

    // Clears the conditions; the dataset's statement becomes the base unless it is the last
    // one written here.
    void Inicializar(bool pBoAuditado);
    // Runs the query with the current conditions.
    void Kquery();
    // The conditions dialog, then Kquery when accepted. True iff it was accepted.
    bool Preguntar(QWidget* pPadre = nullptr);

    // The rows of the dialog, refreshed from the dataset's fields (conditions on fields
    // still offered are kept).
    TQbeCondiciones& Condiciones();
    // The base statement with the current conditions at the marker.
    QString SentenciaConCondiciones();

    std::function<void(QObject* pSender)> OnSetupParametros;

    // The dialog in force: the installed one, else the Qt dialog (TFrmQbe).
    static TDialogoQbe DialogoQbe();
    // Installs a dialog; returns the one it replaced (empty restores the Qt dialog).
    static TDialogoQbe SetDialogoQbe(TDialogoQbe pDialogo);

    // Select-list expression of each output column of pStSql, keyed by the column name in
    // upper case. Items that are neither "X.COL", "COL" nor "expr AS NAME" are left out.
    static QHash<QString, QString> OrigenesSelect(const QString& pStSql);

private:
    void ActualizarCampos();
    QString Base();

    QPointer<SClientDataSet> FDataSet;
    QStringList FSlExcluir;
    TQbeCondiciones FCondiciones;
    QString FStBase;
    QString FStUltima;
    bool FBoPermiteFiltro = false;
    bool FBoRefrescar = true;
    bool FBoAuditado = false;
};

// Installs a dialog for the guard's lifetime (tests, batch mode).
using TDialogoQbeGuard = TGanchoGuard<TQbeConsulta::TDialogoQbe, &TQbeConsulta::SetDialogoQbe>;

} // namespace zafiro::suite
