#include "process/NmCtpliReglas.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/QbeConsulta.h"
#include "contracts/SDCOMConnection.h"
#include "contracts/SesionSuite.h"
#include "contracts/ZfFecha.h"
#include "library/UGnLibre.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/ui/DialogService.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli_Liquidar.h"

using zafiro::core::Exception;
using zafiro::core::TDateTime;
using zafiro::core::Variant;
using zafiro::suite::SClientDataSet;

namespace {

constexpr int16_t kMaxHilos = 20;

QString Titulo()
{
    // The text is UTF-16 and ends in a zero, which is where fromUtf16 stops; this keeps the
    // accented letter intact.
    return QString::fromUtf16(kTituloNmCtpli);
}

void Informar(const QString& pStTexto)
{
    zafiro::ui::DialogService().MessageBox(pStTexto, Titulo(), zafiro::ui::TMsgIcon::Information, zafiro::ui::TMsgButtons::Ok);
}

} // namespace

// Both references are kept, not owned, so the data module and the query object must outlive this
// object.
TNmCtpliReglas::TNmCtpliReglas(TDtmNmCtpli& pDtm, zafiro::suite::TQbeConsulta& pQbe, QObject* pParent)
    : QObject(pParent), FDtm(pDtm), FQbe(pQbe)
{
}

TNmCtpliReglas::~TNmCtpliReglas() = default;

int16_t TNmCtpliReglas::Empresa() const
{
    // Read anew at each call, so a change of company takes effect with the next statement that
    // needs it.
    return zafiro::suite::EmpresaActual();
}

void TNmCtpliReglas::FormCreate()
{
    // The query object needs its dataset before PrepararConsulta initialises it. The dates are not
    // needed yet, because the work-group filter starts off and GenerarSql then parses none.
    FQbe.SetDataset(FDtm.QryNmCtrre);
    zafiro::suite::gStNombProg = QStringLiteral("ZNmCtpli");
    if (FnCreacionBase)
        FnCreacionBase();
    PrepararConsulta();
    Q_EMIT Cambio();
}

void TNmCtpliReglas::cmbEmpresaChange()
{
    const TDateTime hoy = zafiro::core::Date();
    // The final date and the payment date get the same value. The dates are announced before the
    // base form's handling runs, so the controls already show them by then.
    FEstado.StFecInic = zafiro::core::DateToStr(TDtmGnLibre::PrimerDiaDelMes(hoy));
    FEstado.StFecFina = zafiro::core::DateToStr(TDtmGnLibre::UltimoDiaDelMes(hoy));
    FEstado.StFecPago = zafiro::core::DateToStr(TDtmGnLibre::UltimoDiaDelMes(hoy));
    Q_EMIT Cambio();
    if (FnCambioEmpresaBase)
        FnCambioEmpresaBase();
    FEstado.BoProgresoVisible = false;
    Q_EMIT Cambio();
}

void TNmCtpliReglas::ZfFechaClick(int pInPicker, const QString& pStTexto)
{
    // The picker's text for no choice leaves the date as it was.
    if (pStTexto == QStringView(zafiro::suite::kFechaDesconocida))
        return;
    // Picker 1 writes the initial date, 2 the final date, and any other number the payment date.
    QString* destino = pInPicker == 1 ? &FEstado.StFecInic : pInPicker == 2 ? &FEstado.StFecFina : &FEstado.StFecPago;
    *destino = pStTexto;
    Q_EMIT Cambio();
}

void TNmCtpliReglas::SetFiltrarGrupo(bool pBoValor)
{
    // Setting the value it already has does nothing, which also ends the recursion when GenerarSql
    // switches the filter off.
    if (FEstado.BoFiltrarGrupo == pBoValor)
        return;
    FEstado.BoFiltrarGrupo = pBoValor;
    Q_EMIT Cambio();
    // Called explicitly because the form ignores the check box signals that its own refresh
    // causes.
    ChkFiltrargrutrClick();
}

void TNmCtpliReglas::ChkFiltrargrutrClick()
{
    PrepararConsulta();
}

void TNmCtpliReglas::BorrarFilaActual()
{
    SClientDataSet& qry = *FDtm.QryNmCtrre;
    if (!qry.Active() || qry.IsEmpty())
        return;
    if (zafiro::ui::DialogService().MessageBox(QStringLiteral("¿Eliminar el registro?"), Titulo(), zafiro::ui::TMsgIcon::Question,
                                               zafiro::ui::TMsgButtons::YesNo)
        != zafiro::ui::TMsgResult::Yes)
        return;
    const double codigo = qry.FieldByName(QStringLiteral("COD_EMPL")).AsFloat();
    const QString contrato = qry.FieldByName(QStringLiteral("NRO_CONT")).AsString();
    FExcluidos.insert({codigo, contrato});
    // Every row of the pair goes: the run would send the pair for any one of them.
    qry.Delete();
    for (qry.First(); !qry.Eof();) {
        if (qry.FieldByName(QStringLiteral("COD_EMPL")).AsFloat() == codigo
            && qry.FieldByName(QStringLiteral("NRO_CONT")).AsString() == contrato)
            qry.Delete();
        else
            qry.Next();
    }
    MostrarNroRegistros();
    DtsNmCtrreDataChange();
}

