#pragma once
// TReglasCaptura: the rules of the lookup dialog TCaptura, without its widgets. The dialog
// binds its controls to them; tests drive them directly.
//
// What the rules hold: the query CdsTmp and its data source Datos1, the caller's settings
// (Abrir, Variables, Destino, the destination dataset), the values returned (Valores),
// and the state of the search boxes, the Accept button and the version label. The column
// chooser is the list given to the constructor (the dialog's CmbCampos).
//
// Messages go through the dialog service. A handler stops at the first definition error
// and keeps what earlier lines did; errors of the dataset layer (a field that does not
// exist, a value that does not fit) propagate to the caller.
// Thread: user-interface thread only.
#include "contracts/ListaCodigos.h"
#include "contracts/SClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

// The dialog's module-wide settings and state (see TReglasCaptura). Callers set the first
// four before showing the dialog and clear gBoDobleClick between uses.
// "S": an empty destination dataset may be put into insert state.
extern QString gStPermiteInsertar;
// "S": a destination dataset with rows may be put into edit state.
extern QString gStPermiteEditar;
// Column titles, one per field of the query in field order; empty: none given.
extern QStringList gSlTitulos;
// The calling component, when there is one: its objectName, and its Qt properties
// "LookUpField" (a field of the query) and "ValorLookUp" (receives that field's value).
extern QPointer<QObject> gCmpLookUp;
// The last accepted text of the incremental search box.
extern QString gStUltimaBusqueda;
// True once a row was chosen by double-click; the dialog never clears it.
extern bool gBoDobleClick;
// Back to the values at load (tests).
void LimpiarGlobalesCaptura();

class TReglasCaptura {
public:
    // pCmbCampos: the column chooser (codes are field names); not owned.
    explicit TReglasCaptura(zafiro::suite::IListaCodigos& pCmbCampos);
    ~TReglasCaptura();
    TReglasCaptura(const TReglasCaptura&) = delete;
    TReglasCaptura& operator=(const TReglasCaptura&) = delete;

    // The query, on the provider "DtsPTemporal", company 0; its command text and
    // connection are the caller's. Datos1 shows it in the grid.
    zafiro::suite::SClientDataSet& CdsTmp() { return FCdsTmp; }
    zafiro::data::TDataSource& Datos1() { return FDatos1; }

    // The caller's settings.
    bool Abrir() const { return FBoAbrir; }
    void SetAbrir(bool pBoAbrir) { FBoAbrir = pBoAbrir; }
    QStringList& Variables() { return FVariables; }
    QStringList& Destino() { return FDestino; }
    zafiro::data::TDataSet* DataSet() const { return FDataSet.data(); }
    void SetDataSet(zafiro::data::TDataSet* pDataSet) { FDataSet = pDataSet; }
    // What acceptance returns: one text per VARIABLES line, appended after what the list
    // held (the caller clears it between uses).
    QStringList& Valores() { return FValores; }

    // What showing runs, as the dialog's query-by-example button does it: run the query
    // with an empty condition (Abrir) or open the query-by-example dialog.
    std::function<void()> OnEjecutarConsulta;
    std::function<void()> OnAbrirQbe;
    // The state below changed; the dialog shows it again.
    std::function<void()> OnCambio;
    // The query opened with new titles; the grid lays its columns out anew.
    std::function<void()> OnColumnas;

    const QString& Busqueda() const { return FStBusqueda; }
    const QString& Valor() const { return FStValor; }
    void SetValor(const QString& pStValor) { FStValor = pStValor; }
    bool AceptarHabilitado() const { return FBoAceptarHabilitado; }
    const QString& Version() const { return FStVersion; }

    // Handlers, named after the dialog's controls and events.
    void FormShow();
    void CdsTmpAfterOpen();
    void Datos1DataChange();
    void BitBtnAceptarClick();
    // True when the dialog is to close (with the Cancel result): only on a result with rows.
    bool DBGrid1DblClick();
    void CmbCamposClick();
    // Before a key changes the search box.
    void edtBusquedaKeyPress();
    // The search box now holds pStTexto: searches the chosen column for it.
    void edtBusquedaChange(const QString& pStTexto);
    // Searches for the text of the value box.
    void SpeedButton1Click();

    // "Versión YY.0 yyyy" of the date pDtHoy.
    static QString TextoVersion(double pDtHoy);

private:
    void AsignarLookUp();
    void Avisar() const;

    zafiro::suite::IListaCodigos& FCmbCampos;
    zafiro::suite::SClientDataSet FCdsTmp;
    zafiro::data::TDataSource FDatos1;
    bool FBoAbrir = false;
    QStringList FValores;
    QStringList FVariables;
    QStringList FDestino;
    QPointer<zafiro::data::TDataSet> FDataSet;
    QString FStBusqueda;
    QString FStValor;
    QString FStVersion;
    bool FBoAceptarHabilitado = false;
};
