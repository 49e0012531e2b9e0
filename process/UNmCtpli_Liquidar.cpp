#include "process/UNmCtpli_Liquidar.h"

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
#include "process/UNmCtpli_Recorrido.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <algorithm>

using zafiro::core::TDateTime;
using zafiro::core::Trim;
using zafiro::core::Variant;

namespace {

// Stall checks without progress after which the threads are abandoned.
constexpr int kChequeosSinAvance = 9;
// Longest sleep of one turn of the wait when nothing is pending.
constexpr int kEsperaTurnoMs = 5;

// Unwinds a run that DetenerCorridaEnCurso stopped: its owner may be freeing the form
// and the data modules, so nothing of them is touched on the way out.
struct TCorridaAbandonada {};

// Both ends of the run are timed with the server's clock, so the total does not depend on the
// workstation's.
TDateTime FechaServidor(zafiro::suite::SDCOMConnection& pConexion)
{
    std::vector<Variant> ninguno;
    return pConexion.AppServer().Call(QStringLiteral("BuscarFechaServidor"), ninguno).ToDate();
}

void Mensaje(const QString& pStTexto, zafiro::ui::TMsgIcon pIcono)
{
    zafiro::ui::DialogService().MessageBox(pStTexto, kTituloCorrida, pIcono, zafiro::ui::TMsgButtons::Ok);
}

QString ListaDeCodigos(const std::vector<double>& pCodigos)
{
    QStringList textos;
    for (double c : pCodigos)
        textos << TextoCodigoEmpleado(c);
    return textos.join(QStringLiteral(", "));
}

QString LineaSinConfirmar(const std::vector<int16_t>& pLotes)
{
    QStringList lotes;
    for (int16_t k : pLotes)
        lotes << QString::number(k);
    return lotes.size() == 1
               ? QStringLiteral("El proceso se detuvo por falta de avance: el lote %1 no confirmó su terminación.").arg(lotes.first())
               : QStringLiteral("El proceso se detuvo por falta de avance: los lotes %1 no confirmaron su terminación.")
                     .arg(lotes.join(QStringLiteral(", ")));
}

QString LineaSinEnviar(const std::vector<double>& pCodigos)
{
    if (pCodigos.size() == 1)
        return QStringLiteral("Proceso detenido por el usuario: no se envió a liquidar el empleado %1.").arg(ListaDeCodigos(pCodigos));
    return QStringLiteral("Proceso detenido por el usuario: no se enviaron a liquidar %1 empleados: %2.")
        .arg(pCodigos.size())
        .arg(ListaDeCodigos(pCodigos));
}

void Agregar(QString& pStTexto, const QString& pStLinea)
{
    if (Trim(pStLinea).isEmpty())
        return;
    if (!Trim(pStTexto).isEmpty())
        pStTexto += QStringLiteral("\r\n");
    pStTexto += pStLinea;
}

class TCorrida;
TCorrida* gCorrida = nullptr;

class TCorrida {
public:
    explicit TCorrida(TEnlaceCorrida& pEnlace)
        : E(pEnlace), FDueno(pEnlace.Dueno), FConexion(pEnlace.DCOMCnction), FLibre(pEnlace.DtmGnLibre),
          FLista(pEnlace.QryNmCtrre), FCuenta(pEnlace.QryCountGnDloge), FPaginas(pEnlace.pgeProceso),
          FTabProgreso(pEnlace.TbsGrdProgreso), FGauge(pEnlace.GgePorProc), FLblNomEmpl(pEnlace.LblNomEmpl),
          FLblEllapsed(pEnlace.LblEllapsed), FLblItemActual(pEnlace.LblItemActual), FAcepta(pEnlace.BitBtnAcepta),
          FErrores(pEnlace.BitBtnErrores)
    {
        FSmMaxHilos = std::clamp<int16_t>(E.SmMaxHilos > 0 ? E.SmMaxHilos : gSmMaxHilos, 1, kMaxHilos);
        gCorrida = this;
    }
    ~TCorrida() { gCorrida = nullptr; }

    void Ejecutar()
    {
        // 1. The information window, owned by the main form.
        FVentana = new TFrmInfoP50(FDueno.data());
        FrmInfoP50 = FVentana;
        FStSentencia = Usar(FLista).CommandText();
        Habilitar(FAcepta, false);
        try {
            Pasos();
        } catch (const TCorridaAbandonada&) {
            TrasAbandono();
            return;
        } catch (...) {
            if (FBoAbandonada) {
                TrasAbandono();
                return;
            }
            try {
                Limpiar();
            } catch (...) {
                // the run's own error is the one to report
            }
            throw;
        }
        try {
            Limpiar();
        } catch (const TCorridaAbandonada&) {
            TrasAbandono();
        }
    }

