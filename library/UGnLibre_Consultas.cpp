// Query helpers of the general library: re-running parameterised datasets, the clauses
// of a statement, finding datasets and grid columns.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "contracts/SQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSet.h"
#include "platform/data/Params.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"

using zafiro::core::Variant;
using zafiro::data::TDataSet;
using zafiro::data::TFieldType;
using zafiro::data::TParam;
using zafiro::data::TParams;

namespace {

// The value in the parameter's declared type, or else in the value's own type.
void AsignarParametro(TParam& pParam, const Variant& pValor)
{
    switch (pParam.DataType()) {
    case TFieldType::ftString:
        pParam.SetAsString(pValor.ToString());
        return;
    case TFieldType::ftSmallint:
        pParam.SetAsSmallInt(static_cast<int16_t>(pValor.ToInt()));
        return;
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
        pParam.SetAsInteger(pValor.ToInt());
        return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftSingle:
        pParam.SetAsFloat(pValor.ToDouble());
        return;
    case TFieldType::ftDate:
        pParam.SetAsDate(zafiro::core::TDateTime(pValor.ToDouble()));
        return;
    case TFieldType::ftDateTime:
        pParam.SetAsDateTime(zafiro::core::TDateTime(pValor.ToDouble()));
        return;
    default:
        break;
    }
    switch (pValor.VarType() & zafiro::core::varTypeMask) {
    case zafiro::core::varSmallint:
        pParam.SetAsSmallInt(static_cast<int16_t>(pValor.ToInt()));
        return;
    case zafiro::core::varInteger:
    case zafiro::core::varShortInt:
    case zafiro::core::varByte:
    case zafiro::core::varWord:
    case zafiro::core::varLongWord:
    case zafiro::core::varUInt64:
        pParam.SetAsInteger(pValor.ToInt());
        return;
    case zafiro::core::varSingle:
    case zafiro::core::varDouble:
    case zafiro::core::varCurrency:
        pParam.SetAsFloat(pValor.ToDouble());
        return;
    case zafiro::core::varDate:
        pParam.SetAsDateTime(pValor.ToDate());
        return;
    case zafiro::core::varOleStr:
    case 72:
    case 74:
    case zafiro::core::varString:
    case zafiro::core::varUString:
        pParam.SetAsString(pValor.ToString());
        return;
    default:
        pParam.SetValue(pValor);
        return;
    }
}

// True iff every value is neither empty nor null and equals the parameter at its
// position; an empty list never holds.
bool MismosValores(const TParams& pParams, const std::vector<Variant>& pValores)
{
    if (pValores.empty())
        return false;
    for (size_t i = 0; i < pValores.size(); ++i) {
        const Variant& valor = pValores[i];
        // A position beyond the parameters is left for the assignment to refuse.
        if (valor.IsEmptyOrNull() || int(i) >= pParams.Count() || pParams.Items(int(i)).Value() != valor)
            return false;
    }
    return true;
}

void ReConsultarDataset(TDataSet& pDataSet, TParams& pParams, const std::vector<Variant>& pValores, bool pBoForzar)
{
    // The unchanged case is not re-run but still goes to the first record, as every other
    // case does: a caller that re-queries and then walks to the end must see every row.
    if (!pBoForzar && pDataSet.Active() && MismosValores(pParams, pValores)) {
        if (!pDataSet.IsEmpty())
            pDataSet.First();
        return;
    }
    pDataSet.Close();
    for (size_t i = 0; i < pValores.size(); ++i)
        if (!pValores[i].IsEmptyOrNull())
            AsignarParametro(pParams.Items(int(i)), pValores[i]);
    for (int i = 0; i < pParams.Count(); ++i) {
        const TParam& param = pParams.Items(i);
        if (param.ParamType() == zafiro::data::TParamType::ptInput && param.IsNull())
            throw zafiro::core::Exception(zafiro::core::Format(QStringLiteral("No se ha asignado el parámetro %d de la consulta %s"),
                                                               {i + 1, pDataSet.Name()}));
    }
    pDataSet.Open();
    if (pDataSet.Active() && !pDataSet.IsEmpty())
        pDataSet.First();
}

} // namespace

