/*
 * Fills a dataset from memory, a variant packet, XML or a file, and writes its records back out.
 * Every packet route ends in LoadPacketData, which swaps the data in and opens the dataset if it
 * was closed. FBoHasData records that data was supplied, and a plain Open fails without it. The
 * output routes share CurrentRows, so they write posted records only.
 */
#include "platform/data/ClientDataSet.h"

#include "platform/core/Exceptions.h"
#include "platform/data/XmlDataPacket.h"

#include <QFile>
#include <QSaveFile>

namespace zafiro::data {

using core::EDatabaseError;
using core::Variant;

TClientDataSet::TClientDataSet(QObject* pOwner) : TDataSet(pOwner)
{
    SetLogChanges(true);
}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::InternalOpen()
{
    if (!FBoHasData)
        throw EDatabaseError(QStringLiteral("Falta el proveedor o el paquete de datos"));
}

void TClientDataSet::InternalClose()
{
    // Also reached when an open fails, so a load that could not be opened leaves no data behind.
    FBoHasData = false;
    ClearRecords();
}

void TClientDataSet::CreateDataSet()
{
    if (FieldDefs().Count() == 0)
        throw EDatabaseError(QStringLiteral("No se puede crear el conjunto de datos '%1' sin definiciones de campos").arg(Name()));
    Close();
    // A copy, because ReplaceData assigns its argument to the very object that FieldDefs() refers
    // to.
    const TFieldDefs defs = FieldDefs();
    ReplaceData(defs, {});
    FBoHasData = true;
    OpenFromStore();
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    ClearRecords();
}

void TClientDataSet::LoadPacketData(TPacketData pData)
{
    // ReplaceData converts and checks every row before it touches the dataset.
    ReplaceData(pData.Defs, std::move(pData.Rows));
    FBoHasData = true;
    // On an open dataset ReplaceData has already refreshed the view. OpenFromStore does not call
    // InternalOpen, so a subclass is not asked to fetch again.
    if (!Active())
        OpenFromStore();
}

void TClientDataSet::LoadFromPacket(const Variant& pPacket)
{
    LoadPacketData(PacketFromVariant(pPacket));
}

std::vector<std::vector<Variant>> TClientDataSet::CurrentRows() const
{
    std::vector<std::vector<Variant>> rows;
    rows.reserve(size_t(StoreCount()));
    // Walks the store and not the view, so rows hidden by a filter are included.
    for (int i = 0; i < StoreCount(); ++i)
        if (!StoreDeleted(i))
            rows.push_back(StoreValues(i));
    return rows;
}

Variant TClientDataSet::Data() const
{
    CheckActive();
    return PacketToVariant(FieldDefs(), CurrentRows());
}

QString TClientDataSet::XMLData() const
{
    CheckActive();
    return QString::fromUtf8(WriteXmlDataPacket(FieldDefs(), CurrentRows()));
}

void TClientDataSet::SetXMLData(const QString& pStXml)
{
    LoadFromXml(pStXml.toUtf8());
}

void TClientDataSet::LoadFromXml(const QByteArray& pXml)
{
    LoadPacketData(ParseXmlDataPacket(pXml));
}

void TClientDataSet::LoadFromFile(const QString& pStFileName)
{
    QFile f(pStFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw core::EInOutError(QStringLiteral("No se puede abrir el archivo '%1': %2").arg(pStFileName, f.errorString()));
    // Tested before reading, so an oversized file is never brought into memory.
    if (f.size() > kMaxXmlPacketBytes)
        throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: el archivo '%1' supera el máximo de %2 bytes")
                                 .arg(pStFileName)
                                 .arg(kMaxXmlPacketBytes));
    const QByteArray xml = f.readAll();
    // readAll does not report a failure itself; what it returned may be incomplete.
    if (f.error() != QFileDevice::NoError)
        throw core::EInOutError(QStringLiteral("No se puede leer el archivo '%1': %2").arg(pStFileName, f.errorString()));
    LoadFromXml(xml);
}

void TClientDataSet::SaveToFile(const QString& pStFileName) const
{
    CheckActive();
    const QByteArray xml = WriteXmlDataPacket(FieldDefs(), CurrentRows());
    QSaveFile f(pStFileName);
    // QSaveFile writes to a temporary file that replaces the target in commit; if an earlier step
    // fails, the target is not touched.
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit())
        throw core::EInOutError(QStringLiteral("No se puede escribir el archivo '%1': %2").arg(pStFileName, f.errorString()));
}

} // namespace zafiro::data
