#include "process/UNmCtpli_Liquidar.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "library/UGnLibre.h"
#include "monitor/IntervalosProceso.h"
#include "monitor/UEstProc.h"
#include "monitor/UINFOP50.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/core/Thread.h"
#include "platform/data/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProcessMessages.h"
#include "process/UNmCtpli_Hilo.h"

#include <QLabel>
#include <QStringList>

using zafiro::core::TDateTime;
using zafiro::core::Trim;
using zafiro::core::Variant;

namespace {

bool gBoCorriendo = false;

// Stall checks without progress after which the threads are abandoned.
constexpr int kChequeosSinAvance = 9;
// Longest sleep of one turn of the wait when nothing is pending.
constexpr int kEsperaTurnoMs = 5;

TDateTime FechaServidor(zafiro::suite::SDCOMConnection& pConexion)
{
    std::vector<Variant> ninguno;
    return pConexion.AppServer().Call(QStringLiteral("BuscarFechaServidor"), ninguno).ToDate();
}

void Mensaje(const QString& pStTexto, zafiro::ui::TMsgIcon pIcono)
{
    zafiro::ui::DialogService().MessageBox(pStTexto, kTituloCorrida, pIcono, zafiro::ui::TMsgButtons::Ok);
}

class TCorrida {
public:
    explicit TCorrida(TEnlaceCorrida& pEnlace) : E(pEnlace) {}

