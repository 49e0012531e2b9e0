#pragma once
// Plain SQL for test fixtures: statements with positional values, failing the test (not
// throwing) on a database error.
#include "platform/core/DateTime.h"
#include "platform/dac/DacValues.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

namespace zafiro::test {

// Runs a statement with positional values; fails the test on error.
inline QSqlQuery Sql(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores = {})
{
    QSqlQuery q(pDb);
    // Without values the text runs as it stands: PostgreSQL cannot prepare DDL.
    if (pValores.isEmpty()) {
        if (!q.exec(pStSql))
            ADD_FAILURE() << pStSql.toStdString() << ": " << q.lastError().text().toStdString();
        return q;
    }
    if (!q.prepare(pStSql))
        ADD_FAILURE() << pStSql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant& v : pValores)
        q.addBindValue(v);
    if (!q.exec())
        ADD_FAILURE() << pStSql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

inline QVariant Valor(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores = {})
{
    QSqlQuery q = Sql(pDb, pStSql, pValores);
    return q.next() ? q.value(0) : QVariant();
}

inline int Entero(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores = {})
{
    return Valor(pDb, pStSql, pValores).toInt();
}

// A date-time column's value as the data-access layer reads it; null gives 0.
inline core::TDateTime FechaDe(const QVariant& pValor)
{
    const core::Variant v = dac::FromQtValue(pValor, data::TFieldType::ftDateTime, QStringLiteral("fecha"));
    return v.IsNull() ? core::TDateTime(0.0) : v.ToDate();
}

} // namespace zafiro::test
