// The run and the two buttons that follow it: the progress refresh and the error report.
#include "process/UNmCtpli.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SClientDataSet.h"
#include "contracts/SesionSuite.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZfFecha.h"
#include "library/UGnLibre.h"
#include "monitor/UEstProc.h"
#include "platform/core/DateTime.h"
#include "platform/core/StrUtils.h"
#include "platform/data/Field.h"
#include "platform/ui/PageControl.h"
#include "process/ConciliacionCorrida.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli_Desenlace.h"
#include "process/UNmCtpli_Hilo.h"
#include "process/UNmCtpli_Liquidar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int16_t kMaxHilosLote = 20;

// The reconciliation that the batches left in the session's progress row ("" when there
// is none). Only company and session select it (a text parameter given empty would
// filter). Read before the run's clean-up deletes the row; a failure here must not
// change the run's outcome, so it only leaves the text empty.
QString ConciliacionDelRegistro(zafiro::suite::SDCOMConnection& pConexion, int16_t pSmCodEmpr)
{
    using zafiro::data::TFieldType;
    using zafiro::data::TParamType;
    try {
        zafiro::suite::SClientDataSet rgpro;
        rgpro.SetRemoteServer(&pConexion);
        rgpro.SetProviderName(QStringLiteral("DtsPGnRgpro"));
        auto& params = rgpro.Params();
        params.CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), TParamType::ptInput).SetAsSmallInt(pSmCodEmpr);
        params.CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_RMT_IPRO"), TParamType::ptInput)
            .SetAsInteger(zafiro::suite::gInSessionID);
        rgpro.Open();
        for (rgpro.First(); !rgpro.Eof(); rgpro.Next())
            if (zafiro::core::Trim(rgpro.FieldByName(QStringLiteral("RES_RGPR")).AsString()) == u"P")
                return rgpro.FieldByName(QStringLiteral("DES_RGPR")).AsString();
    } catch (const std::exception&) {
    }
    return QString();
}

// A dry run leaves nothing in the progress row: its batches hand their reconciliation back.
QString ConciliacionSimulada(int16_t pSmLotes)
{
    TConciliacionCorrida suma;
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k)
        suma.Sumar(TConciliacionCorrida::DeFila(gArConciliaciones[size_t(k)]));
    return suma.BoLeida ? suma.Fila() : QString();
}

} // namespace

