#include "library/UGnLibre.h"

TDtmGnLibre::TDtmGnLibre(QObject* pOwner) : QObject(pOwner)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
}

TDtmGnLibre::~TDtmGnLibre() = default;
