#pragma once
// TFrmInfoP50, the process information window ("Información del Proceso"): a small
// non-modal window that a long client-side loop feeds item by item. It shows the item
// in work, "n de total", the process message, the last error and the error count, the
// time of the last item and the time since the first, and a gauge whose colour runs from
// green through yellow to red and turns blue at the end.
//
// "Now" is the workstation's clock (core::Now). Inicializar and the operations that
// start an item process pending messages, so the window's buttons (and any other event)
// can run inside them. The stop button only sets ContinuarProceso to false: the caller
// decides whether to read it. Thread: user-interface thread only.
#include "monitor/Avance.h"
#include "platform/core/DateTime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
namespace zafiro::ui {
class TFramePacer;
class TGauge;
}

// The texts the window writes, as pure functions.
// Minutes, seconds and milliseconds of the span's time of day, without leading zeros:
// 1 h 2 min 3.004 s gives "2m:3s:4ms".
QString TextoUltimoTiempo(zafiro::core::TDateTime pDtLapso);
// The span's time of day as h'h':nn'm':ss's' (whole days dropped): "1h:05m:07s".
QString TextoTiempoTranscurrido(zafiro::core::TDateTime pDtLapso);
// The identification with the pattern "0", three blanks, the name.
QString TextoEmpleado(long double pIdentificacion, const QString& pNombre);

class TFrmInfoP50 : public QWidget {
    Q_OBJECT
public:
    // A window of its own (not a child widget), owned by pOwner; hidden until Inicializar.
    explicit TFrmInfoP50(QWidget* pOwner = nullptr);
    ~TFrmInfoP50() override;

    bool ContinuarProceso() const { return FContinuarProceso; }
    void SetContinuarProceso(bool pBoValor) { FContinuarProceso = pBoValor; }

    // Resets the display for pCantidadDeRegistros items and shows the window, unless its
    // owner is a window nobody sees (a batch job's form): then it stays hidden and
    // paints nothing, and works all the same. A total
    // below 1 raises Exception with a Spanish message and changes nothing.
    void Inicializar(int32_t pCantidadDeRegistros, bool pResetAll);
    void NombreItemActual(const QString& Value);
    void NombreItemActual(const QString& Value, int32_t pInRegActu);
    void EmpleadoActual(long double pIdentificacion, const QString& pNombre);
    void EmpleadoActual(long double pIdentificacion, const QString& pNombre, int32_t pInRegActu);
    void ItemActualTerminado();
    void EmpleadoActualTerminado();
    void EmpleadoActualTerminado(int32_t pInRegActu);
    void MensajeDelProceso(const QString& Value);
    void UltimoError(const QString& Value);
    void Finalizar();
    // Paints now what the window holds back (its texts and its bar are brought up to
    // date at most once a frame; see FramePacer.h).
    void Pintar();

    // Button handlers.
    void BDetenerProcesoClick();
    void BSalirClick();
    void SBVerDetallesClick();

    // State, for tests.
    int32_t ItemActual() const { return FItemActual; }
    int32_t ItemsAProcesar() const { return FItemsAProcesar; }
    int32_t NumeroDeErroresProducidos() const { return FNumeroDeErroresProducidos; }
    bool VerDetalles() const { return FVerDetalles; }
    double PasosDeColor() const { return FPasosDeColor; }
    const TColorAvance& Color() const { return FColor; }

private:
    void FormCreate();
    void AsignarItemActual(int32_t pInValor);
    void AsignarNumeroDeErrores(int32_t pInValor);
    void MostrarUltimoTiempo();
    void MostrarTiempoTranscurrido();
    void Terminar(int pInPosicion);
    void PintarColor();
    void Mostrar(QLabel* pLabel, const QString& pStTexto);
    QString Texto(const QLabel* pLabel) const; // the latest, painted or not
    void PintarTextos(bool pBoInmediato);

    zafiro::ui::TFramePacer* FPintor = nullptr; // child
    std::vector<std::pair<QLabel*, QString>> FTextos; // not yet on their labels

    bool FContinuarProceso = false;
    int32_t FItemActual = 0;
    int32_t FItemsAProcesar = 0;
    bool FHoraDeInicioTransAsignada = false;
    zafiro::core::TDateTime FHoraDeInicioTrans;
    zafiro::core::TDateTime FHoraDeInicioItem;
    int32_t FNumeroDeErroresProducidos = 0;
    bool FVerDetalles = false;
    TColorAvance FColor{0.0, 0.0};
    double FPasosDeColor = 0.0;

    QWidget* PSuperior = nullptr;
    QLabel* LNombreItemActual = nullptr;
    QLabel* LItemActual = nullptr;
    QLabel* LMensajeDelProceso = nullptr;
    QLabel* LUltimoError = nullptr;
    QLabel* LNumeroDeErroresProducidos = nullptr;
    QGroupBox* GBTiempos = nullptr;
    QWidget* FCuerpoTiempos = nullptr; // the box's area under its caption
    QWidget* PSuperior1 = nullptr;
    QLabel* LUltimoTiempo = nullptr;
    QLabel* LTiempoTranscurrido = nullptr;
    QWidget* PInferior1 = nullptr;
    zafiro::ui::TGauge* GBarraDeAvance = nullptr;
    QWidget* PInferior = nullptr;
    QPushButton* SBVerDetalles = nullptr;
    QPushButton* BDetenerProceso = nullptr;
    QPushButton* BSalir = nullptr;

public:
    // The window's label of the process message, which the run makes bold.
    QLabel* EtiquetaMensaje() const { return LMensajeDelProceso; }
};

// The module-wide reference to the window in use (the run's), or null.
extern QPointer<TFrmInfoP50> FrmInfoP50;
