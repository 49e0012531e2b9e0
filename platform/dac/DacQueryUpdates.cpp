// TDacQuery's writing: posts and deletes written at once or, with cached updates, kept in
// the change log until ApplyUpdates writes them, each through the update object's
// statements or a statement generated from the fields' provider flags.
#include "platform/dac/DacQuery.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBackend_p.h"
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacQuery_p.h"
#include "platform/dac/DacSqlError_p.h"
#include "platform/dac/DacUpdateSQL.h"
#include "platform/dac/DacValues.h"
#include "platform/data/ChangeLog.h"
#include "platform/data/Field.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zafiro::dac {

using core::Variant;
using data::TField;
using data::TProviderFlag;
using data::TUpdateKind;

namespace {

bool SameValue(const Variant& a, const Variant& b)
{
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
        return a.IsEmptyOrNull() == b.IsEmptyOrNull();
    try {
        return a.BaseType() == b.BaseType() ? a.Identical(b) : core::VarEquals(a, b);
    } catch (const core::Exception&) {
        return false;
    }
}

int RunWrite(QSqlDatabase pDb, const QString& pStSql, const std::vector<QVariant>& pValues)
{
    QSqlQuery q(pDb);
    q.setForwardOnly(true);
    if (!q.prepare(pStSql))
        throw core::EDatabaseError(SqlErrorText(q.lastError()));
    for (const QVariant& v : pValues)
        q.addBindValue(v);
    if (!q.exec())
        throw core::EDatabaseError(SqlErrorText(q.lastError()));
    return q.numRowsAffected();
}

} // namespace

void TDacQuery::SetCachedUpdates(bool pBoValue)
{
    FCachedUpdates = pBoValue;
    SetLogChanges(pBoValue);
}

int TDacQuery::ChangeCount() const
{
    return ChangeLog().PendingCount();
}

void TDacQuery::CommitUpdates()
{
    MergeChanges();
}

void TDacQuery::CancelUpdates()
{
    RevertChanges();
}

int TDacQuery::ApplyUpdates(int pInMaxErrors)
{
    FApplyErrors.clear();
    if (!Active() || ChangeCount() == 0)
        return 0;
    if (!FCachedUpdates)
        throw core::EDatabaseError(QStringLiteral("La consulta %1 no está en modo de actualizaciones en caché").arg(Name()));
    CheckBrowseMode();
    TDacConnection& conn = RequireConnection();
    QSqlDatabase db = conn.Database();
    const bool ownTransaction = !conn.InTransaction();
    if (ownTransaction)
        conn.StartTransaction();
    data::TChangeLog& log = ChangeLogForApply();
    std::vector<size_t> appliedNow;
    int errors = 0;
    try {
        for (size_t i = 0; i < log.Entries().size(); ++i) {
            const data::TChangeEntry& entry = log.Entries()[i];
            if (entry.Applied)
                continue;
            if (pInMaxErrors >= 0 && errors > pInMaxErrors)
                break;
            const int record = StoreIndexOf(entry.Record);
            if (record < 0)
                continue;
            const std::vector<Variant> current = StoreValues(record);
            const std::vector<Variant> original = entry.Original.empty() ? current : entry.Original;
            // A savepoint per change: on PostgreSQL a failed statement would otherwise
            // spoil the rest of the transaction.
            QSqlQuery sp(db);
            ExecOrThrow(sp, QStringLiteral("SAVEPOINT zafiro_dac_apply"));
            try {
                WriteChange(entry.Kind, entry.Kind == TUpdateKind::ukDelete ? original : current, original);
                ExecOrThrow(sp, QStringLiteral("RELEASE SAVEPOINT zafiro_dac_apply"));
                log.SetApplied(i, true);
                appliedNow.push_back(i);
            } catch (const core::Exception& e) {
                ++errors;
                FApplyErrors.append(e.Message());
                ExecOrThrow(sp, QStringLiteral("ROLLBACK TO SAVEPOINT zafiro_dac_apply"));
                ExecOrThrow(sp, QStringLiteral("RELEASE SAVEPOINT zafiro_dac_apply"));
            }
        }
        if (ownTransaction)
            conn.Commit();
    } catch (...) {
        // Nothing of this round reached the database.
        for (size_t i : appliedNow)
            log.SetApplied(i, false);
        if (ownTransaction && conn.InTransaction()) {
            try {
                conn.Rollback();
            } catch (const core::Exception&) {
                // the first error is the one to report
            }
        }
        throw;
    }
    return errors;
}

void TDacQuery::InternalPost(TUpdateKind pKind, int pInRecord, const std::vector<Variant>& pValues)
{
    if (FCachedUpdates)
        return;
    if (pKind == TUpdateKind::ukInsert || pInRecord < 0)
        WriteChange(TUpdateKind::ukInsert, pValues, pValues);
    else
        WriteChange(TUpdateKind::ukModify, pValues, StoreValues(pInRecord));
}

void TDacQuery::InternalDelete(int pInRecord)
{
    if (FCachedUpdates)
        return;
    const std::vector<Variant> values = StoreValues(pInRecord);
    WriteChange(TUpdateKind::ukDelete, values, values);
}

void TDacQuery::WriteChange(TUpdateKind pKind, const std::vector<Variant>& pNew, const std::vector<Variant>& pOld)
{
    if (!WriteWithUpdateObject(pKind, pNew, pOld))
        WriteGenerated(pKind, pNew, pOld);
}