    // DetenerCorridaEnCurso.
    void Abandonar()
    {
        if (FBoAbandonada)
            return;
        FBoAbandonada = true;
        DetenerHilos(kMaxHilos);
        LiberarEstadoProceso();
        if (FVentana)
            FVentana->hide();
    }

private:
    void Vigente() const
    {
        if (FBoAbandonada)
            throw TCorridaAbandonada{};
    }
    // What the run uses of its owner, while the run stands and the object lives.
    template <typename T>
    T& Usar(const QPointer<T>& pObjeto) const
    {
        Vigente();
        if (!pObjeto)
            throw TCorridaAbandonada{};
        return *pObjeto;
    }
    static void Habilitar(const QPointer<QWidget>& pBoton, bool pBoValor)
    {
        if (pBoton)
            pBoton->setEnabled(pBoValor);
    }

    void Pasos()
    {
        const TSesionCorrida& s = E.Datos.Sesion;
        // 2. Clearing.
        Usar(FLibre).LimpiarLogErrores(Usar(FConexion), E.SmCodEmpr, E.Datos.InSessionID, s.StCodiUsua, E.Datos.StNombProg);
        Usar(FLibre).LimpiarRegistroProc(Usar(FConexion), E.SmCodEmpr, E.Datos.InSessionID, s.StCodiUsua, E.Datos.StNombProg);
        Usar(FLibre).InicLog();
        LimpiarHilos(FSmMaxHilos);

        // 3. The list, ordered by employee, read once: the walk works on its copy.
        zafiro::suite::SClientDataSet& q = Usar(FLista);
        q.Close();
        q.SetCommandText(FStSentencia + QStringLiteral(" Order by a.cod_empl "));
        q.Open();
        const QString sentenciaLista = q.CommandText();
        const std::vector<TFilaCorrida> filas = Filas(q);
        const int32_t total = int32_t(filas.size());

        // 4. Batches.
        const TPlanLotes plan = PlanDeLotes(total, FSmMaxHilos);
        FSmLotes = plan.SmLotes;

        // 5. Walk.
        Usar(FVentana).Inicializar(total, true);
        Vigente();
        gDtHorInicProc = FechaServidor(Usar(FConexion));
        QFont negrita = Usar(FVentana).EtiquetaMensaje()->font();
        negrita.setBold(true);
        FVentana->EtiquetaMensaje()->setFont(negrita);
        FVentana->MensajeDelProceso(QStringLiteral("GENERANDO INFORMACIÓN PARA PROCESAR..."));
        TRecorrido recorrido(plan);
        std::vector<double> sinEnviar;
        // The walk's own time: the thread starts inside it (each with its pause) are not the walk's.
        QElapsedTimer relojRecorrido;
        relojRecorrido.start();
        qint64 enHilos = 0;
        for (size_t i = 0; i < filas.size(); ++i) {
            const TFilaCorrida& f = filas[i];
            if (recorrido.EsNuevo(f)) {
                Usar(FVentana).EmpleadoActual(f.DoCodEmpl, f.StNombre);
                if (!Usar(FVentana).ContinuarProceso()) {
                    sinEnviar = SinEnviar(recorrido, filas, i);
                    break;
                }
            }
            if (std::optional<TLoteCorrida> lote = recorrido.Agregar(f)) {
                QElapsedTimer relojHilo;
                relojHilo.start();
                Lanzar(*lote, sentenciaLista);
                enHilos += relojHilo.nsecsElapsed();
            }
            Usar(FVentana).EmpleadoActualTerminado();
            E.InFilasRecorridas = int32_t(i + 1);
        }
        E.InRecorridoNs = relojRecorrido.nsecsElapsed() - enHilos;

        // 8. After the walk: the last, incomplete batch.
        Usar(FVentana).Finalizar();
        FVentana->close();
        if (sinEnviar.empty()) {
            if (std::optional<TLoteCorrida> lote = recorrido.Terminar()) {
                zafiro::ui::ProcessMessages();
                Vigente();
                Lanzar(*lote, sentenciaLista);
            }
        }

        // 9. Hand-over (when a batch was started at all).
        Habilitar(FErrores, false);
        if (E.SmHilosLanzados > 0) {
            const int32_t empleados = recorrido.Empleados() - int32_t(sinEnviar.size());
            InicializarEstadoProceso(&Usar(FGauge), empleados <= 0 ? 1 : empleados, FLblNomEmpl, FLblEllapsed,
                                     FLblItemActual, nullptr, false);
            // Polling starts with the run, so that a healthy run nobody watches is not abandoned.
            ActualizarEstadoProceso(&Usar(FConexion), E.SmCodEmpr, E.Datos.InSessionID, &Usar(FGauge), FLblNomEmpl,
                                    FLblEllapsed, FLblItemActual, gDtHorInicProc, nullptr, QString());
            Vigente();
            if (FPaginas && FTabProgreso) {
                FPaginas->SetTabVisible(FTabProgreso, true);
                zafiro::ui::ProcessMessages();
                Usar(FPaginas).SetActivePage(FTabProgreso);
            }
            Mensaje(QStringLiteral("Podrá consultar el estado del proceso en la pestaña \"Estadísticas del Proceso\".\r"
                                   "Una vez terminado el proceso se indicará la finalización del mismo."),
                    zafiro::ui::TMsgIcon::Information);
            Vigente();
        }

        // 10. Wait.
        const uint32_t intervalo = uint32_t(IntervalosProceso().InVigilanciaMs);
        uint32_t referencia = zafiro::core::GetTickCount();
        int sinAvance = 0;
        bool detenido = false;
        std::vector<int16_t> sinConfirmar;
        while (HayHilosActivos(FSmLotes)) {
            zafiro::ui::ProcessMessagesWaiting(kEsperaTurnoMs);
            Vigente();
            if (uint32_t(zafiro::core::GetTickCount() - referencia) < intervalo)
                continue;
            if (Usar(FGauge).Progress() == 0)
                ++sinAvance;
            if (sinAvance >= kChequeosSinAvance) {
                detenido = true;
                const std::vector<int16_t> abandonados = DetenerHilosSinConfirmar(FSmLotes);
                sinConfirmar.insert(sinConfirmar.end(), abandonados.begin(), abandonados.end());
            }
            referencia = zafiro::core::GetTickCount();
        }

        // 11. End of the wait.
        const TDateTime fin = FechaServidor(Usar(FConexion));
        if (E.FnFinEspera)
            E.FnFinEspera();
        Vigente();
        FinalizarEstadoProceso();
        if (FPaginas && FTabProgreso)
            FPaginas->SetTabVisible(FTabProgreso, false);
        zafiro::ui::ProcessMessages();
        Vigente();
        QString textoError;
        bool errores = false;

        // 12. Outcome. Every batch that answered is judged by its answer; an abandoned
        // batch never wrote its slot, so it reads code 0 and an empty message here.
        for (int k = 1; k <= FSmLotes; ++k) {
            if (gArResultados[size_t(k)] >= 1) {
                errores = true;
                Agregar(textoError, gArMensajes[size_t(k)]);
            }
        }
        if (detenido) {
            zafiro::suite::SClientDataSet& cuenta = Usar(FCuenta);
            cuenta.Close();
            cuenta.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(E.SmCodEmpr);
            cuenta.Params().ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(E.Datos.InSessionID);
            cuenta.Params().ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(E.Datos.StNombProg);
            cuenta.Open();
            if (cuenta.FieldByName(QStringLiteral("RMT_LOGP")).AsInteger() > 0)
                errores = true;
            cuenta.Close();
            // Abandoned batches never confirmed their end: not a success, whatever the log says.
            if (!sinConfirmar.empty()) {
                errores = true;
                Agregar(textoError, LineaSinConfirmar(sinConfirmar));
            }
        }
        if (!sinEnviar.empty()) {
            errores = true;
            Agregar(textoError, LineaSinEnviar(sinEnviar));
        }
        if (!Trim(textoError).isEmpty())
            Usar(FLibre).GrabarLogQ2Cli(textoError);
        Usar(FLista).Close();
        Habilitar(FAcepta, true);
        zafiro::ui::ProcessMessages();
        Vigente();

        // 13. Report.
        const QString tiempo = QStringLiteral("\n\rTiempo Total de Liquidación: \n\r") + TDtmGnLibre::TimeEllapsed(gDtHorInicProc, fin);
        Habilitar(FErrores, errores);
        if (errores)
            Mensaje(QStringLiteral("Proceso terminado con Errores.") + tiempo, zafiro::ui::TMsgIcon::Error);
        else
            Mensaje(QStringLiteral("Proceso terminado Exitosamente.") + tiempo, zafiro::ui::TMsgIcon::Information);
        Vigente();
    }