void TDtmGnLibre::ReConsultar(zafiro::data::TClientDataSet& pDataSet, const std::vector<Variant>& pValores)
{
    ReConsultarDataset(pDataSet, pDataSet.Params(), pValores, false);
}

void TDtmGnLibre::ReConsultar(zafiro::dac::TDacQuery& pDataSet, const std::vector<Variant>& pValores)
{
    ReConsultarDataset(pDataSet, pDataSet.Params(), pValores, false);
}

void TDtmGnLibre::ReConsultar(zafiro::data::TClientDataSet& pDataSet, const std::vector<Variant>& pValores,
                              bool pBoForzar)
{
    ReConsultarDataset(pDataSet, pDataSet.Params(), pValores, pBoForzar);
}

void TDtmGnLibre::ReConsultar(zafiro::dac::TDacQuery& pDataSet, const std::vector<Variant>& pValores, bool pBoForzar)
{
    ReConsultarDataset(pDataSet, pDataSet.Params(), pValores, pBoForzar);
}

QString TDtmGnLibre::SentenciaWhere(const zafiro::suite::SClientDataSet& pQry)
{
    const QString texto = pQry.CommandText();
    const QString mayusculas = zafiro::core::UpperCase(texto);
    const int inicio = zafiro::core::Pos(QStringLiteral("WHERE"), mayusculas);
    if (inicio == 0)
        return QString();
    int fin = int(texto.size());
    if (const int grupo = zafiro::core::Pos(QStringLiteral("GROUP BY"), mayusculas); grupo > 0)
        fin = grupo - 1;
    else if (const int orden = zafiro::core::Pos(QStringLiteral("ORDER BY"), mayusculas); orden > 0)
        fin = orden - 1;
    // The count leaves out the character just before the keyword (or the last one).
    return zafiro::core::Copy(texto, inicio, fin - inicio);
}

void TDtmGnLibre::VerOrden(zafiro::suite::SQuery& pQuery, const QString& pStFiltro)
{
    pQuery.Close();
    const QString texto = pQuery.SQL().Text();
    const int orden = zafiro::core::Pos(QStringLiteral("ORDER BY"), zafiro::core::UpperCase(texto));
    // One change for the whole edit, so that the parameters keep their values.
    pQuery.SQL().BeginUpdate();
    try {
        if (orden > 0) {
            const QString previo = texto.left(orden - 1);
            pQuery.SQL().Clear();
            pQuery.SQL().Add(previo);
        }
        if (!zafiro::core::Trim(pStFiltro).isEmpty())
            pQuery.SQL().Add(QStringLiteral(" ORDER BY ") + pStFiltro);
    } catch (...) {
        pQuery.SQL().EndUpdate();
        throw;
    }
    pQuery.SQL().EndUpdate();
    pQuery.Open();
}

TDataSet* TDtmGnLibre::BuscarDataset(TDataSet* pDataset)
{
    const QObject* duenno = pDataset ? pDataset->parent() : nullptr;
    if (!duenno || !duenno->objectName().contains(QLatin1Char('_')))
        return pDataset;
    QObject* modulo = zafiro::ui::Application().FindComponent(duenno->objectName());
    if (!modulo)
        return pDataset;
    QObject* componente = modulo->findChild<QObject*>(pDataset->Name());
    if (!componente)
        return pDataset;
    auto* encontrado = qobject_cast<TDataSet*>(componente);
    if (!encontrado)
        throw zafiro::core::EInvalidCast(QStringLiteral("Conversión de tipo no válida: '%1' no es un conjunto de datos")
                                             .arg(pDataset->Name()));
    return encontrado;
}

int32_t TDtmGnLibre::NumeroColumna(const zafiro::ui::TDBGrid& Grilla, const QString& NomCampo)
{
    // Past the last column, Items raises the list-index error the callers expect.
    for (int i = 0;; ++i)
        if (Grilla.Columns().Items(i).FieldName() == NomCampo)
            return i;
}
