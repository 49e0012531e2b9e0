#include "platform/dac/DacBind.h"

namespace zafiro::dac {

QString BindableText(const QString& pStText)
{
    return pStText.isNull() ? QStringLiteral("") : pStText;
}

void BindTextsAsText(QSqlQuery& pQuery)
{
    const QVariantList values = pQuery.boundValues();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        // QVariant::isNull() is true only for a variant without a value; a null QString
        // inside a valid variant is what the driver would turn into NULL.
        if (!v.isNull() && v.typeId() == QMetaType::QString && v.toString().isNull())
            pQuery.bindValue(i, QStringLiteral(""));
    }
}

} // namespace zafiro::dac
