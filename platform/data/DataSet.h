#pragma once
// TDataSet: an in-memory record store with a cursor, fields, filter, editing, an
// optional change log and data-source notifications.
//
// Records are rows of variants in field-definition order. The view is the list of
// records that pass the filter; RecNo, RecordCount, navigation and Locate work on the
// view. Bof/Eof follow the platform: First sets Bof, Next past the last record sets Eof
// and stays on the last one; both are true on an empty view.
//
// Subclasses supply the rows: override InternalOpen() to fill FieldDefs() and call
// SetRecords() (or keep what is already in the store), InternalClose() to release
// them, and InternalPost()/InternalDelete() to write a change elsewhere before the
// store takes it (throwing there leaves the dataset as it was).
//
// Thread: a dataset and its fields belong to the thread that uses them; nothing here
// is locked. Errors are core::EDatabaseError unless said otherwise.
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace zafiro::data {

class TDataSource;
class TDataSetPrivate;
class TChangeLog;

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* pOwner = nullptr);
    ~TDataSet() override;

    // Component name (the QObject's objectName).
    QString Name() const { return objectName(); }
    void SetName(const QString& pStName) { setObjectName(pStName); }

    // Open runs BeforeOpen, InternalOpen, builds the fields and the view, stands on the
    // first record and runs AfterOpen. A failure leaves the dataset closed. Close
    // discards a pending edit.
    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool pBoValue) { pBoValue ? Open() : Close(); }
    TDataSetState State() const;

    // Navigation posts a pending edit first (CheckBrowseMode).
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int pInDistance); // returns the distance moved
    bool Eof() const;
    bool Bof() const;
    int RecNo() const; // 1-based position in the view; -1 when closed, empty or inserting
    void SetRecNo(int pInValue);
    int RecordCount() const; // records in the view
    bool IsEmpty() const;
    TBookmark Bookmark() const; // 0 when there is no current record
    bool GotoBookmark(TBookmark pBookmark); // false when the record is gone or filtered out

    TFieldDefs& FieldDefs();
    const TFieldDefs& FieldDefs() const;
    TFields& Fields();
    const TFields& Fields() const;
    int FieldCount() const;
    TField* FindField(const QString& pStName) const;
    TField& FieldByName(const QString& pStName) const; // "Campo '%s' no encontrado"

    // Finds the first record of the view whose key fields (names separated by ';')
    // hold the values (one value, or an array with one value per field) and makes it
    // current. loCaseInsensitive and loPartialKey (prefix match) apply to text fields.
    bool Locate(const QString& pStKeyFields, const core::Variant& pKeyValues, TLocateOptions pOptions = {});

    // Filter text (see FilterExpression.h for the language). A text that does not
    // parse, or names an unknown field while the filter is in force, raises and leaves
    // the previous filter and the view as they were.
    QString Filter() const;
    void SetFilter(const QString& pStFilter);
    bool Filtered() const;
    void SetFiltered(bool pBoValue);
    TFilterOptions FilterOptions() const;
    void SetFilterOptions(TFilterOptions pOptions);
    // Rebuilds the view, e.g. after OnFilterRecord's conditions changed.
    void Refilter();

    void Append();
    void Insert(); // the new record goes before the current one
    void Edit();   // on an empty dataset: Insert
    // Checks that every Required field that is not ReadOnly has a value ("El campo '%s'
    // debe tener un valor"; a read-only field cannot be given one here), runs BeforePost,
    // InternalPost, stores the record and runs AfterPost. On failure the dataset stays
    // in its edit or insert state with the values entered.
    void Post();
    void Cancel();
    void Delete(); // in insert state: Cancel
    bool Modified() const;
    void CheckBrowseMode(); // posts a pending edit
    void CheckActive() const;

    // While disabled (counted), data sources hear nothing; EnableControls tells them the
    // dataset changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // For grids: the value at a row of the view (0-based) without moving the cursor;
    // the row being edited shows its edit buffer.
    core::Variant RecordValue(int pInRow, int pInField) const;
    int CurrentRow() const; // 0-based row of the cursor in the view; -1 when none

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, AfterScroll, OnNewRecord;
    TFilterRecordEvent OnFilterRecord;

protected:
    // Fills FieldDefs() and the store. Default: keeps what the store holds.
    virtual void InternalOpen();
    // Releases what InternalOpen brought. Default: nothing (the store keeps its rows).
    virtual void InternalClose();
    // Called by Post before the store changes: pInRecord is the store index of the
    // record being modified (-1 for a new one), pValues its new values.
    virtual void InternalPost(TUpdateKind pKind, int pInRecord, const std::vector<core::Variant>& pValues);
    // Called by Delete before the record leaves the store.
    virtual void InternalDelete(int pInRecord);

    // The store. Values are converted to the field-definition types; a row whose width
    // differs from FieldDefs().Count() raises and leaves the store as it was.
    void SetRecords(std::vector<std::vector<core::Variant>> pRows);
    // Replaces definitions and rows together (both checked first); drops the change log
    // and the field objects whose names are gone.
    void ReplaceData(const TFieldDefs& pDefs, std::vector<std::vector<core::Variant>> pRows);
    void ClearRecords();
    void ClearFields(); // drops every field object (closed datasets only)
    int StoreCount() const; // records in the store, deleted-but-logged ones included
    const std::vector<core::Variant>& StoreValues(int pInRecord) const;
    TBookmark StoreId(int pInRecord) const;
    bool StoreDeleted(int pInRecord) const;
    int StoreIndexOf(TBookmark pId) const; // -1 when absent
    // Called after the field objects were (re)built on open; pNewFields are the fields
    // created by this open (the others kept their settings).
    virtual void FieldsCreated(const std::vector<TField*>& pNewFields);
    // Opens on what the store holds, without InternalOpen (loaded packets).
    void OpenFromStore();

    // Change log (see TChangeLog). While logging, posts and deletes are recorded; a
    // deleted record stays hidden in the store while its entry lasts.
    void SetLogChanges(bool pBoValue);
    bool LogChanges() const;
    const TChangeLog& ChangeLog() const;
    // For writers of the log's changes (cached updates), to mark entries applied.
    TChangeLog& ChangeLogForApply();
    int ChangeLogCount() const;
    void MergeChanges();  // drops the log and the deleted records; keeps current values
    void RevertChanges(); // back to the values at the last merge

    // Sends a data event to the data sources (unless controls are disabled).
    void DataEvent(TDataEvent pEvent, TField* pField = nullptr);

private:
    friend class TField;
    friend class TDataSource;
    core::Variant GetFieldValue(int pInField) const;
    void SetFieldValue(TField& pField, const core::Variant& pValue);
    void FieldLayoutChanged();
    void AddDataSource(TDataSource* pSource);
    void RemoveDataSource(TDataSource* pSource);
    void DoOpen(bool pBoInternal);
    void BuildFields();
    void RebuildView();
    void ViewChanged(); // view rebuilt, cursor on the first record, sources told
    void PlaceCursor(TBookmark pPrefer, int pInFallback);
    void Scrolled();
    void BeginInsert(bool pBoAppend);
    void DiscardEdit();

    std::unique_ptr<TDataSetPrivate> const d;
};

} // namespace zafiro::data