bool TDacQuery::WriteWithUpdateObject(TUpdateKind pKind, const std::vector<Variant>& pNew, const std::vector<Variant>& pOld)
{
    if (!FUpdateObject)
        return false;
    const TDacSQLStrings& lines = pKind == TUpdateKind::ukInsert   ? FUpdateObject->InsertSQL()
                                  : pKind == TUpdateKind::ukModify ? FUpdateObject->ModifySQL()
                                                                   : FUpdateObject->DeleteSQL();
    if (lines.Text().trimmed().isEmpty())
        return false;
    TDacConnection& conn = RequireConnection();
    const TSqlCommand cmd = PrepareCommand(lines.Text(), conn.DriverName());
    std::vector<QVariant> values;
    for (int use : cmd.Uses) {
        const QString& name = cmd.Names[use];
        const TField* f = FindField(name);
        const std::vector<Variant>* source = &pNew;
        if (!f && name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
            f = FindField(name.mid(4));
            source = &pOld;
        } else if (!f && name.startsWith(QLatin1String("NEW_"), Qt::CaseInsensitive)) {
            f = FindField(name.mid(4));
        }
        if (!f)
            throw core::EDatabaseError(
                QStringLiteral("El parámetro '%1' de la sentencia de actualización no corresponde a ningún campo").arg(name));
        values.push_back(ToQtValue((*source)[size_t(f->Index())], f->DataType(), name));
    }
    const int rows = RunWrite(conn.Database(), cmd.Native, values);
    if (pKind != TUpdateKind::ukInsert && rows == 0)
        throw core::EDatabaseError(QStringLiteral("La sentencia de actualización no afectó ningún registro"));
    return true;
}

std::vector<int> TDacQuery::KeyFieldIndexes()
{
    std::vector<int> keys;
    const data::TFields& fields = Fields();
    for (int i = 0; i < fields.Count(); ++i)
        if (fields[i].ProviderFlags().testFlag(TProviderFlag::pfInKey))
            keys.push_back(i);
    if (keys.empty() && !FKeyFields.trimmed().isEmpty()) {
        for (const QString& name : FKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keys.push_back(FieldByName(name.trimmed()).Index());
    }
    if (keys.empty()) {
        for (int i = 0; i < fields.Count(); ++i)
            if (fields[i].ProviderFlags().testFlag(TProviderFlag::pfInWhere) && !fields[i].IsBlob())
                keys.push_back(i);
    }
    return keys;
}

void TDacQuery::WriteGenerated(TUpdateKind pKind, const std::vector<Variant>& pNew, const std::vector<Variant>& pOld)
{
    const QString table = EffectiveTable();
    if (table.isEmpty())
        throw core::EDatabaseError(
            QStringLiteral("No se puede actualizar la consulta %1: no se conoce su tabla (UpdateTableName)").arg(Name()));
    CheckIdentifier(table);
    if (!FTableColumns) {
        TableColumns();
        std::vector<TField*> all;
        for (int i = 0; i < Fields().Count(); ++i)
            all.push_back(&Fields()[i]);
        ApplyColumnFlags(all);
    }
    const data::TFields& fields = Fields();
    QStringList parts;
    std::vector<QVariant> values;
    QString sql;
    auto writable = [&](const TField& f) {
        return f.ProviderFlags().testFlag(TProviderFlag::pfInUpdate) && !f.GeneratedByDatabase();
    };
    auto whereKeys = [&]() {
        QStringList conds;
        for (int i : KeyFieldIndexes()) {
            const TField& f = fields[i];
            CheckIdentifier(f.FieldName());
            if (pOld[size_t(i)].IsEmptyOrNull()) {
                conds.append(f.FieldName() + QStringLiteral(" IS NULL"));
            } else {
                conds.append(f.FieldName() + QStringLiteral(" = ?"));
                values.push_back(ToQtValue(pOld[size_t(i)], f.DataType(), f.FieldName()));
            }
        }
        if (conds.isEmpty())
            throw core::EDatabaseError(
                QStringLiteral("No se puede identificar el registro de %1: la consulta no tiene campos clave").arg(table));
        return conds.join(QStringLiteral(" AND "));
    };
    switch (pKind) {
    case TUpdateKind::ukInsert: {
        QStringList marks;
        for (int i = 0; i < fields.Count(); ++i) {
            const TField& f = fields[i];
            if (!writable(f))
                continue;
            CheckIdentifier(f.FieldName());
            parts.append(f.FieldName());
            marks.append(QStringLiteral("?"));
            values.push_back(ToQtValue(pNew[size_t(i)], f.DataType(), f.FieldName()));
        }
        sql = parts.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, parts.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        RunWrite(RequireConnection().Database(), sql, values);
        return;
    }
    case TUpdateKind::ukModify: {
        for (int i = 0; i < fields.Count(); ++i) {
            const TField& f = fields[i];
            if (!writable(f) || SameValue(pNew[size_t(i)], pOld[size_t(i)]))
                continue;
            CheckIdentifier(f.FieldName());
            parts.append(f.FieldName() + QStringLiteral(" = ?"));
            values.push_back(ToQtValue(pNew[size_t(i)], f.DataType(), f.FieldName()));
        }
        if (parts.isEmpty())
            return; // nothing changed
        const QString where = whereKeys();
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, parts.join(QStringLiteral(", ")), where);
        break;
    }
    case TUpdateKind::ukDelete:
        sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, whereKeys());
        break;
    }
    if (RunWrite(RequireConnection().Database(), sql, values) == 0)
        throw core::EDatabaseError(
            QStringLiteral("El registro de %1 no se encontró: otro usuario lo cambió o lo borró").arg(table));
}

} // namespace zafiro::dac