    void Ejecutar()
    {
        // 1. The information window, owned by the main form.
        FrmInfoP50 = new TFrmInfoP50(E.Dueno);
        FVentana = FrmInfoP50;
        FStSentencia = E.QryNmCtrre->CommandText();
        if (E.BitBtnAcepta)
            E.BitBtnAcepta->setEnabled(false);
        try {
            Pasos();
        } catch (...) {
            try {
                Limpiar();
            } catch (...) {
                // the run's own error is the one to report
            }
            throw;
        }
        Limpiar();
    }

private:
    void Pasos()
    {
        using namespace zafiro::suite;
        // 2. Clearing.
        E.DtmGnLibre->LimpiarLogErrores(*E.DCOMCnction, E.SmCodEmpr, gInSessionID, gStCodiUsua, gStNombProg);
        E.DtmGnLibre->LimpiarRegistroProc(*E.DCOMCnction, E.SmCodEmpr, gInSessionID, gStCodiUsua, gStNombProg);
        E.DtmGnLibre->InicLog();
        LimpiarHilos(gSmMaxHilos);

        // 3. The list, ordered by employee.
        E.QryNmCtrre->Close();
        E.QryNmCtrre->SetCommandText(FStSentencia + QStringLiteral(" Order by a.cod_empl "));
        E.QryNmCtrre->Open();
        const int32_t filas = E.QryNmCtrre->RecordCount();

        // 4. Batches.
        const TPlanLotes plan = PlanDeLotes(filas, gSmMaxHilos);
        FSmLotes = plan.SmLotes;

        // 5. Walk.
        FVentana->Inicializar(filas, true);
        gDtHorInicProc = FechaServidor(*E.DCOMCnction);
        zafiro::suite::SClientDataSet& q = *E.QryNmCtrre;
        q.First();
        double posicion = 1;
        int32_t empleados = 0;
        QString condicion;
        int16_t lote = 1;
        double previo = 0;
        QFont negrita = FVentana->EtiquetaMensaje()->font();
        negrita.setBold(true);
        FVentana->EtiquetaMensaje()->setFont(negrita);
        FVentana->MensajeDelProceso(QStringLiteral("GENERANDO INFORMACIÓN PARA PROCESAR..."));
        const QString sentenciaLista = q.CommandText();
        while (!q.Eof()) {
            const double codigo = q.FieldByName(QStringLiteral("COD_EMPL")).AsFloat();
            if (codigo != previo) {
                FVentana->EmpleadoActual(codigo, Trim(q.FieldByName(QStringLiteral("NOM_EMPL")).AsString()) + QLatin1Char(' ')
                                                     + Trim(q.FieldByName(QStringLiteral("APE_EMPL")).AsString()));
                AgregarACondicion(condicion, codigo, q.FieldByName(QStringLiteral("NRO_CONT")).AsString());
                if (posicion >= plan.InTamano) {
                    CerrarCondicion(condicion);
                    gArCondiciones[size_t(lote)] = condicion;
                    gArCantidades[size_t(lote)] = posicion;
                    condicion.clear();
                    posicion = 0;
                    LanzarHilo(lote, sentenciaLista, E.Datos);
                    ++E.SmHilosLanzados;
                    ++lote;
                }
                posicion += 1;
                empleados += 1;
            }
            previo = codigo;
            q.Next();
            FVentana->EmpleadoActualTerminado();
        }

        // 8. After the walk: the last, incomplete batch.
        FVentana->Finalizar();
        FVentana->close();
        if (!Trim(condicion).isEmpty()) {
            CerrarCondicion(condicion);
            gArCondiciones[size_t(lote)] = condicion;
            gArCantidades[size_t(lote)] = posicion - 1;
            zafiro::ui::ProcessMessages();
            LanzarHilo(lote, sentenciaLista, E.Datos);
            ++E.SmHilosLanzados;
        }

        // 9. Hand-over.
        if (E.BitBtnErrores)
            E.BitBtnErrores->setEnabled(false);
        InicializarEstadoProceso(E.GgePorProc, empleados == 0 ? 1 : empleados, E.LblNomEmpl, E.LblEllapsed, E.LblItemActual,
                                 nullptr, false);
        // Polling starts with the run, so that a healthy run nobody watches is not abandoned.
        ActualizarEstadoProceso(E.DCOMCnction, E.SmCodEmpr, gInSessionID, E.GgePorProc, E.LblNomEmpl, E.LblEllapsed,
                                E.LblItemActual, gDtHorInicProc, nullptr, QString());
        if (E.pgeProceso && E.TbsGrdProgreso) {
            E.pgeProceso->SetTabVisible(E.TbsGrdProgreso, true);
            zafiro::ui::ProcessMessages();
            E.pgeProceso->SetActivePage(E.TbsGrdProgreso);
        }
        Mensaje(QStringLiteral("Podrá consultar el estado del proceso en la pestaña \"Estadísticas del Proceso\".\r"
                               "Una vez terminado el proceso se indicará la finalización del mismo."),
                zafiro::ui::TMsgIcon::Information);

        // 10. Wait.
        const uint32_t intervalo = uint32_t(IntervalosProceso().InVigilanciaMs);
        uint32_t referencia = zafiro::core::GetTickCount();
        int sinAvance = 0;
        bool detenido = false;
        QStringList sinConfirmar;
        while (HayHilosActivos(FSmLotes)) {
            zafiro::ui::ProcessMessagesWaiting(kEsperaTurnoMs);
            if (uint32_t(zafiro::core::GetTickCount() - referencia) < intervalo)
                continue;
            if (E.GgePorProc->Progress() == 0)
                ++sinAvance;
            if (sinAvance >= kChequeosSinAvance) {
                detenido = true;
                for (int k = 1; k <= FSmLotes; ++k) {
                    const auto& h = gArHilos[size_t(k)];
                    if (h && !h->Finished() && !h->Terminated())
                        sinConfirmar << QString::number(k);
                }
                DetenerHilos(FSmLotes);
            }
            referencia = zafiro::core::GetTickCount();
        }

        // 11. End of the wait.
        const TDateTime fin = FechaServidor(*E.DCOMCnction);
        if (E.FnFinEspera)
            E.FnFinEspera();
        FinalizarEstadoProceso();
        if (E.pgeProceso && E.TbsGrdProgreso)
            E.pgeProceso->SetTabVisible(E.TbsGrdProgreso, false);
        zafiro::ui::ProcessMessages();
        QString textoError;
        bool errores = false;

        // 12. Outcome.
        if (detenido) {
            zafiro::suite::SClientDataSet& cuenta = *E.QryCountGnDloge;
            cuenta.Close();
            cuenta.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(E.SmCodEmpr);
            cuenta.Params().ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInSessionID);
            cuenta.Params().ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(gStNombProg);
            cuenta.Open();
            errores = cuenta.FieldByName(QStringLiteral("RMT_LOGP")).AsInteger() > 0;
            cuenta.Close();
            // Abandoned batches never confirmed their end: not a success, whatever the log says.
            if (!sinConfirmar.isEmpty()) {
                errores = true;
                textoError = sinConfirmar.size() == 1
                                 ? QStringLiteral("El proceso se detuvo por falta de avance: el lote %1 no confirmó su terminación.")
                                       .arg(sinConfirmar.first())
                                 : QStringLiteral("El proceso se detuvo por falta de avance: los lotes %1 no confirmaron su terminación.")
                                       .arg(sinConfirmar.join(QStringLiteral(", ")));
            }
        } else {
            for (int k = 1; k <= FSmLotes; ++k) {
                if (gArResultados[size_t(k)] >= 1) {
                    errores = true;
                    const QString& m = gArMensajes[size_t(k)];
                    if (!Trim(m).isEmpty()) {
                        if (!Trim(textoError).isEmpty())
                            textoError += QStringLiteral("\r\n");
                        textoError += m;
                    }
                }
            }
        }
        if (!Trim(textoError).isEmpty())
            E.DtmGnLibre->GrabarLogQ2Cli(textoError);
        E.QryNmCtrre->Close();
        if (E.BitBtnAcepta)
            E.BitBtnAcepta->setEnabled(true);
        zafiro::ui::ProcessMessages();

