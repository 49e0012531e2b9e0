#include "SClientDataSet.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/dac/SqlText.h"
#include "platform/data/DataPacket.h"
#include "platform/remote/ServerSession.h"

#include <atomic>

namespace zafiro::suite {

using core::Variant;

namespace {

std::atomic<SClientDataSet::TCompanyProvider> gCompanyProvider{nullptr};

Variant ParamsToVariant(const data::TParams& pParams)
{
    std::vector<Variant> items;
    items.reserve(size_t(pParams.Count()));
    for (int i = 0; i < pParams.Count(); ++i) {
        const data::TParam& p = pParams[i];
        items.push_back(Variant::ArrayOf({Variant(p.Name()), Variant(int32_t(p.DataType())),
                                          Variant(int32_t(p.ParamType())),
                                          p.Value().IsEmpty() ? Variant::Null() : p.Value()}));
    }
    return Variant::Array(std::move(items));
}

// Output parameters take what the server left in the list it got back, matched by name.
void TakeOutputValues(data::TParams& pParams, const Variant& pReturned)
{
    if (!pReturned.IsArray())
        return;
    for (const Variant& item : pReturned.Elements()) {
        if (!item.IsArray() || item.ArrayLength() < 4 || !item[0].IsText())
            continue;
        data::TParam* p = pParams.FindParam(item[0].RawText());
        if (p && (p->ParamType() == data::TParamType::ptOutput || p->ParamType() == data::TParamType::ptInputOutput
                  || p->ParamType() == data::TParamType::ptResult))
            p->SetValue(item[3]);
    }
}

} // namespace

SClientDataSet::SClientDataSet(QObject* pOwner) : TClientDataSet(pOwner) {}

SClientDataSet::~SClientDataSet() = default;

void SClientDataSet::SetCommandText(const QString& pStText)
{
    FStCommandText = pStText;
    QStringList nombres;
    try {
        nombres = dac::PrepareCommand(pStText, QString()).Names;
    } catch (const core::EDatabaseError&) {
        // Left without parameters; the server reports the statement's fault on open.
    }
    data::TParams nuevos;
    for (const QString& nombre : nombres) {
        if (const data::TParam* anterior = Params().FindParam(nombre))
            nuevos.Add(*anterior);
        else
            nuevos.CreateParam(data::TFieldType::ftUnknown, nombre, data::TParamType::ptInput);
    }
    Params() = std::move(nuevos);
}

void SClientDataSet::FieldsCreated(const std::vector<data::TField*>& pNewFields)
{
    TClientDataSet::FieldsCreated(pNewFields);
    for (data::TField* f : pNewFields)
        for (const TCampoPersistente& p : FCampos)
            if (core::SameText(p.StNombre, f->FieldName())) {
                if (!p.StTitulo.isEmpty())
                    f->SetDisplayLabel(p.StTitulo);
                f->SetRequired(p.BoRequerido);
                f->SetProviderFlags(p.Flags);
            }
}

void SClientDataSet::SetCompanyProvider(TCompanyProvider pProvider)
{
    gCompanyProvider = pProvider;
}

int16_t SClientDataSet::EffectiveCompany() const
{
    if (FSmCompany != 0)
        return FSmCompany;
    const TCompanyProvider provider = gCompanyProvider.load();
    return provider ? provider() : int16_t(0);
}

void SClientDataSet::InternalOpen()
{
    if (FStProviderName.isEmpty()) {
        TClientDataSet::InternalOpen();
        return;
    }
    if (!FRemoteServer)
        throw core::EDatabaseError(
            QStringLiteral("Falta la conexión remota del conjunto de datos '%1' (proveedor %2).").arg(Name(), FStProviderName));

    std::vector<Variant> args{Variant(FStProviderName), Variant(FStCommandText), ParamsToVariant(Params()),
                              Variant(EffectiveCompany())};
    const Variant packet = FRemoteServer->Call(QString::fromLatin1(remote::kGetRecordsMethod), args);
    // Checked whole before anything changes: a bad packet leaves the dataset as it was.
    data::TPacketData content = data::PacketFromVariant(packet);
    ReplaceData(content.Defs, std::move(content.Rows));
    TakeOutputValues(Params(), args[2]);
}

} // namespace zafiro::suite
