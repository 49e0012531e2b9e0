#pragma once
// TClientDataSet: the in-memory dataset. Its data comes from CreateDataSet (empty, from
// FieldDefs), from a data packet (the remote variant form or the XML data packet) or
// from a subclass's InternalOpen (remote providers). Changes are logged by default:
// ChangeCount, MergeChangeLog and CancelUpdates work on that log.
//
// Closing drops the data, as the platform does: opening again without a provider
// raises "Falta el proveedor o el paquete de datos". Every load checks the whole packet
// first; on any error the dataset keeps its data, fields, state and position.
#include "platform/data/DataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Params.h"

namespace zafiro::data {

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* pOwner = nullptr);
    ~TClientDataSet() override;

    // Creates an empty dataset from FieldDefs() and opens it (closing it first).
    // EDatabaseError when there are no field definitions.
    void CreateDataSet();
    // Removes every record and the change log (open datasets only).
    void EmptyDataSet();

    int ChangeCount() const { return ChangeLogCount(); }
    void MergeChangeLog() { MergeChanges(); }
    void CancelUpdates() { RevertChanges(); }
    using TDataSet::LogChanges;
    using TDataSet::SetLogChanges;

    // Parameters for the provider (by name and by position).
    TParams& Params() { return FParams; }
    const TParams& Params() const { return FParams; }

    // The remote form (see DataPacket.h). Loading replaces fields and rows and leaves
    // the dataset open on its first record.
    void LoadFromPacket(const core::Variant& pPacket);
    core::Variant Data() const; // the current records (no change log); open datasets only
    void SetData(const core::Variant& pPacket) { LoadFromPacket(pPacket); }

    // The XML data packet (see XmlDataPacket.h).
    QString XMLData() const; // open datasets only
    void SetXMLData(const QString& pStXml);
    void LoadFromXml(const QByteArray& pXml);
    // EInOutError when the file cannot be read or written; saving writes a complete
    // file or leaves the old one in place.
    void LoadFromFile(const QString& pStFileName);
    void SaveToFile(const QString& pStFileName) const;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    // Loads what a provider or a packet brought (checked first, then swapped in).
    void LoadPacketData(TPacketData pData);
    // The current records of the store, in order, without the deleted ones.
    std::vector<std::vector<core::Variant>> CurrentRows() const;

private:
    TParams FParams;
    bool FBoHasData = false;
};

} // namespace zafiro::data