    // The list's rows, but the pairs the person left out.
    std::vector<TFilaCorrida> Filas(zafiro::suite::SClientDataSet& q) const
    {
        std::vector<TFilaCorrida> filas;
        filas.reserve(size_t(std::max(0, q.RecordCount())));
        zafiro::data::TField& codigo = q.FieldByName(QStringLiteral("COD_EMPL"));
        zafiro::data::TField& contrato = q.FieldByName(QStringLiteral("NRO_CONT"));
        zafiro::data::TField& nombre = q.FieldByName(QStringLiteral("NOM_EMPL"));
        zafiro::data::TField& apellido = q.FieldByName(QStringLiteral("APE_EMPL"));
        q.DisableControls();
        try {
            for (q.First(); !q.Eof(); q.Next()) {
                TFilaCorrida f{codigo.AsFloat(), contrato.AsString(),
                               Trim(nombre.AsString()) + QLatin1Char(' ') + Trim(apellido.AsString())};
                if (!E.Excluidos.count({f.DoCodEmpl, f.StNroCont}))
                    filas.push_back(std::move(f));
            }
            q.First();
        } catch (...) {
            q.EnableControls();
            throw;
        }
        q.EnableControls();
        return filas;
    }

    // The employees of the open batch and of the rows from pInDesde on, each once.
    static std::vector<double> SinEnviar(const TRecorrido& pRecorrido, const std::vector<TFilaCorrida>& pFilas, size_t pInDesde)
    {
        std::vector<double> codigos = pRecorrido.SinEnviar();
        for (size_t i = pInDesde; i < pFilas.size(); ++i)
            if (codigos.empty() || codigos.back() != pFilas[i].DoCodEmpl)
                codigos.push_back(pFilas[i].DoCodEmpl);
        return codigos;
    }

