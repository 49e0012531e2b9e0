#include "platform/data/DataSet.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/data/DataSet_p.h"
#include "platform/data/DataSource.h"

#include <QStringList>
#include <algorithm>

namespace zafiro::data {

using core::EDatabaseError;
using core::Variant;

namespace {

QString MsgClosed() { return QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado"); }
QString MsgOpen() { return QStringLiteral("No se puede realizar esta operación en un conjunto de datos abierto"); }
QString MsgEmpty() { return QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío"); }
QString MsgNotEditing() { return QStringLiteral("El conjunto de datos no está en modo de edición o inserción"); }

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// The types whose text SetFieldValue cuts to the field's Size; values of other types keep their
// full length.
bool IsBoundedText(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString
        || t == TFieldType::ftFixedWideChar;
}

// Turns raw rows into records by coercing each value to its column's type and giving each row the
// next id. The counter is written back only at the end, so a throw in any row leaves it as it was,
// and SetRecords and ReplaceData can fail before they touch the dataset. With nextId 7 and three
// rows the ids are 7, 8 and 9, and nextId becomes 10.
std::vector<TRecordData> CoerceRows(const TFieldDefs& defs, std::vector<std::vector<Variant>>&& rows, TBookmark& nextId)
{
    std::vector<TRecordData> out;
    out.reserve(rows.size());
    TBookmark id = nextId;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<Variant>& row = rows[r];
        if (int(row.size()) != defs.Count())
            throw EDatabaseError(QStringLiteral("El registro %1 tiene %2 valores y el conjunto de datos tiene %3 campos")
                                     .arg(r + 1)
                                     .arg(row.size())
                                     .arg(defs.Count()));
        for (int c = 0; c < defs.Count(); ++c)
            row[size_t(c)] = TField::CoerceValue(defs[c].DataType(), row[size_t(c)], defs[c].Name());
        out.push_back(TRecordData{id++, std::move(row), false});
    }
    nextId = id;
    return out;
}

// Compares a stored value with a key that Locate has already converted. A null key matches null
// values only, and a null value matches no other key. The options affect text fields alone: with
// both set, the key "gar" matches "García".
bool KeyMatches(const Variant& value, const Variant& key, TFieldType type, TLocateOptions opts)
{
    if (key.IsEmptyOrNull())
        return value.IsEmptyOrNull();
    if (value.IsEmptyOrNull())
        return false;
    if (IsTextFieldType(type)) {
        const QString a = value.IsBytes() ? QString::fromUtf8(value.RawBytes()) : value.ToString();
        // RawText relies on Locate having turned every non-null key of a text field into text.
        const QString& b = key.RawText();
        const Qt::CaseSensitivity cs = opts.testFlag(TLocateOption::loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (opts.testFlag(TLocateOption::loPartialKey))
            return a.startsWith(b, cs);
        return a.compare(b, cs) == 0;
    }
    // Numbers and dates are compared as doubles, so values held in different variant types can
    // still be equal, such as an integer 5 and a floating 5.0.
    const bool an = value.IsNumeric() || value.BaseType() == core::varDate;
    const bool bn = key.IsNumeric() || key.BaseType() == core::varDate;
    if (an && bn)
        return value.ToDouble() == key.ToDouble();
    if (value.IsBytes() && key.IsBytes())
        return value.RawBytes() == key.RawBytes();
    return core::VarEquals(value, key);
}

} // namespace

TDataSet::TDataSet(QObject* pOwner) : QObject(pOwner), d(std::make_unique<TDataSetPrivate>()) {}

TDataSet::~TDataSet()
{
    // Sources are told, so that grids drop rows that are about to go.
    const std::vector<TDataSource*> sources = std::move(d->Sources);
    // Emptied before the loop: a source that detaches itself while being told works on this list,
    // not on the one being walked.
    d->Sources.clear();
    for (TDataSource* s : sources)
        s->DataSetDestroyed();
}

// ---- open and close ----

void TDataSet::Open()
{
    DoOpen(true);
}

void TDataSet::OpenFromStore()
{
    DoOpen(false);
}

// pBoInternal separates Open, which asks InternalOpen for data, from OpenFromStore, which shows
// what is already in the Store. A throw from BeforeOpen changes nothing here; a throw inside the
// try block brings the dataset back to closed and lets InternalClose release what was loaded. A
// throw from AfterOpen leaves it open.
void TDataSet::DoOpen(bool pBoInternal)
{
    if (d->Active)
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    try {
        if (pBoInternal)
            InternalOpen();
        // FieldDefs() hands out a modifiable reference, so the definitions may have changed since
        // the rows were stored. Field reads index Values without a check and need this match.
        for (const TRecordData& r : d->Store)
            if (int(r.Values.size()) != d->Defs.Count())
                throw EDatabaseError(QStringLiteral("Las definiciones de campos de '%1' no corresponden a sus registros").arg(Name()));
        BuildFields();
        // Set ahead of RebuildView, so that an OnFilterRecord handler called from there finds an
        // open dataset in browse mode.
        d->Active = true;
        d->State = TDataSetState::dsBrowse;
        RebuildView();
        d->Cursor = d->View.empty() ? -1 : 0;
        d->Bof = true;
        d->Eof = d->View.empty();
    } catch (...) {
        d->Active = false;
        d->State = TDataSetState::dsInactive;
        d->View.clear();
        d->Cursor = -1;
        d->Bof = d->Eof = true;
        try {
            InternalClose();
        } catch (...) {
            // the open failure is the one worth reporting
        }
        throw;
    }
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterOpen)
        AfterOpen(this);
    if (AfterScroll)
        AfterScroll(this);
}

// An unposted edit is dropped by the reset, not posted. If InternalClose throws, the dataset still
// ends up closed and the error is passed on, but AfterClose does not run.
void TDataSet::Close()
{
    if (!d->Active)
        return;
    if (BeforeClose)
        BeforeClose(this);
    auto reset = [this] {
        d->Active = false;
        d->State = TDataSetState::dsInactive;
        d->Buffer.clear();
        d->Modified = false;
        d->InsertAt = -1;
        d->View.clear();
        d->Cursor = -1;
        d->Bof = d->Eof = true;
    };
    // The dataset still counts as active here. The flag keeps ClearRecords, when called from
    // InternalClose, from rebuilding the view and raising events halfway through.
    d->Closing = true;
    try {
        InternalClose();
    } catch (...) {
        d->Closing = false;
        reset();
        DataEvent(TDataEvent::deUpdateState);
        throw;
    }
    d->Closing = false;
    reset();
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterClose)
        AfterClose(this);
}

bool TDataSet::Active() const { return d->Active; }
TDataSetState TDataSet::State() const { return d->State; }

void TDataSet::CheckActive() const
{
    if (!d->Active)
        throw EDatabaseError(MsgClosed());
}

void TDataSet::InternalOpen() {}
void TDataSet::InternalClose() {}
// Post calls this before the Store changes, with record index -1 for an insert. An override that
// throws leaves the edit and its Buffer in place, so it can be corrected and posted again.
void TDataSet::InternalPost(TUpdateKind, int, const std::vector<Variant>&) {}
void TDataSet::InternalDelete(int) {}
void TDataSet::FieldsCreated(const std::vector<TField*>&) {}

// Brings Fields in line with Defs and keeps the TField objects whose names, letter case ignored,
// are still defined, so pointers to those stay valid. From ID, NAME to NAME, CITY: NAME is reused
// at index 0, CITY is created and ID is destroyed on return. FieldsCreated receives only the new
// ones.
void TDataSet::BuildFields()
{
    std::vector<std::unique_ptr<TField>> old = std::move(d->Fields.FItems);
    d->Fields.FItems.clear();
    std::vector<std::unique_ptr<TField>> items;
    std::vector<TField*> created;
    items.reserve(size_t(d->Defs.Count()));
    for (int i = 0; i < d->Defs.Count(); ++i) {
        const TFieldDef& def = d->Defs[i];
        // An entry already taken over is null after the move, hence the test of f.
        auto it = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<TField>& f) {
            return f && core::SameText(f->FieldName(), def.Name());
        });
        if (it != old.end()) {
            (*it)->Redefine(def, i);
            items.push_back(std::move(*it));
        } else {
            items.push_back(std::make_unique<TField>(this, def, i));
            created.push_back(items.back().get());
        }
    }
    d->Fields.FItems = std::move(items);
    FieldsCreated(created);
}

