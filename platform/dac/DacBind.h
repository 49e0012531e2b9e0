#pragma once
// Text values on their way to QtSql. QtSql binds a null QString as SQL NULL, and a text
// that was never assigned is a null QString; so an empty text would reach the database as
// NULL (and a later `TXT || ...` would then yield NULL). Everything that binds values goes
// through these, in the access library and in the server alike: NULL comes only from a
// null variant.
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace zafiro::dac {

// pStText, or the empty (non-null) text when pStText is null.
QString BindableText(const QString& pStText);

// Rewrites every value bound to pQuery that holds a null QString as the empty text.
// Typed null variants (QVariant(QMetaType) without a value) and invalid variants stay NULL.
void BindTextsAsText(QSqlQuery& pQuery);

} // namespace zafiro::dac