    void Lanzar(const TLoteCorrida& pLote, const QString& pStSentenciaLista)
    {
        Vigente();
        const size_t k = size_t(pLote.SmLote);
        gArCondiciones[k] = pLote.StCondicion;
        gArCantidades[k] = pLote.Cantidad();
        LanzarHilo(pLote.SmLote, pStSentenciaLista, E.Datos);
        ++E.SmHilosLanzados;
    }

    // 14. Clean-up, in all cases.
    void Limpiar()
    {
        FinalizarEstadoProceso();
        if (FLista)
            FLista->SetCommandText(FStSentencia);
        Habilitar(FAcepta, true);
        delete FVentana.data();
        E.SmLotesTerminados = EsperarLotes(FSmLotes);
        LimpiarHilos(std::max(FSmMaxHilos, FSmLotes));
        Usar(FLibre).LimpiarRegistroProc(Usar(FConexion), E.SmCodEmpr, E.Datos.InSessionID, E.Datos.Sesion.StCodiUsua,
                                         E.Datos.StNombProg);
    }

    // The way out of a stopped run: its threads are abandoned and its tracker released
    // already; what still lives of the form gets its statement and its buttons back.
    void TrasAbandono()
    {
        LimpiarHilos(kMaxHilos);
        if (FLista)
            FLista->SetCommandText(FStSentencia);
        if (FPaginas && FTabProgreso)
            FPaginas->SetTabVisible(FTabProgreso, false);
        Habilitar(FAcepta, true);
        delete FVentana.data();
    }

    TEnlaceCorrida& E;
    QPointer<QWidget> FDueno;
    QPointer<zafiro::suite::SDCOMConnection> FConexion;
    QPointer<TDtmGnLibre> FLibre;
    QPointer<zafiro::suite::SClientDataSet> FLista;
    QPointer<zafiro::suite::SClientDataSet> FCuenta;
    QPointer<zafiro::ui::TPageControl> FPaginas;
    QPointer<QWidget> FTabProgreso;
    QPointer<zafiro::ui::TGauge> FGauge;
    QPointer<QLabel> FLblNomEmpl, FLblEllapsed, FLblItemActual;
    QPointer<QWidget> FAcepta, FErrores;
    QPointer<TFrmInfoP50> FVentana;
    QString FStSentencia;
    int16_t FSmMaxHilos = 1;
    int16_t FSmLotes = 0;
    bool FBoAbandonada = false;
};

} // namespace

bool CorridaEnCurso()
{
    return gCorrida != nullptr;
}

void DetenerCorridaEnCurso()
{
    if (gCorrida)
        gCorrida->Abandonar();
}

void Liquidar(TEnlaceCorrida& pEnlace)
{
    if (gCorrida)
        return;
    if (!pEnlace.DCOMCnction || !pEnlace.DtmGnLibre || !pEnlace.QryNmCtrre || !pEnlace.QryCountGnDloge || !pEnlace.GgePorProc)
        throw zafiro::core::Exception(QStringLiteral("La preliquidación no está enlazada con su formulario."));
    TCorrida(pEnlace).Ejecutar();
}