// ---- the view ----

void TDataSet::RebuildView()
{
    // With Filtered on but neither an expression nor a handler set, there is nothing to test and
    // every undeleted row is shown.
    const bool useFilter = d->Filtered && (d->Filter || OnFilterRecord);
    // Bound on each rebuild, because the definitions or options may have changed since the last
    // one.
    if (useFilter && d->Filter)
        d->Filter->Bind(d->Defs, d->FilterOptions);
    // Collected in a local vector, so a throw from the expression or the handler leaves the old
    // View standing. When both exist, a row must pass both.
    std::vector<int> view;
    view.reserve(d->Store.size());
    for (size_t i = 0; i < d->Store.size(); ++i) {
        const TRecordData& r = d->Store[i];
        if (r.Deleted)
            continue;
        if (useFilter) {
            if (d->Filter && !d->Filter->Evaluate(r.Values))
                continue;
            if (OnFilterRecord) {
                bool accept = true;
                // While this is set, GetFieldValue reads the row under test instead of the current
                // one, which is how the handler sees its values. It has to be cleared on a throw
                // too, or later reads would stay on this row.
                d->FilterRecord = &r.Values;
                try {
                    OnFilterRecord(this, accept);
                } catch (...) {
                    d->FilterRecord = nullptr;
                    throw;
                }
                d->FilterRecord = nullptr;
                if (!accept)
                    continue;
            }
        }
        view.push_back(int(i));
    }
    d->View = std::move(view);
}