void TFrmNmCtpli::Liquidar()
{
    using namespace zafiro::suite;
    TEnlaceCorrida enlace;
    enlace.Dueno = this;
    enlace.DCOMCnction = DCOMCnction;
    enlace.DtmGnLibre = FDtmGnLibre;
    enlace.QryNmCtrre = FDtm.QryNmCtrre;
    enlace.QryCountGnDloge = FDtm.QryCountGnDloge;
    enlace.pgeProceso = pgeProceso;
    enlace.TbsGrdProgreso = TbsGrdProgreso;
    enlace.GgePorProc = GgePorProc;
    enlace.LblNomEmpl = LblNomEmpl;
    enlace.LblEllapsed = LblEllapsed;
    enlace.LblItemActual = LblItemActual;
    enlace.BitBtnAcepta = BitBtnAcepta;
    enlace.BitBtnErrores = BitBtnErrores;
    enlace.SmCodEmpr = EmpresaActual();
    // A batch job may ask for fewer or more threads than the program's own maximum.
    if (const int hilos = property(kPropHilosLote).toInt(); hilos > 0)
        gSmMaxHilos = int16_t(std::min<int>(hilos, kMaxHilosLote));
    enlace.SmMaxHilos = gSmMaxHilos;
    enlace.Datos = {gInSessionID,          FDtm.gDtFecInic, FDtm.gDtFecFina,    FDtm.gDtFecPago,
                    FDtm.gBoActCalendario, FDtm.gBoValFecFina, gStNombProg,     FDtm.gBoVerErrores,
                    property(kPropSimularLote).toBool(), SesionActual()};
    enlace.Excluidos = FReglas->Excluidos();
    setProperty(kPropConciliacion, QString());
    setProperty(kPropConciliacionLineas, QStringList());
    setProperty(kPropHilosCorrida, 0);
    setProperty(kPropLotesTerminados, 0);
    setProperty(kPropSondeosCorrida, 0);
    setProperty(kPropFilasRecorridas, 0);
    setProperty(kPropRecorridoMs, 0.0);
    // The last run's outcome goes; the run shows the tab again at its hand-over.
    OcultarDesenlace(TbsGrdProgreso);
    pgeProceso->SetTabVisible(TbsGrdProgreso, false);
    const int16_t empresa = enlace.SmCodEmpr;
    enlace.FnFinEspera = [this, empresa, &enlace] {
        setProperty(kPropConciliacion, enlace.Datos.BoSimular ? ConciliacionSimulada(enlace.SmHilosLanzados)
                                                              : ConciliacionDelRegistro(*DCOMCnction, empresa));
        setProperty(kPropHilosCorrida, int(enlace.SmHilosLanzados));
        setProperty(kPropSondeosCorrida, EstadoProceso() ? EstadoProceso()->Sondeos() : 0);
    };

    // From Accept to the closing message the run owns the window: every other input is
    // locked, and comes back as it was. The form may be freed during the run (an unload).
    const QPointer<TFrmNmCtpli> vivo(this);
    std::vector<std::pair<QPointer<QWidget>, bool>> bloqueadas;
    for (QWidget* w : EntradasDeLaCorrida()) {
        bloqueadas.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    // The run sets these controls itself; the rules' mirror follows what it left, also
    // when the run ends in an error, or the next refresh of the form would undo them.
    const auto terminar = [&] {
        for (auto& [w, habilitada] : bloqueadas)
            if (w)
                w->setEnabled(habilitada);
        if (!vivo)
            return;
        TEstadoNmCtpli& estado = FReglas->Estado();
        estado.BoAceptaHabilitado = BitBtnAcepta->isEnabled();
        estado.BoErroresHabilitado = BitBtnErrores->isEnabled();
        estado.BoProgresoVisible = pgeProceso->TabVisible(TbsGrdProgreso);
        Mostrar();
    };
    const auto contar = [this, &enlace] {
        setProperty(kPropHilosCorrida, int(enlace.SmHilosLanzados));
        setProperty(kPropLotesTerminados, int(enlace.SmLotesTerminados));
        setProperty(kPropFilasRecorridas, int(enlace.InFilasRecorridas));
        setProperty(kPropRecorridoMs, double(enlace.InRecorridoNs) / 1e6);
    };
    try {
        ::Liquidar(enlace);
    } catch (...) {
        if (vivo)
            contar();
        terminar();
        throw;
    }
    // The form may have been freed during the run (an unload).
    if (!vivo)
        return;
    contar();
    // After the closing message the tab keeps the outcome until the next list.
    const TConciliacionCorrida conciliacion = TConciliacionCorrida::DeFila(property(kPropConciliacion).toString());
    if (conciliacion.BoLeida) {
        using zafiro::core::DateToStr;
        QStringList lineas{QStringLiteral("Periodo: %1 a %2, pago %3")
                               .arg(DateToStr(enlace.Datos.DtFecInic), DateToStr(enlace.Datos.DtFecFina), DateToStr(enlace.Datos.DtFecPago)),
                           QStringLiteral("Empresa: %1").arg(cmbEmpresa->currentText().isEmpty() ? QString::number(empresa)
                                                                                                  : cmbEmpresa->currentText())};
        if (enlace.Datos.BoSimular)
            lineas << QStringLiteral("Simulación: nada se guardó");
        lineas << conciliacion.Lineas();
        setProperty(kPropConciliacionLineas, lineas);
        MostrarDesenlace(TbsGrdProgreso, lineas);
        pgeProceso->SetTabVisible(TbsGrdProgreso, true);
        pgeProceso->SetActivePage(TbsGrdProgreso);
    }
    terminar();
}

std::vector<QWidget*> TFrmNmCtpli::EntradasDeLaCorrida() const
{
    return {cmbEmpresa, EdtFecInic, ZfFecha1, EdtFecFina, ZfFecha2, EdtFecPago, ZfFecha3, CBVErErrores, ChKActCalendario,
            ChkFiltrargrutr, CBValFecFina, CBSeleTurno, ZFDBQbe1, BttTurnos, BitBtnCancela};
}

void TFrmNmCtpli::BitBtnActualizarClick()
{
    ActualizarEstadoProceso(DCOMCnction, zafiro::suite::EmpresaActual(), zafiro::suite::gInSessionID, GgePorProc, LblNomEmpl,
                            LblEllapsed, LblItemActual, gDtHorInicProc, nullptr, QString());
}

void TFrmNmCtpli::BitBtnErroresClick()
{
    using namespace zafiro::suite;
    if (!FDtmGnLibre)
        return;
    TDtmGnLibre* const DtmGnLibre = FDtmGnLibre;
    const int16_t empresa = EmpresaActual();
    DtmGnLibre->gSmCodigoEmpresa = empresa;
    DtmGnLibre->gStCodUsua = gStCodiUsua;
    DtmGnLibre->gStCodProg = gStNombProg;
    DtmGnLibre->gStTituloRpt = QStringLiteral("Reporte de Errores Preliquidación de Tiempos");
    DtmGnLibre->gStRptDefinicion.clear();
    // The summary that opens the report: the last run's period and its reconciliation.
    DtmGnLibre->gDtRptFecInic = FDtm.gDtFecInic;
    DtmGnLibre->gDtRptFecFina = FDtm.gDtFecFina;
    DtmGnLibre->gStRptConciliacion = property(kPropConciliacion).toString();
    FDtm.QryGnEmpre->Close();
    FDtm.QryGnEmpre->Params()[0].SetAsSmallInt(empresa);
    FDtm.QryGnEmpre->Open();
    DtmGnLibre->GenerarRptError(gInSessionID, *FDtm.QryGnEmpre, false);
}
