/*
 * Carries one lookup from showing the dialog to handing back the chosen row. FormShow has the
 * query run or the query-by-example opened, then fills the column chooser from the resulting
 * fields. Dataset events come back in through CdsTmpAfterOpen, which applies titles, and
 * Datos1DataChange, which decides whether Accept is enabled. Acceptance copies the current row
 * into the value list and, when one is set, into the destination dataset. Titles, permissions and
 * the calling component are module-wide variables shared between instances, so they must be set
 * before FormShow.
 */
#include "DLLUFORM_Reglas.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/StrUtils.h"
#include "platform/ui/DialogService.h"

using zafiro::core::Trim;
using zafiro::core::UpperCase;
using zafiro::data::TDataSetState;
using zafiro::data::TField;
using zafiro::ui::DialogService;

QString gStPermiteInsertar;
QString gStPermiteEditar;
QStringList gSlTitulos;
QPointer<QObject> gCmpLookUp;
QString gStUltimaBusqueda;
bool gBoDobleClick = false;

void LimpiarGlobalesCaptura()
{
    gStPermiteInsertar.clear();
    gStPermiteEditar.clear();
    gSlTitulos.clear();
    gCmpLookUp = nullptr;
    gStUltimaBusqueda.clear();
    gBoDobleClick = false;
}

namespace {

bool Editando(const zafiro::data::TDataSet& pDataSet)
{
    return pDataSet.State() == TDataSetState::dsEdit || pDataSet.State() == TDataSetState::dsInsert;
}

// The field's Tag is 1000 above its own while the dialog writes it, so that the
// destination's handlers can tell the dialog's writes from a user's.
class TMarcaEscritura {
public:
    // Example: a field with Tag 7 carries 1007 during the write and gets 7 back in the destructor,
    // also when the write throws.
    explicit TMarcaEscritura(TField& pCampo) : FCampo(pCampo), FInTag(pCampo.Tag()) { pCampo.SetTag(FInTag + 1000); }
    ~TMarcaEscritura() { FCampo.SetTag(FInTag); }
    TMarcaEscritura(const TMarcaEscritura&) = delete;
    TMarcaEscritura& operator=(const TMarcaEscritura&) = delete;

private:
    TField& FCampo;
    int FInTag;
};

} // namespace

TReglasCaptura::TReglasCaptura(zafiro::suite::IListaCodigos& pCmbCampos) : FCmbCampos(pCmbCampos)
{
    FCdsTmp.SetName(QStringLiteral("CdsTmp"));
    FCdsTmp.SetProviderName(QStringLiteral("DtsPTemporal"));
    FCdsTmp.SetCompany(0);
    FCdsTmp.AfterOpen = [this](zafiro::data::TDataSet*) { CdsTmpAfterOpen(); };
    FDatos1.setObjectName(QStringLiteral("Datos1"));
    // The dataset is attached before the two handlers are set, so attaching it cannot call
    // Datos1DataChange during construction.
    FDatos1.SetDataSet(&FCdsTmp);
    FDatos1.OnDataChange = [this](QObject*, TField*) { Datos1DataChange(); };
    // A closed query has no rows to accept either.
    FDatos1.OnStateChange = [this](QObject*) { Datos1DataChange(); };
}

TReglasCaptura::~TReglasCaptura()
{
    // The handlers capture this. Members are destroyed in reverse order, the strings before the
    // data source and the query, so an event raised during that teardown would otherwise reach
    // members that no longer exist.
    FCdsTmp.AfterOpen = nullptr;
    FDatos1.OnDataChange = nullptr;
    FDatos1.OnStateChange = nullptr;
}

QString TReglasCaptura::TextoVersion(double pDtHoy)
{
    // A date in 2031 gives "Versión 31.0 2031".
    return QStringLiteral("Versión ") + zafiro::core::FormatDateTime(QStringLiteral("YY"), pDtHoy) + QStringLiteral(".0 ") +
           zafiro::core::FormatDateTime(QStringLiteral("yyyy"), pDtHoy);
}

