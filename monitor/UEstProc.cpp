#include "monitor/UEstProc.h"

#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "library/UGnLibre.h"
#include "monitor/IntervalosProceso.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/core/Thread.h"
#include "platform/data/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/ProcessMessages.h"

#include <QLabel>
#include <QTimer>

using zafiro::core::Exception;
using zafiro::core::TDateTime;
using zafiro::core::Variant;
using zafiro::data::TFieldType;

// The timer is only configured here. It starts in ActualizarEstado, and only in remote mode.
TEstTimer::TEstTimer(QObject* pParent) : QObject(pParent), FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("EstTimer"));
    FTimer->setInterval(IntervalosProceso().InSondeoMs);
    FTimer->setSingleShot(false);
    zafiro::ui::ConnectHandler(FTimer, &QTimer::timeout, this, [this] { TimerActualizar(FTimer); });
}

TEstTimer::~TEstTimer() = default;

bool TEstTimer::TimerActivo() const
{
    return FTimer->isActive();
}

int TEstTimer::IntervaloTimer() const
{
    return FTimer->interval();
}

void TEstTimer::Inicializar(zafiro::ui::TGauge* pBarra, int32_t pInCantReg, QLabel* pLblInformacion, QLabel* pLblTiempo,
                            QLabel* pLblItemActual, QLabel* pLblDesProc, bool pBoLocal)
{
    if (pInCantReg < 1)
        throw Exception(QStringLiteral("El estado del proceso necesita al menos un elemento que procesar (se recibió %1).")
                            .arg(pInCantReg));
    FBoLocal = pBoLocal;
    if (FBoLocal) {
        delete FKdsGnRgpro;
        FKdsGnRgpro = new zafiro::data::TClientDataSet(this);
    } else {
        delete FCdsGnRgpro;
        FCdsGnRgpro = new zafiro::suite::SClientDataSet(this);
        FCdsGnRgpro->Params().Clear();
    }
    FCantRegis = pInCantReg;
    FInSondeos = 0;
    Enlazar(pBarra, pLblInformacion, pLblTiempo, pLblItemActual, pLblDesProc);
    // A later Inicializar may follow a settings change (tests).
    FTimer->setInterval(IntervalosProceso().InSondeoMs);

    if (FLblInfo)
        FLblInfo->setText(QString());
    if (FLblTiempo)
        FLblTiempo->setText(QStringLiteral("0D:0H:0M:0S"));
    if (FLblItemActual)
        FLblItemActual->setText(TextoDeAvance(0, pInCantReg));
    if (pLblDesProc)
        pLblDesProc->setText(QStringLiteral("Procesando..."));
    if (FBarra) {
        FBarra->SetMaxValue(pInCantReg);
        FBarra->SetProgress(0);
    }
    FColor = TColorAvance{};
    PintarColor();
    FPasosDeColor = PasosDeColor(pInCantReg);
}

void TEstTimer::ActualizarEstado(zafiro::suite::SDCOMConnection* pDcomClient, int16_t pSmCodEmpr, int32_t pInSessionID,
                                 zafiro::ui::TGauge* pBarra, QLabel* pLblInformacion, QLabel* pLblTiempo,
                                 QLabel* pLblItemActual, TDateTime pDtHorInic, QLabel* pLblDesProc,
                                 const QString& pStResRgpr)
{
    FDComCnction = pDcomClient;
    FCodEmpr = pSmCodEmpr;
    FInSessionID = pInSessionID;
    Enlazar(pBarra, pLblInformacion, pLblTiempo, pLblItemActual, pLblDesProc);
    FDtHorInic = pDtHorInic;
    FTimer->stop();
    FStKeyPrg = pStResRgpr;
    const QPointer<TEstTimer> vivo(this);
    ActEstado();
    if (vivo && !FBoLocal)
        FTimer->start();
}

void TEstTimer::Enlazar(zafiro::ui::TGauge* pBarra, QLabel* pLblInformacion, QLabel* pLblTiempo, QLabel* pLblItemActual,
                        QLabel* pLblDesProc)
{
    // Null unbinds these four controls, and the painting code then skips them. The controls remain
    // the caller's and must outlive their use here or be rebound first.
    FBarra = pBarra;
    FLblInfo = pLblInformacion;
    FLblTiempo = pLblTiempo;
    FLblItemActual = pLblItemActual;
    if (pLblDesProc) // an absent stage label keeps the earlier binding
        FLblDesProc = pLblDesProc;
}

void TEstTimer::FinalizarEstado()
{
    FTimer->stop();
}

void TEstTimer::TimerActualizar(QObject* /*Sender*/)
{
    ActEstado();
}

// Remote runs take the time from the server and local runs from this machine. The start time given
// to ActualizarEstado has to come from the same clock, or the elapsed time would include the
// difference between the two.
TDateTime TEstTimer::Ahora()
{
    if (FBoLocal)
        return zafiro::core::Now();
    if (!FDComCnction)
        throw Exception(QStringLiteral("El estado del proceso no tiene una conexión con el servidor."));
    std::vector<Variant> sinArgumentos;
    return FDComCnction->AppServer().Call(QStringLiteral("BuscarFechaServidor"), sinArgumentos).ToDate();
}