        // 13. Report.
        const QString tiempo = QStringLiteral("\n\rTiempo Total de Liquidación: \n\r") + TDtmGnLibre::TimeEllapsed(gDtHorInicProc, fin);
        if (E.BitBtnErrores)
            E.BitBtnErrores->setEnabled(errores);
        if (errores)
            Mensaje(QStringLiteral("Proceso terminado con Errores.") + tiempo, zafiro::ui::TMsgIcon::Error);
        else
            Mensaje(QStringLiteral("Proceso terminado Exitosamente.") + tiempo, zafiro::ui::TMsgIcon::Information);
    }

    // 14. Clean-up, in all cases.
    void Limpiar()
    {
        using namespace zafiro::suite;
        FinalizarEstadoProceso();
        E.QryNmCtrre->SetCommandText(FStSentencia);
        if (E.BitBtnAcepta)
            E.BitBtnAcepta->setEnabled(true);
        delete FVentana.data();
        E.SmLotesTerminados = EsperarLotes(FSmLotes);
        LimpiarHilos(gSmMaxHilos > FSmLotes ? gSmMaxHilos : FSmLotes);
        E.DtmGnLibre->LimpiarRegistroProc(*E.DCOMCnction, E.SmCodEmpr, gInSessionID, gStCodiUsua, gStNombProg);
    }

    TEnlaceCorrida& E;
    QPointer<TFrmInfoP50> FVentana;
    QString FStSentencia;
    int16_t FSmLotes = 0;
};

} // namespace

bool CorridaEnCurso()
{
    return gBoCorriendo;
}

void Liquidar(TEnlaceCorrida& pEnlace)
{
    if (gBoCorriendo)
        return;
    if (!pEnlace.DCOMCnction || !pEnlace.DtmGnLibre || !pEnlace.QryNmCtrre || !pEnlace.QryCountGnDloge || !pEnlace.GgePorProc)
        throw zafiro::core::Exception(QStringLiteral("La preliquidación no está enlazada con su formulario."));
    gBoCorriendo = true;
    struct TFin {
        ~TFin() { gBoCorriendo = false; }
    } fin;
    TCorrida(pEnlace).Ejecutar();
}