void TNmCtpliReglas::GenerarSql()
{
    FExcluidos.clear();
    SClientDataSet& qry = *FDtm.QryNmCtrre;
    if (FEstado.BoFiltrarGrupo) {
        SClientDataSet& tmp = *FDtm.QryTemporal;
        tmp.Close();
        tmp.SetCommandText(QStringLiteral(" "));
        tmp.SetCommandText(SentenciasNmCtpli::ChequeoGrupo());
        tmp.Params().ParamByName(QStringLiteral("FECINIC")).SetAsDateTime(zafiro::core::StrToDate(FEstado.StFecInic));
        tmp.Params().ParamByName(QStringLiteral("FECFINA")).SetAsDateTime(zafiro::core::StrToDate(FEstado.StFecFina));
        tmp.Params().ParamByName(QStringLiteral("CODEMPR")).SetAsSmallInt(Empresa());
        tmp.Params().ParamByName(QStringLiteral("CODEMP1")).SetAsSmallInt(Empresa());
        tmp.Open();
        if (!tmp.IsEmpty()) {
            SetFiltrarGrupo(false);
            Informar(QStringLiteral("Existen Empleados con Marcaciones en las fechas dadas, que no tienen Asociado el Grupo de "
                                    "Trabajo.\rFavor Actualizar la Informacion."));
        } else {
            qry.Close();
            qry.Params().ParamByName(QStringLiteral("FECINIC")).SetAsDateTime(zafiro::core::StrToDate(FEstado.StFecInic));
            qry.Params().ParamByName(QStringLiteral("FECFINA")).SetAsDateTime(zafiro::core::StrToDate(FEstado.StFecFina));
            qry.Open();
            if (qry.IsEmpty()) {
                SetFiltrarGrupo(false);
                Informar(QStringLiteral("No Existen Marcaciones en las fechas dadas."));
            }
        }
    }
    if (FEstado.BoFiltrarGrupo) {
        qry.Close();
        qry.SetCommandText(QStringLiteral(" "));
        qry.SetCommandText(SentenciasNmCtpli::GrupoTrabajo());
    } else {
        qry.SetCommandText(SentenciasNmCtpli::Simple());
    }
}

void TNmCtpliReglas::PrepararConsulta()
{
    GenerarSql();
    // Without the filter COD_GRUT only repeats the cost centre, so it is excluded from the query
    // fields. The test must follow GenerarSql, which may have changed the flag.
    if (FEstado.BoFiltrarGrupo)
        FQbe.ExcluirCampos().clear();
    else
        FQbe.ExcluirCampos().append(QStringLiteral("COD_GRUT"));
    FQbe.Inicializar(zafiro::suite::gBoUsuaAudi);
    Q_EMIT Cambio();
}

void TNmCtpliReglas::ZFDBQbe1SetupParametros()
{
    // A new query of the list brings back the rows the person deleted.
    FExcluidos.clear();
    // A date that does not convert stops the list, naming the date as Accept does: left
    // silent, the list kept the previous period and looked like this one.
    TDateTime inicio, fin;
    if (!zafiro::core::TryStrToDate(FEstado.StFecInic, inicio))
        throw zafiro::core::Exception(QStringLiteral("Formato de Fecha Inicial No Válido"));
    if (!zafiro::core::TryStrToDate(FEstado.StFecFina, fin))
        throw zafiro::core::Exception(QStringLiteral("Formato de Fecha Final No Válido"));
    FDtm.QryNmCtrre->Params().ParamByName(QStringLiteral("FECINIC")).SetAsDateTime(inicio);
    FDtm.QryNmCtrre->Params().ParamByName(QStringLiteral("FECFINA")).SetAsDateTime(fin);
}

void TNmCtpliReglas::MostrarNroRegistros()
{
    const QString formato = QString::fromUtf16(kNroRegistros);
    // Zero is the caption for a closed dataset; the count is asked for only when it is active.
    // With 12 rows the text becomes " Nro. Registros: 12 ".
    FEstado.StNroRegistros = zafiro::core::Format(formato, {Variant(int32_t(0))});
    FEstado.BoAceptaHabilitado = true;
    if (FDtm.QryNmCtrre->Active())
        FEstado.StNroRegistros = zafiro::core::Format(formato, {Variant(int32_t(FDtm.QryNmCtrre->RecordCount()))});
    Q_EMIT Cambio();
}