// Restores the position after a rebuild. The record is sought by id because its place may have
// shifted; if it is no longer in the View, pInFallback is used, clamped to the rows there are. Id
// 0 means no preference. With three rows and fallback 3 the cursor lands on 2; with none it stays
// at -1.
void TDataSet::PlaceCursor(TBookmark pPrefer, int pInFallback)
{
    d->Cursor = -1;
    if (pPrefer != 0) {
        for (size_t i = 0; i < d->View.size(); ++i)
            if (d->Store[size_t(d->View[i])].Id == pPrefer) {
                d->Cursor = int(i);
                break;
            }
    }
    if (d->Cursor < 0 && !d->View.empty())
        d->Cursor = std::clamp(pInFallback, 0, int(d->View.size()) - 1);
    d->Bof = d->Eof = d->View.empty();
}

void TDataSet::Scrolled()
{
    DataEvent(TDataEvent::deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

// ---- navigation ----

void TDataSet::First()
{
    CheckActive();
    // Has to come before the cursor is worked out, since posting a pending edit can change the
    // View.
    CheckBrowseMode();
    d->Cursor = d->View.empty() ? -1 : 0;
    d->Bof = true;
    d->Eof = d->View.empty();
    Scrolled();
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    // An empty view gives 0 - 1 = -1, the value for no current record.
    d->Cursor = int(d->View.size()) - 1;
    d->Eof = true;
    d->Bof = d->View.empty();
    Scrolled();
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Moves as far as the view allows and returns the distance covered. Bof or Eof is set only when
// the move was cut short. In a view of 5 rows with the cursor at 3, MoveBy(3) clamps 6 to 4,
// returns 1 and sets Eof, while MoveBy(1) reaches the same row with Eof false. Next on the last
// row sets Eof without a scroll event.
int TDataSet::MoveBy(int pInDistance)
{
    CheckActive();
    CheckBrowseMode();
    const int n = int(d->View.size());
    if (n == 0) {
        d->Bof = d->Eof = true;
        return 0;
    }
    // Added in 64 bits, so that a very large distance cannot overflow before it is clamped.
    const int target = int(std::clamp<int64_t>(int64_t(d->Cursor) + pInDistance, 0, n - 1));
    const int moved = target - d->Cursor;
    d->Cursor = target;
    d->Bof = pInDistance < 0 && moved != pInDistance;
    d->Eof = pInDistance > 0 && moved != pInDistance;
    if (moved != 0)
        Scrolled();
    return moved;
}

bool TDataSet::Eof() const { return !d->Active || d->Eof; }
bool TDataSet::Bof() const { return !d->Active || d->Bof; }

// Counts from 1. A record being inserted has no number yet, so it gives -1, as do a closed dataset
// and an empty view.
int TDataSet::RecNo() const
{
    if (!d->Active || d->State == TDataSetState::dsInsert || d->Cursor < 0)
        return -1;
    return d->Cursor + 1;
}

void TDataSet::SetRecNo(int pInValue)
{
    CheckActive();
    CheckBrowseMode();
    if (d->View.empty())
        return;
    // Out-of-range numbers are clamped: among 5 rows, 0 goes to the first and 99 to the fifth.
    // Asking for the current row leaves Bof and Eof as they are.
    const int target = std::clamp(pInValue, 1, int(d->View.size())) - 1;
    if (target == d->Cursor)
        return;
    d->Cursor = target;
    d->Bof = d->Eof = false;
    Scrolled();
}

int TDataSet::RecordCount() const
{
    CheckActive();
    return int(d->View.size());
}

bool TDataSet::IsEmpty() const
{
    // An insert in an empty view counts as a record, because its Buffer has values to show.
    return !d->Active || (d->View.empty() && d->State != TDataSetState::dsInsert);
}

// Gives the record's id and not its position, so the result still finds the record after a sort of
// change that moves rows, such as an insert or a new filter. 0 stands for no record.
TBookmark TDataSet::Bookmark() const
{
    if (!d->Active || d->State == TDataSetState::dsInsert || d->Cursor < 0)
        return 0;
    return d->Store[size_t(d->View[size_t(d->Cursor)])].Id;
}

// Searches the View, so a record hidden by the filter is not found. The cursor then stays put,
// though a pending edit has already been settled.
bool TDataSet::GotoBookmark(TBookmark pBookmark)
{
    CheckActive();
    CheckBrowseMode();
    for (size_t i = 0; i < d->View.size(); ++i)
        if (d->Store[size_t(d->View[i])].Id == pBookmark) {
            d->Cursor = int(i);
            d->Bof = d->Eof = false;
            Scrolled();
            return true;
        }
    return false;
}

// ---- fields ----

TFieldDefs& TDataSet::FieldDefs() { return d->Defs; }
const TFieldDefs& TDataSet::FieldDefs() const { return d->Defs; }
TFields& TDataSet::Fields() { return d->Fields; }
const TFields& TDataSet::Fields() const { return d->Fields; }
int TDataSet::FieldCount() const { return d->Fields.Count(); }
TField* TDataSet::FindField(const QString& pStName) const { return d->Fields.FindField(pStName); }
TField& TDataSet::FieldByName(const QString& pStName) const { return d->Fields.FieldByName(pStName); }

// Reads from the first source that applies: the row a filter handler is testing, the Buffer during
// an edit or insert, then the stored row under the cursor. The filter row comes first because the
// handler must see its candidate whatever the dataset's state. pInField is not checked against the
// field count.
Variant TDataSet::GetFieldValue(int pInField) const
{
    if (d->FilterRecord)
        return (*d->FilterRecord)[size_t(pInField)];
    CheckActive();
    if (IsEditing(d->State))
        return d->Buffer[size_t(pInField)];
    if (d->Cursor < 0)
        return Variant::Null();
    return d->Store[size_t(d->View[size_t(d->Cursor)])].Values[size_t(pInField)];
}

void TDataSet::SetFieldValue(TField& pField, const Variant& pValue)
{
    CheckActive();
    if (!IsEditing(d->State))
        throw EDatabaseError(MsgNotEditing());
    if (pField.ReadOnly())
        throw EDatabaseError(QStringLiteral("El campo '%1' no se puede modificar").arg(pField.DisplayLabel()));
    // Coercion comes before the cut, since a number assigned to a text field is text only
    // afterwards. With Size 3, "Madrid" is kept as "Mad"; Size 0 sets no limit. A failed
    // conversion throws with the Buffer unchanged.
    Variant v = TField::CoerceValue(pField.DataType(), pValue, pField.FieldName());
    // Bounded text fields keep what fits, as the platform's string fields do.
    if (v.IsText() && pField.Size() > 0 && IsBoundedText(pField.DataType()) && v.RawText().size() > pField.Size())
        v = Variant(v.RawText().left(pField.Size()));
    d->Buffer[size_t(pField.Index())] = std::move(v);
    d->Modified = true;
    DataEvent(TDataEvent::deFieldChange, &pField);
}

void TDataSet::FieldLayoutChanged()
{
    DataEvent(TDataEvent::deLayoutChange);
}

// ---- locate ----

bool TDataSet::Locate(const QString& pStKeyFields, const Variant& pKeyValues, TLocateOptions pOptions)
{
    CheckActive();
    CheckBrowseMode();
    // Names are split at semicolons and blank parts are skipped, so "A; B;" searches by A and B.
    std::vector<TField*> fields;
    for (const QString& part : pStKeyFields.split(u';')) {
        const QString name = core::Trim(part);
        if (!name.isEmpty())
            fields.push_back(&FieldByName(name));
    }
    if (fields.empty())
        throw EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(pStKeyFields));
    std::vector<Variant> keys;
    // One field accepts a bare value or an array of one; several fields need an array of exactly
    // as many values.
    if (fields.size() == 1) {
        keys.push_back(pKeyValues.IsArray() && pKeyValues.ArrayLength() == 1 ? pKeyValues[0] : pKeyValues);
    } else {
        if (!pKeyValues.IsArray() || pKeyValues.ArrayLength() != int(fields.size()))
            throw EDatabaseError(QStringLiteral("Se esperaban %1 valores para buscar en '%2'").arg(fields.size()).arg(pStKeyFields));
        keys = pKeyValues.Elements();
    }
    // Keys are converted once, ahead of the scan, into the form KeyMatches expects.
    for (size_t k = 0; k < keys.size(); ++k) {
        const TField& f = *fields[k];
        if (keys[k].IsEmptyOrNull())
            keys[k] = Variant::Null();
        else if (IsTextFieldType(f.DataType()))
            keys[k] = Variant(keys[k].IsBytes() ? QString::fromUtf8(keys[k].RawBytes()) : keys[k].ToString());
        else
            keys[k] = TField::CoerceValue(f.DataType(), keys[k], f.FieldName());
    }
    // The scan starts at the first visible row, wherever the cursor is, and stops at the first
    // match. Without a match the cursor stays and no event is sent.
    for (size_t i = 0; i < d->View.size(); ++i) {
        const std::vector<Variant>& row = d->Store[size_t(d->View[i])].Values;
        bool all = true;
        for (size_t k = 0; k < keys.size() && all; ++k)
            all = KeyMatches(row[size_t(fields[k]->Index())], keys[k], fields[k]->DataType(), pOptions);
        if (all) {
            d->Cursor = int(i);
            d->Bof = d->Eof = false;
            Scrolled();
            return true;
        }
    }
    return false;
}

// ---- filter ----

QString TDataSet::Filter() const { return d->FilterText; }
bool TDataSet::Filtered() const { return d->Filtered; }
TFilterOptions TDataSet::FilterOptions() const { return d->FilterOptions; }

// The new text is parsed, and bound if the filter is in force, before anything else, so a bad
// expression throws while the old filter and a pending edit are intact. Blank text leaves no
// expression. In a closed or unfiltered dataset, binding waits for RebuildView.
void TDataSet::SetFilter(const QString& pStFilter)
{
    if (pStFilter == d->FilterText)
        return;
    std::unique_ptr<TFilterExpression> expr;
    if (!core::Trim(pStFilter).isEmpty()) {
        expr = TFilterExpression::Parse(pStFilter);
        if (d->Active && d->Filtered)
            expr->Bind(d->Defs, d->FilterOptions);
    }
    const bool live = d->Active && d->Filtered;
    // A pending edit is settled while the old filter still applies.
    if (live)
        CheckBrowseMode();
    d->FilterText = pStFilter;
    d->Filter = std::move(expr);
    if (live)
        ViewChanged();
}

void TDataSet::SetFiltered(bool pBoValue)
{
    if (pBoValue == d->Filtered)
        return;
    if (d->Active) {
        CheckBrowseMode();
        // Tried before the flag changes: an expression that does not suit the fields throws with
        // Filtered still off.
        if (pBoValue && d->Filter)
            d->Filter->Bind(d->Defs, d->FilterOptions);
    }
    d->Filtered = pBoValue;
    if (d->Active)
        ViewChanged();
}

void TDataSet::SetFilterOptions(TFilterOptions pOptions)
{
    if (pOptions == d->FilterOptions)
        return;
    if (d->Active && d->Filtered) {
        CheckBrowseMode();
        // Bound with the new options before they are stored, so a throw leaves FilterOptions at
        // its old value.
        if (d->Filter)
            d->Filter->Bind(d->Defs, pOptions);
    }
    d->FilterOptions = pOptions;
    if (d->Active && d->Filtered)
        ViewChanged();
}

// The dataset cannot notice when the conditions an OnFilterRecord handler tests have changed; this
// call applies them.
void TDataSet::Refilter()
{
    CheckActive();
    CheckBrowseMode();
    ViewChanged();
}

// Goes back to the first row, unlike Post and Delete, which try to hold the position through
// PlaceCursor.
void TDataSet::ViewChanged()
{
    RebuildView();
    d->Cursor = d->View.empty() ? -1 : 0;
    d->Bof = true;
    d->Eof = d->View.empty();
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterScroll)
        AfterScroll(this);
}

// ---- editing ----

void TDataSet::Append() { BeginInsert(true); }
void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::BeginInsert(bool pBoAppend)
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(this);
    // A Store index and not a view position, so hidden rows do not disturb it. With View {0, 2, 5}
    // and the cursor at 1 it is 2, and the new record goes in just before Store record 2. -1 means
    // the end, for Append or when there is no current row.
    d->InsertAt = (!pBoAppend && d->Cursor >= 0) ? d->View[size_t(d->Cursor)] : -1;
    d->Buffer.assign(size_t(d->Fields.Count()), Variant::Null());
    // Must be set before OnNewRecord runs, because SetFieldValue refuses values outside edit and
    // insert.
    d->State = TDataSetState::dsInsert;
    d->Modified = false;
    if (OnNewRecord) {
        try {
            OnNewRecord(this);
        } catch (...) {
            // No event has announced the insert yet, so going back to browse mode needs none
            // either.
            d->State = TDataSetState::dsBrowse;
            d->Buffer.clear();
            d->Modified = false;
            d->InsertAt = -1;
            throw;
        }
    }
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Edit()
{
    CheckActive();
    if (IsEditing(d->State))
        return;
    // With no record to edit, the call becomes an insert.
    if (d->View.empty()) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(this);
    // A copy: the Store keeps the old values until Post, and Cancel only has to drop the Buffer.
    d->Buffer = d->Store[size_t(d->View[size_t(d->Cursor)])].Values;
    d->State = TDataSetState::dsEdit;
    d->Modified = false;
    DataEvent(TDataEvent::deUpdateState);
    if (AfterEdit)
        AfterEdit(this);
}

void TDataSet::Post()
{
    CheckActive();
    if (!IsEditing(d->State))
        return;
    for (const auto& f : d->Fields.FItems)
        if (f->Required() && !f->ReadOnly() && d->Buffer[size_t(f->Index())].IsEmptyOrNull())
            throw EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(f->DisplayLabel()));
    if (BeforePost)
        BeforePost(this);
    const bool inserting = d->State == TDataSetState::dsInsert;
    const int rec = inserting ? -1 : d->View[size_t(d->Cursor)];
    InternalPost(inserting ? TUpdateKind::ukInsert : TUpdateKind::ukModify, rec, d->Buffer);

    TBookmark id = 0;
    if (inserting) {
        id = d->NewId();
        const size_t at = d->InsertAt < 0 ? d->Store.size() : size_t(d->InsertAt);
        d->Store.insert(d->Store.begin() + ptrdiff_t(at), TRecordData{id, std::move(d->Buffer), false});
        if (d->LogChanges)
            d->Log.Inserted(id);
    } else {
        TRecordData& r = d->Store[size_t(rec)];
        id = r.Id;
        if (d->LogChanges)
            d->Log.Modified(id, r.Values);
        r.Values = std::move(d->Buffer);
    }
    const int oldCursor = d->Cursor;
    d->Buffer.clear();
    d->State = TDataSetState::dsBrowse;
    d->Modified = false;
    d->InsertAt = -1;
    RebuildView();
    PlaceCursor(id, oldCursor);
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterPost)
        AfterPost(this);
}

