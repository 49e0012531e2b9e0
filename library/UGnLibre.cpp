/*
 * Sets up the data module's shared objects: the two client error lists, the library connection,
 * the log statements and the provider. Most are children of the module and go with it.
 */
#include "library/UGnLibre.h"

#include "contracts/SDatabase.h"
#include "contracts/SProvider.h"
#include "contracts/SQuery.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/ClientDataSet.h"
#include "platform/report/Report.h"


TDtmGnLibre::TDtmGnLibre(QObject* pOwner) : QObject(pOwner)
{
    setObjectName(QStringLiteral("DtmGnLibre"));

    CdsRptErrores = new zafiro::data::TClientDataSet(this);
    CdsRptErrores->setObjectName(QStringLiteral("CdsRptErrores"));
    CdsRptErrores->FieldDefs().Add(QStringLiteral("TXT_ERRO"), zafiro::data::TFieldType::ftString, 1024);
    CdsRptErrorAux = new zafiro::data::TClientDataSet(this);
    CdsRptErrorAux->setObjectName(QStringLiteral("CdsRptErrorAux"));
    CdsRptErrorAux->FieldDefs().Add(QStringLiteral("TEX_EROR"), zafiro::data::TFieldType::ftMemo);
    // RptErrores already exists here, because its initializer in the class declaration runs before
    // this body; the list it prints is created only above.
    RptErrores->SetDataSet(QStringLiteral("CdsRptErrores"), CdsRptErrores);

    CrearConexion();
    CrearConsultasLog();

    gDtsProvider = new zafiro::suite::SProvider(this);
    gDtsProvider->setObjectName(QStringLiteral("DtsProvider"));
}

// This body runs before QObject deletes the children.
TDtmGnLibre::~TDtmGnLibre()
{
    // Errors still in the cache would otherwise be lost with it.
    EnviarCachePendiente();
}
