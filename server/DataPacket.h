#pragma once
// Data packets of the provider method (platform/remote/ServerSession.h): an array
// [fields, rows]; fields [NAME, field-type code, size, required]; rows of typed values.
//
// Field names are upper-cased. Field types come from the columns: on SQLite from the
// declared type of the column the value comes from (sqlite3_column_decltype), on
// PostgreSQL from the column's type; an expression without a declared type takes the
// type of its values. Date-times become TDateTime, blobs Bytes, SQL NULL Null.
#include "platform/core/Variant.h"

#include <QSqlQuery>

namespace zafiro::server {

// Reads every remaining row of an executed query into a packet.
// Throws core::EDatabaseError when fetching fails.
core::Variant BuildPacket(QSqlQuery& pQuery);

// A packet from field descriptions and rows built by the server itself.
core::Variant MakePacket(const std::vector<core::Variant>& pFields, std::vector<core::Variant> pRows);
core::Variant MakeField(const QString& pStName, int pInFieldType, int pInSize, bool pBoRequired = false);

} // namespace zafiro::server
