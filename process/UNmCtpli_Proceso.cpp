// The run and the two buttons that follow it: the progress refresh and the error report.
#include "process/UNmCtpli.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SesionSuite.h"
#include "host/ObjetosModulo.h"
#include "library/UGnLibre.h"
#include "monitor/UEstProc.h"
#include "platform/ui/PageControl.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli_Liquidar.h"

#include <QPushButton>

void TFrmNmCtpli::Liquidar()
{
    using namespace zafiro::suite;
    TEnlaceCorrida enlace;
    enlace.Dueno = this;
    enlace.DCOMCnction = DCOMCnction;
    enlace.DtmGnLibre = DtmGnLibre;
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
    enlace.Datos = {gInSessionID, FDtm.gDtFecInic, FDtm.gDtFecFina, FDtm.gDtFecPago, FDtm.gBoActCalendario,
                    FDtm.gBoValFecFina, gStNombProg, FDtm.gBoVerErrores};
    ::Liquidar(enlace);
    // The run sets these controls itself; the rules' mirror follows what it left.
    TEstadoNmCtpli& estado = FReglas->Estado();
    estado.BoAceptaHabilitado = BitBtnAcepta->isEnabled();
    estado.BoErroresHabilitado = BitBtnErrores->isEnabled();
    estado.BoProgresoVisible = pgeProceso->TabVisible(TbsGrdProgreso);
}

void TFrmNmCtpli::BitBtnActualizarClick()
{
    ActualizarEstadoProceso(DCOMCnction, zafiro::suite::EmpresaActual(), zafiro::suite::gInSessionID, GgePorProc, LblNomEmpl,
                            LblEllapsed, LblItemActual, gDtHorInicProc, nullptr, QString());
}

void TFrmNmCtpli::BitBtnErroresClick()
{
    using namespace zafiro::suite;
    if (!DtmGnLibre)
        return;
    const int16_t empresa = EmpresaActual();
    DtmGnLibre->gSmCodigoEmpresa = empresa;
    DtmGnLibre->gStCodUsua = gStCodiUsua;
    DtmGnLibre->gStCodProg = gStNombProg;
    DtmGnLibre->gStTituloRpt = QStringLiteral("Reporte de Errores Preliquidación de Tiempos");
    DtmGnLibre->gStRptDefinicion.clear();
    FDtm.QryGnEmpre->Close();
    FDtm.QryGnEmpre->Params()[0].SetAsSmallInt(empresa);
    FDtm.QryGnEmpre->Open();
    DtmGnLibre->GenerarRptError(gInSessionID, *FDtm.QryGnEmpre, false);
}