void TEstTimer::ActEstado()
{
    zafiro::data::TDataSet* filas = nullptr;
    if (FBoLocal) {
        if (!FKdsGnRgpro || !FKdsGnRgpro->FindField(QStringLiteral("COD_EMPL")))
            return; // nothing registered yet
        filas = FKdsGnRgpro;
    } else {
        if (!FCdsGnRgpro)
            throw Exception(QStringLiteral("El estado del proceso no se ha inicializado."));
        if (!FDComCnction)
            throw Exception(QStringLiteral("El estado del proceso no tiene una conexión con el servidor."));
        FCdsGnRgpro->Close();
        FCdsGnRgpro->SetRemoteServer(FDComCnction.data());
        FCdsGnRgpro->SetProviderName(QStringLiteral("DtsPGnRgpro"));
        auto& params = FCdsGnRgpro->Params();
        if (params.Count() == 0) {
            using zafiro::data::TParamType;
            params.CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), TParamType::ptInput);
            params.CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_RMT_IPRO"), TParamType::ptInput);
            params.CreateParam(TFieldType::ftString, QStringLiteral("PST_COD_PROG"), TParamType::ptInput);
            params.CreateParam(TFieldType::ftString, QStringLiteral("PST_COD_USUA"), TParamType::ptInput);
        }
        params.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(FCodEmpr);
        params.ParamByName(QStringLiteral("PIN_RMT_IPRO")).SetAsInteger(FInSessionID);
        FCdsGnRgpro->Open();
        filas = FCdsGnRgpro;
        ++FInSondeos;
    }

    const QString clave = zafiro::core::Trim(FStKeyPrg);
    if (!clave.isEmpty())
        filas->Locate(QStringLiteral("RES_RGPR"), Variant(clave), zafiro::data::TLocateOption::loCaseInsensitive);

    const int32_t hechos = filas->FieldByName(QStringLiteral("NRO_REGI")).AsInteger();
    if (hechos > 0) {
        if (FLblInfo)
            FLblInfo->setText(filas->FieldByName(QStringLiteral("COD_EMPL")).AsString() + QLatin1Char(' ')
                              + zafiro::core::Trim(filas->FieldByName(QStringLiteral("NOM_EMPL")).AsString()));
        const TDateTime ahora = Ahora();
        if (FLblTiempo)
            FLblTiempo->setText(TDtmGnLibre::TimeEllapsed(FDtHorInic, ahora));
        const int32_t total = filas->FieldByName(QStringLiteral("NUM_RGPR")).AsInteger();
        if (total > 0 && total != FCantRegis) {
            FCantRegis = total;
            if (FBarra)
                FBarra->SetMaxValue(total);
        }
        if (FLblDesProc) {
            const QString etapa = zafiro::core::Trim(filas->FieldByName(QStringLiteral("DES_RGPR")).AsString());
            if (!etapa.isEmpty())
                FLblDesProc->setText(etapa);
        }
        if (FBarra)
            FBarra->SetProgress(hechos);
        if (FLblItemActual)
            FLblItemActual->setText(TextoDeAvance(hechos, FCantRegis));
        if (FBarra)
            DarPasoDeColor(FColor, FBarra->Progress(), FBarra->MaxValue(), FPasosDeColor);
        PintarColor();
        if (FBarra)
            FBarra->repaint();
        const QPointer<TEstTimer> vivo(this);
        zafiro::ui::ProcessMessages();
        if (!vivo)
            return; // released by an event handled just now
    }
    if (!FBoLocal) {
        const int pausa = IntervalosProceso().InPausaSondeoMs;
        zafiro::core::Sleep(uint32_t(pausa));
        zafiro::core::Sleep(uint32_t(pausa));
    }
}

void TEstTimer::PintarColor()
{
    if (FBarra)
        FBarra->SetForeColor(ColorDeAvance(FColor));
}

