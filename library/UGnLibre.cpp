#include "library/UGnLibre.h"

#include "contracts/SDatabase.h"
#include "contracts/SProvider.h"
#include "contracts/SQuery.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/ClientDataSet.h"

#include <iostream>

TDtmGnLibre::TDtmGnLibre(QObject* pOwner) : QObject(pOwner)
{
    setObjectName(QStringLiteral("DtmGnLibre"));

    CdsRptErrores = new zafiro::data::TClientDataSet(this);
    CdsRptErrores->setObjectName(QStringLiteral("CdsRptErrores"));
    CdsRptErrores->FieldDefs().Add(QStringLiteral("TXT_ERRO"), zafiro::data::TFieldType::ftString, 1024);
    CdsRptErrorAux = new zafiro::data::TClientDataSet(this);
    CdsRptErrorAux->setObjectName(QStringLiteral("CdsRptErrorAux"));
    CdsRptErrorAux->FieldDefs().Add(QStringLiteral("TEX_EROR"), zafiro::data::TFieldType::ftMemo);

    CrearConexion();
    CrearConsultasLog();

    gDtsProvider = new zafiro::suite::SProvider(this);
    gDtsProvider->setObjectName(QStringLiteral("DtsProvider"));
}

TDtmGnLibre::~TDtmGnLibre()
{
    // Errors still in the cache would otherwise be lost with it. A destructor must not
    // throw, so a failure of this last send is only reported.
    if (!QryInsGnDlogeCache || QryInsGnDlogeCache->ChangeCount() <= 0)
        return;
    try {
        AplicarLogCache();
        if (QryInsGnDlogeCache->ChangeCount() > 0)
            std::cerr << "TDtmGnLibre: " << QryInsGnDlogeCache->ChangeCount()
                      << " filas del log de errores (GN_DLOGE) no se pudieron enviar: "
                      << QryInsGnDlogeCache->ApplyErrors().join(QStringLiteral("; ")).toStdString() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "TDtmGnLibre: no se pudo enviar el log de errores pendiente (GN_DLOGE): " << e.what() << std::endl;
    }
}