void TReglasCaptura::FormShow()
{
    FStVersion = TextoVersion(zafiro::core::Now());
    Avisar();
    // This must come before the chooser is filled, because the field list read below belongs to
    // the query that this step opens.
    if (FBoAbrir) {
        if (OnEjecutarConsulta)
            OnEjecutarConsulta();
    } else if (OnAbrirQbe) {
        OnAbrirQbe();
    }
    FCmbCampos.Limpiar();
    const auto& campos = FCdsTmp.Fields();
    for (int i = 0; i < campos.Count(); ++i) {
        const QString nombre = campos[i].FieldName();
        // A field beyond the end of the titles shows its own name. With two titles and three
        // fields, the third entry is the field name. The code is the field name in either case,
        // and edtBusquedaChange looks the column up by it.
        FCmbCampos.Agregar(i < gSlTitulos.size() ? gSlTitulos[i] : nombre, nombre);
    }
    if (FCmbCampos.Count() > 0)
        FCmbCampos.SetSeleccionado(0, true);
    FStBusqueda.clear();
    FStValor.clear();
    Avisar();
}

void TReglasCaptura::CdsTmpAfterOpen()
{
    if (!gSlTitulos.isEmpty()) {
        // Titles are applied to the columns all together or not at all: three titles for four
        // fields give the message and leave the labels as they were. OnColumnas is called in
        // either case.
        if (gSlTitulos.size() != FCdsTmp.FieldCount()) {
            DialogService().ShowMessage(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        } else {
            for (int i = 0; i < FCdsTmp.FieldCount(); ++i)
                FCdsTmp.Fields()[i].SetDisplayLabel(gSlTitulos[i]);
        }
    }
    if (OnColumnas)
        OnColumnas();
}

void TReglasCaptura::Datos1DataChange()
{
    const bool habilitado = FCdsTmp.Active() && FCdsTmp.RecordCount() > 0;
    // Data changes arrive on each move between rows, so the dialog is told only when the enabled
    // state flips.
    if (habilitado == FBoAceptarHabilitado)
        return;
    FBoAceptarHabilitado = habilitado;
    Avisar();
}

// Works through Variables line by line, pairing line i with Destino line i. Each name is trimmed
// and upper-cased in place, so the caller's lists come back normalised. The destination is not
// posted here: it stays in edit or insert state for the caller to post or cancel.
void TReglasCaptura::BitBtnAceptarClick()
{
    for (int i = 0; i < FVariables.size(); ++i) {
        const int linea = i + 1;
        const QString variable = UpperCase(Trim(FVariables[i]));
        if (variable.isEmpty()) {
            DialogService().ShowMessage(QStringLiteral("[Error en VARIABLES][Linea (%1) vacia ]").arg(linea));
            return;
        }
        FVariables[i] = variable;
        if (FDataSet) {
            bool existe = false;
            for (int c = 0; c < FCdsTmp.FieldCount() && !existe; ++c)
                existe = UpperCase(Trim(FCdsTmp.Fields()[c].FieldName())) == variable;
            if (!existe) {
                DialogService().ShowMessage(QStringLiteral("[Error en VARIABLES][no existe variable <%1> en Query ]").arg(variable));
                return;
            }
        }
        // Without a destination, a name that is not a field fails here with the field error.
        const QString valor = FCdsTmp.FieldByName(variable).AsString();
        // Appended before the destination is looked at, so the value is returned even when the
        // line then stops on an empty destination or is skipped for lack of permission.
        FValores.append(valor);
        if (!FDataSet)
            continue;

        QString destino;
        if (i < FDestino.size()) {
            destino = UpperCase(Trim(FDestino[i]));
            FDestino[i] = destino;
        }
        if (destino.isEmpty()) {
            DialogService().ShowMessage(QStringLiteral("[Error en DESTINO][Linea (%1) vacia ]").arg(linea));
            return;
        }
        // Normally only the first written line changes the state; later lines find the dataset
        // already editing and write to the same record. Rows present need the edit permission, an
        // empty dataset needs the insert one, and neither stands in for the other.
        if (!Editando(*FDataSet)) {
            if (!FDataSet->IsEmpty() && gStPermiteEditar == QLatin1String("S"))
                FDataSet->Edit();
            else if (FDataSet->IsEmpty() && gStPermiteInsertar == QLatin1String("S"))
                FDataSet->Insert();
        }
        if (!Editando(*FDataSet))
            continue; // no permission: nothing written, nothing said
        AsignarLookUp();
        TField& campo = FDataSet->FieldByName(destino);
        TMarcaEscritura marca(campo);
        campo.SetAsString(valor);
    }
}

void TReglasCaptura::AsignarLookUp()
{
    // A QPointer becomes null when its object is destroyed, so this covers both no caller and one
    // that has since gone.
    if (!gCmpLookUp)
        return;
    const QString campoLookUp = gCmpLookUp->property("LookUpField").toString();
    if (campoLookUp.isEmpty()) {
        gCmpLookUp->setProperty("ValorLookUp", QString());
        return;
    }
    if (const TField* campo = FCdsTmp.FindField(Trim(campoLookUp))) {
        gCmpLookUp->setProperty("ValorLookUp", campo->AsString());
        return;
    }
    DialogService().MessageBox(QStringLiteral(" Error de parametrización de componente [%1] campo LookUpField [%2] no "
                                              "encontrado en query de consulta ")
                                   .arg(gCmpLookUp->objectName(), campoLookUp),
                               QStringLiteral("Error"), zafiro::ui::TMsgIcon::Error, zafiro::ui::TMsgButtons::Ok);
}

bool TReglasCaptura::DBGrid1DblClick()
{
    if (!FCdsTmp.Active() || FCdsTmp.IsEmpty())
        return false;
    // Acceptance comes first: if it throws, gBoDobleClick keeps its earlier value and the dialog
    // is not told to close.
    BitBtnAceptarClick();
    gBoDobleClick = true;
    return true;
}

void TReglasCaptura::CmbCamposClick()
{
    FStBusqueda.clear();
    FStValor.clear();
    Avisar();
}

void TReglasCaptura::edtBusquedaKeyPress()
{
    // Must run before the key changes the text, since this copy is what edtBusquedaChange restores
    // after a refusal. If "12" becomes "12a" and the column refuses it, the box returns to "12".
    gStUltimaBusqueda = FStBusqueda;
}

void TReglasCaptura::edtBusquedaChange(const QString& pStTexto)
{
    FStBusqueda = pStTexto;
    if (pStTexto.isEmpty() || !FCdsTmp.Active()) {
        Avisar();
        return;
    }
    const int elegido = FCmbCampos.PrimerSeleccionado();
    TField* campo = elegido < 0 ? nullptr : FCdsTmp.FindField(FCmbCampos.Codigo(elegido));
    if (!campo) {
        Avisar();
        return;
    }
    zafiro::core::Variant buscado;
    try {
        // Converted to the column's own type first, so that a text the column cannot hold is
        // caught here and never reaches Locate.
        buscado = TField::CoerceValue(campo->DataType(), zafiro::core::Variant(pStTexto), campo->FieldName());
    } catch (const zafiro::core::Exception&) {
        // A text that is no value of the column is refused: the box goes back.
        FStBusqueda = gStUltimaBusqueda;
        // pStTexto may be a reference to FStValor itself (see SpeedButton1Click), so it must not
        // be read after this line.
        FStValor.clear();
        Avisar();
        return;
    }
    FCdsTmp.Locate(campo->FieldName(), buscado,
                   zafiro::data::TLocateOption::loCaseInsensitive | zafiro::data::TLocateOption::loPartialKey);
    Avisar();
}

void TReglasCaptura::SpeedButton1Click()
{
    // Saved here because no key press precedes this search; a refused value then puts the search
    // box back to what it showed.
    gStUltimaBusqueda = FStBusqueda;
    edtBusquedaChange(FStValor);
}

void TReglasCaptura::Avisar() const
{
    if (OnCambio)
        OnCambio();
}
