#pragma once
// The platform's client-dataset XML data packet:
//
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="NAME" fieldtype="string" WIDTH="40"/> ...
//   </FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW NAME="value" .../> ...</ROWDATA></DATAPACKET>
//
// A ROW has one attribute per field that has a value (a missing one is Null). Dates
// are written yyyymmdd, times hh:nn:sszzz, date-times yyyymmddThh:nn:sszzz; Booleans
// TRUE/FALSE; memos and blobs (fieldtype "bin.hex") as base64 of their bytes (memos of
// SUBTYPE "Text" in UTF-8, "WideText" in UTF-16LE).
//
// Reading refuses, with EDatabaseError "Paquete de datos XML no válido: <reason>", a
// document that is not well formed or is truncated, any DOCTYPE (so no entity is ever
// expanded), unknown field types, rows with attributes that name no field, values
// that do not read as their field's type, and anything above the limits below.
#include "platform/data/DataPacket.h"

#include <QByteArray>

namespace zafiro::data {

inline constexpr qsizetype kMaxXmlPacketBytes = qsizetype(256) * 1024 * 1024;
inline constexpr qsizetype kMaxXmlAttributeChars = qsizetype(2) * 1024 * 1024;
inline constexpr int kMaxXmlFields = 1024;
inline constexpr int kMaxXmlRows = 2000000;
// Values (rows times fields, missing ones included): empty rows cost a few bytes in the
// packet but a whole record in memory.
inline constexpr qsizetype kMaxXmlValues = qsizetype(10) * 1000 * 1000;

TPacketData ParseXmlDataPacket(const QByteArray& pXml);
// EDatabaseError when a field name cannot be an XML attribute name or a row's width
// differs from the definitions.
QByteArray WriteXmlDataPacket(const TFieldDefs& pDefs, const std::vector<std::vector<core::Variant>>& pRows);

} // namespace zafiro::data