void TNmCtpliReglas::DtsNmCtrreStateChange()
{
    // A new list ends the last run's outcome on the progress tab; the run's own reopening
    // of the list does not.
    if (FDtm.QryNmCtrre->Active() && !CorridaEnCurso())
        FEstado.BoProgresoVisible = false;
    MostrarNroRegistros();
}

void TNmCtpliReglas::DtsNmCtrreDataChange()
{
    // Accept needs an open list with at least one row; the active test comes first, so a closed
    // dataset is not asked whether it is empty.
    FEstado.BoAceptaHabilitado = FDtm.QryNmCtrre->Active() && !FDtm.QryNmCtrre->IsEmpty();
    Q_EMIT Cambio();
}

bool TNmCtpliReglas::ValidarCampos()
{
    // Returns true or throws, never false. The first date that cannot be read ends the method with
    // its own message, before the thread maximum is touched.
    FDtm.gBoActCalendario = FEstado.BoActCalendario;
    FDtm.gBoSeleTurno = FEstado.BoSeleTurno;
    FDtm.gBoValFecFina = FEstado.BoValFecFina;
    TDateTime fecha;
    if (!zafiro::core::TryStrToDate(FEstado.StFecInic, fecha))
        throw Exception(QStringLiteral("Formato de Fecha Inicial No Válido"));
    FDtm.gDtFecInic = fecha;
    if (!zafiro::core::TryStrToDate(FEstado.StFecFina, fecha))
        throw Exception(QStringLiteral("Formato de Fecha Final No Válido"));
    FDtm.gDtFecFina = fecha;
    if (!zafiro::core::TryStrToDate(FEstado.StFecPago, fecha))
        throw Exception(QStringLiteral("Formato de Fecha Pago No Válido"));
    FDtm.gDtFecPago = fecha;
    FDtm.gBoVerErrores = FEstado.BoVerErrores;

    // Starts again from one thread, so that a missing program row does not leave the value of an
    // earlier run.
    gSmMaxHilos = 1;
    SClientDataSet& progr = *FDtm.QrGnProgr;
    progr.Close();
    progr.Params().ParamByName(QStringLiteral("PCODPROG")).SetAsString(zafiro::core::Trim(zafiro::suite::gStNombProg.toUpper()));
    progr.Open();
    if (!progr.IsEmpty()) {
        const int16_t maximo = int16_t(progr.FieldByName(QStringLiteral("TIP_DOCU")).AsInteger());
        // A TIP_DOCU of 8 gives 8 threads, 35 is cut to 20, and 0 leaves the single thread set
        // above.
        if (maximo > 0)
            gSmMaxHilos = std::min(maximo, kMaxHilos);
    }
    return true;
}

void TNmCtpliReglas::BitBtnAceptaClick()
{
    // A second Accept during a run does nothing: no check of the fields (it would reread the
    // thread maximum the run is using) and no mirror of the controls the run has changed.
    if (CorridaEnCurso())
        return;
    if (ValidarCampos() && FnLiquidar)
        FnLiquidar();
}

void TNmCtpliReglas::BitBtnActualizarClick()
{
    if (FnActualizar)
        FnActualizar();
}

void TNmCtpliReglas::BitBtnErroresClick()
{
    if (FnErrores)
        FnErrores();
}

void TNmCtpliReglas::CBSeleTurnoClick()
{
    // The shift button is usable only while the shift option is ticked.
    FEstado.BoTurnosHabilitado = FEstado.BoSeleTurno;
    Q_EMIT Cambio();
}

void TNmCtpliReglas::BttTurnosClick()
{
    if (!FnElegirTurnos)
        return;
    const std::optional<QStringList> turnos = FnElegirTurnos();
    // Cancelling keeps the earlier selection, whereas accepting with no shifts chosen replaces it
    // with an empty list.
    if (!turnos)
        return;
    FDtm.gStrTurnos->clear();
    *FDtm.gStrTurnos = *turnos;
}

void TNmCtpliReglas::BtnPruebaClick()
{
    ProbarServicioWeb();
}

void TNmCtpliReglas::ProbarServicioWeb()
{
    // ValidarCampos has to come first, because the call takes its dates and the calendar flag from
    // the data module, not from the state.
    if (!ValidarCampos() || !Conexion)
        return;
    // Two arguments: an array that starts with the operation's name and continues with the
    // statement and run values in a fixed order, and an empty array.
    std::vector<Variant> args{
        Variant::ArrayOf({Variant(QStringLiteral("ProcesarService")), Variant(FDtm.QryNmCtrre->CommandText().trimmed()),
                          Variant(FDtm.gDtFecInic), Variant(FDtm.gDtFecFina), Variant(FDtm.gDtFecPago),
                          Variant(FDtm.gBoActCalendario), Variant(true)}),
        Variant::Array()};
    Conexion->Call(QStringLiteral("Generic"), args);
}