void TEstTimer::RegistrarProceso(const QString& pStCodUsua, const QString& pStCodProg, int32_t pInIdProc,
                                 int16_t pSmCodEmpr, double pDoCodEmpl, const QString& pStNomEmpl, int32_t pSmNroRegi,
                                 const QString& pStResRgpr, const QString& pStDesRgpr, TDateTime pDtFecRgpr,
                                 int32_t pInNumRgpr)
{
    if (!FBoLocal)
        return;
    if (!FKdsGnRgpro)
        FKdsGnRgpro = new zafiro::data::TClientDataSet(this);
    const int32_t total = pInNumRgpr == 0 ? FCantRegis : pInNumRgpr;
    if (!FKdsGnRgpro->Active()) {
        auto& defs = FKdsGnRgpro->FieldDefs();
        defs.Clear();
        defs.Add(QStringLiteral("RMT_IPRO"), TFieldType::ftInteger);
        defs.Add(QStringLiteral("COD_EMPR"), TFieldType::ftSmallint);
        defs.Add(QStringLiteral("COD_EMPL"), TFieldType::ftFloat);
        defs.Add(QStringLiteral("NOM_EMPL"), TFieldType::ftString, 128);
        defs.Add(QStringLiteral("NRO_REGI"), TFieldType::ftInteger);
        defs.Add(QStringLiteral("COD_USUA"), TFieldType::ftString, 8);
        defs.Add(QStringLiteral("COD_PROG"), TFieldType::ftString, 8);
        defs.Add(QStringLiteral("RES_RGPR"), TFieldType::ftString, 1);
        defs.Add(QStringLiteral("DES_RGPR"), TFieldType::ftString, 255);
        defs.Add(QStringLiteral("FEC_RGPR"), TFieldType::ftDateTime);
        defs.Add(QStringLiteral("NUM_RGPR"), TFieldType::ftFloat);
        FKdsGnRgpro->CreateDataSet();
    }
    try {
        zafiro::data::TClientDataSet& k = *FKdsGnRgpro;
        k.EmptyDataSet();
        k.Insert();
        k.FieldByName(QStringLiteral("NRO_REGI")).SetAsInteger(pSmNroRegi);
        k.FieldByName(QStringLiteral("COD_EMPL")).SetAsFloat(pDoCodEmpl);
        k.FieldByName(QStringLiteral("NOM_EMPL")).SetAsString(pStNomEmpl);
        k.FieldByName(QStringLiteral("RES_RGPR")).SetAsString(pStResRgpr);
        k.FieldByName(QStringLiteral("DES_RGPR")).SetAsString(pStDesRgpr);
        k.FieldByName(QStringLiteral("FEC_RGPR")).SetAsDateTime(pDtFecRgpr);
        k.FieldByName(QStringLiteral("NUM_RGPR")).SetAsFloat(total);
        k.FieldByName(QStringLiteral("COD_EMPR")).SetAsInteger(pSmCodEmpr);
        k.FieldByName(QStringLiteral("RMT_IPRO")).SetAsInteger(pInIdProc);
        k.FieldByName(QStringLiteral("COD_PROG")).SetAsString(pStCodProg);
        k.FieldByName(QStringLiteral("COD_USUA")).SetAsString(pStCodUsua);
        k.Post();
    } catch (const std::exception& e) {
        FKdsGnRgpro->Cancel();
        throw Exception(QStringLiteral("Iniciar Registro del Proceso: ") + QString::fromUtf8(e.what()));
    }
    ActualizarEstado(FDComCnction.data(), pSmCodEmpr, pInIdProc, FBarra, FLblInfo, FLblTiempo, FLblItemActual, FDtHorInic,
                     nullptr, QString());
}

namespace {
// A QPointer, because the application object owns the tracker and may destroy it first; the
// functions below then see null and do nothing.
QPointer<TEstTimer> gEstTimer;
}

void InicializarEstadoProceso(zafiro::ui::TGauge* pBarra, int32_t pInCantReg, QLabel* pLblInformacion, QLabel* pLblTiempo,
                              QLabel* pLblItemActual, QLabel* pLblDesProc, bool pBoLocal)
{
    // The only place that creates the tracker. Later runs reuse it, and updates or a finish before
    // the first run have no effect.
    if (!gEstTimer)
        gEstTimer = zafiro::ui::Application().Own(std::make_unique<TEstTimer>());
    gEstTimer->Inicializar(pBarra, pInCantReg, pLblInformacion, pLblTiempo, pLblItemActual, pLblDesProc, pBoLocal);
}

void ActualizarEstadoProceso(zafiro::suite::SDCOMConnection* pDcomClient, int16_t pSmCodEmpr, int32_t pInSessionID,
                             zafiro::ui::TGauge* pBarra, QLabel* pLblInformacion, QLabel* pLblTiempo,
                             QLabel* pLblItemActual, TDateTime pDtHorInic, QLabel* pLblDesProc, const QString& pStResRgpr)
{
    if (gEstTimer)
        gEstTimer->ActualizarEstado(pDcomClient, pSmCodEmpr, pInSessionID, pBarra, pLblInformacion, pLblTiempo,
                                    pLblItemActual, pDtHorInic, pLblDesProc, pStResRgpr);
}

void FinalizarEstadoProceso()
{
    if (gEstTimer)
        gEstTimer->FinalizarEstado();
}

TEstTimer* EstadoProceso()
{
    return gEstTimer.data();
}

void LiberarEstadoProceso()
{
    if (!gEstTimer)
        return;
    TEstTimer* t = gEstTimer.data();
    gEstTimer.clear();
    t->FinalizarEstado();
    if (auto* app = zafiro::ui::TApplication::Instance(); app && app->Owns(t))
        app->Release(t);
    else
        delete t;
}