void TDataSet::Cancel()
{
    if (!d->Active || !IsEditing(d->State))
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    const bool inserting = d->State == TDataSetState::dsInsert;
    d->Buffer.clear();
    d->State = TDataSetState::dsBrowse;
    d->Modified = false;
    d->InsertAt = -1;
    DataEvent(TDataEvent::deUpdateState);
    // Giving up an insert removes a row from what grids show, so they need the full change; giving
    // up an edit affects one record only. The cursor did not move during the insert, so the
    // earlier record is current again.
    DataEvent(inserting ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    if (d->State == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (d->View.empty())
        throw EDatabaseError(MsgEmpty());
    if (BeforeDelete)
        BeforeDelete(this);
    const int rec = d->View[size_t(d->Cursor)];
    InternalDelete(rec);

    TRecordData& r = d->Store[size_t(rec)];
    const TBookmark id = r.Id;
    if (!d->LogChanges || d->Log.Deleted(id, r.Values))
        d->Store.erase(d->Store.begin() + rec);
    else
        r.Deleted = true;

    const bool wasEditing = IsEditing(d->State);
    const int oldCursor = d->Cursor;
    d->Buffer.clear();
    d->State = TDataSetState::dsBrowse;
    d->Modified = false;
    RebuildView();
    PlaceCursor(0, oldCursor);
    if (wasEditing)
        DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

bool TDataSet::Modified() const { return d->Modified; }

// Settles a pending edit: posted if a field was set, otherwise cancelled. Post can throw, for
// instance on an empty required field, and the caller's move or search then does not take place.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (!IsEditing(d->State))
        return;
    if (d->Modified)
        Post();
    else
        Cancel();
}

// ---- controls ----

void TDataSet::DisableControls()
{
    // Calls nest. Only the outermost records the state that EnableControls will compare with.
    if (d->DisableCount == 0) {
        d->StateAtDisable = d->State;
        d->PendingEvent = false;
    }
    ++d->DisableCount;
}

void TDataSet::EnableControls()
{
    if (d->DisableCount == 0)
        return;
    // Only the last matching call reports, and only if something happened. A hundred posts in
    // between reach the sources as a single deDataSetChange, preceded by deUpdateState if the
    // state ended up different.
    if (--d->DisableCount > 0 || !d->PendingEvent)
        return;
    d->PendingEvent = false;
    if (d->State != d->StateAtDisable)
        DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
}

bool TDataSet::ControlsDisabled() const { return d->DisableCount > 0; }

void TDataSet::DataEvent(TDataEvent pEvent, TField* pField)
{
    if (d->DisableCount > 0) {
        d->PendingEvent = true;
        return;
    }
    // A handler may detach or destroy a source: only those still attached hear it.
    const std::vector<TDataSource*> sources = d->Sources;
    for (TDataSource* s : sources)
        if (std::find(d->Sources.begin(), d->Sources.end(), s) != d->Sources.end())
            s->Notify(pEvent, pField);
}

void TDataSet::AddDataSource(TDataSource* pSource)
{
    // A source is listed once, so attaching it twice does not double its notifications.
    if (std::find(d->Sources.begin(), d->Sources.end(), pSource) == d->Sources.end())
        d->Sources.push_back(pSource);
}

void TDataSet::RemoveDataSource(TDataSource* pSource)
{
    d->Sources.erase(std::remove(d->Sources.begin(), d->Sources.end(), pSource), d->Sources.end());
}

// ---- grids ----

Variant TDataSet::RecordValue(int pInRow, int pInField) const
{
    if (!d->Active || pInField < 0 || pInField >= d->Defs.Count())
        return Variant::Null();
    int row = pInRow;
    // During an insert the new record takes a row of its own and pushes later ones down. With 5
    // rows and an insert before row 2, row 2 reads the Buffer, row 3 reads view row 2 and row 1 is
    // unaffected.
    if (d->State == TDataSetState::dsInsert) {
        const int at = CurrentRow();
        if (row == at)
            return d->Buffer[size_t(pInField)];
        if (row > at)
            --row;
    } else if (d->State == TDataSetState::dsEdit && row == d->Cursor) {
        return d->Buffer[size_t(pInField)];
    }
    if (row < 0 || row >= int(d->View.size()))
        return Variant::Null();
    return d->Store[size_t(d->View[size_t(row)])].Values[size_t(pInField)];
}

// The row a grid should mark. An append stands one past the last view row; an insert takes the
// cursor's row, because the new record goes in before it.
int TDataSet::CurrentRow() const
{
    if (!d->Active)
        return -1;
    if (d->State == TDataSetState::dsInsert)
        return d->InsertAt < 0 ? int(d->View.size()) : d->Cursor;
    return d->Cursor;
}

// ---- the store ----

void TDataSet::DiscardEdit()
{
    // A quiet form of Cancel for use just before the data is replaced: no BeforeCancel or
    // AfterCancel, and only the state change is announced.
    if (!IsEditing(d->State))
        return;
    d->Buffer.clear();
    d->State = TDataSetState::dsBrowse;
    d->Modified = false;
    d->InsertAt = -1;
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::SetRecords(std::vector<std::vector<Variant>> pRows)
{
    TBookmark next = d->NextId;
    std::vector<TRecordData> store = CoerceRows(d->Defs, std::move(pRows), next);
    const bool live = d->Active && !d->Closing;
    if (live)
        DiscardEdit();
    d->NextId = next;
    d->Store = std::move(store);
    d->Log.Clear();
    if (live)
        ViewChanged();
}

void TDataSet::ReplaceData(const TFieldDefs& pDefs, std::vector<std::vector<Variant>> pRows)
{
    TBookmark next = d->NextId;
    std::vector<TRecordData> store = CoerceRows(pDefs, std::move(pRows), next);
    const bool live = d->Active && !d->Closing;
    if (live && d->Filtered && d->Filter) {
        // Check the filter against the new layout before anything changes.
        auto probe = TFilterExpression::Parse(d->FilterText);
        probe->Bind(pDefs, d->FilterOptions);
    }
    if (live)
        DiscardEdit();
    d->NextId = next;
    d->Defs = pDefs;
    d->Store = std::move(store);
    d->Log.Clear();
    if (!d->Closing)
        BuildFields();
    if (live) {
        DataEvent(TDataEvent::deLayoutChange);
        ViewChanged();
    }
}

void TDataSet::ClearRecords()
{
    const bool live = d->Active && !d->Closing;
    if (live)
        DiscardEdit();
    d->Store.clear();
    d->Log.Clear();
    if (live)
        ViewChanged();
}

void TDataSet::ClearFields()
{
    if (d->Active)
        throw EDatabaseError(MsgOpen());
    d->Fields.FItems.clear();
}

int TDataSet::StoreCount() const { return int(d->Store.size()); }

const std::vector<Variant>& TDataSet::StoreValues(int pInRecord) const
{
    if (pInRecord < 0 || pInRecord >= StoreCount())
        throw core::ListIndexError(pInRecord);
    return d->Store[size_t(pInRecord)].Values;
}

TBookmark TDataSet::StoreId(int pInRecord) const
{
    if (pInRecord < 0 || pInRecord >= StoreCount())
        throw core::ListIndexError(pInRecord);
    return d->Store[size_t(pInRecord)].Id;
}

bool TDataSet::StoreDeleted(int pInRecord) const
{
    if (pInRecord < 0 || pInRecord >= StoreCount())
        throw core::ListIndexError(pInRecord);
    return d->Store[size_t(pInRecord)].Deleted;
}

int TDataSet::StoreIndexOf(TBookmark pId) const
{
    for (size_t i = 0; i < d->Store.size(); ++i)
        if (d->Store[i].Id == pId)
            return int(i);
    return -1;
}

// ---- change log ----

void TDataSet::SetLogChanges(bool pBoValue) { d->LogChanges = pBoValue; }
bool TDataSet::LogChanges() const { return d->LogChanges; }
const TChangeLog& TDataSet::ChangeLog() const { return d->Log; }
TChangeLog& TDataSet::ChangeLogForApply() { return d->Log; }
int TDataSet::ChangeLogCount() const { return d->Log.Count(); }

void TDataSet::MergeChanges()
{
    if (d->Active)
        CheckBrowseMode();
    d->Store.erase(std::remove_if(d->Store.begin(), d->Store.end(), [](const TRecordData& r) { return r.Deleted; }),
                   d->Store.end());
    d->Log.Clear();
    if (d->Active) {
        const TBookmark at = Bookmark();
        RebuildView();
        PlaceCursor(at, d->Cursor);
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::RevertChanges()
{
    if (d->Active)
        DiscardEdit();
    const TBookmark at = Bookmark();
    const std::vector<TChangeEntry>& entries = d->Log.Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const int i = StoreIndexOf(it->Record);
        if (i < 0)
            continue;
        if (it->Kind == TUpdateKind::ukInsert) {
            d->Store.erase(d->Store.begin() + i);
        } else {
            d->Store[size_t(i)].Values = it->Original;
            d->Store[size_t(i)].Deleted = false;
        }
    }
    d->Log.Clear();
    if (d->Active) {
        const int old = d->Cursor;
        RebuildView();
        PlaceCursor(at, old);
        DataEvent(TDataEvent::deDataSetChange);
    }
}

} // namespace zafiro::data
