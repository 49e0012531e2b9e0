/*
 * Exercises TClientDataSet, a dataset that holds its records in memory, through its change log and
 * its two exchange forms: a variant array of [fields, records] and an XML data packet. The fixture
 * supplies Cds, open with six fields and five employees coded 10 to 50. Loading replaces both
 * fields and records, so the tests for bad input put the cursor on a known record, try each
 * packet, and check that the data and the position are unchanged. Other tests write a packet or a
 * file and read it into a second dataset to compare the two.
 */
#include "DataTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/data/XmlDataPacket.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zafiro::data;
using namespace zafiro::data::test;
using zafiro::core::EDatabaseError;
using zafiro::core::Variant;

namespace {

using ClientDataSetTest = DataSetFixture;

TEST_F(ClientDataSetTest, CreateDataSetFromDefinitionsAndEmptyIt)
{
    TClientDataSet cds;
    try {
        // The fields come from FieldDefs, so creating the dataset before a definition is added has
        // to raise.
        cds.CreateDataSet();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("sin definiciones de campos"));
    }
    cds.FieldDefs().Add("TEX_EROR", TFieldType::ftMemo);
    cds.FieldDefs().Add("NUM", TFieldType::ftInteger);
    cds.CreateDataSet();
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(cds.FieldCount(), 2);
    for (int i = 1; i <= 3; ++i) {
        cds.Append();
        cds.FieldByName("NUM").SetAsInteger(i);
        cds.Post();
    }
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.ChangeCount(), 3);
    // Emptying removes the records and the change log together but leaves the dataset open with
    // its fields, unlike Close further down.
    cds.EmptyDataSet();
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_TRUE(cds.Active());

    // Closing drops the data; without a provider it cannot open again.
    cds.Close();
    try {
        cds.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Falta el proveedor o el paquete de datos"));
    }
    EXPECT_FALSE(cds.Active());
}

TEST_F(ClientDataSetTest, ChangeLogCountsMergesAndCancels)
{
    EXPECT_EQ(Cds->ChangeCount(), 0);
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("Uno");
    Cds->Post();
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("Dos");
    Cds->Post();
    EXPECT_EQ(Cds->ChangeCount(), 1); // one entry per modified record
    Cds->Append();
    Cds->FieldByName("COD_EMPL").SetAsInteger(60);
    Cds->Post();
    Cds->SetRecNo(3);
    Cds->Delete();
    // One modified record, one inserted and one deleted make three entries. The record count is
    // back at five, because the insertion of 60 makes up for the removal of 30.
    EXPECT_EQ(Cds->ChangeCount(), 3);
    EXPECT_EQ(Cds->RecordCount(), 5);

    // An inserted record that is deleted again leaves no trace.
    Cds->Locate("COD_EMPL", Variant(60));
    Cds->Delete();
    EXPECT_EQ(Cds->ChangeCount(), 2);

    // Two entries remain, the edited name and the deleted record 30. Cancelling undoes both, and
    // the name returns to its value before the first edit, not to the "Uno" posted in between.
    Cds->CancelUpdates();
    EXPECT_EQ(Cds->ChangeCount(), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{10, 20, 30, 40, 50}));
    Cds->First();
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Ana Pérez"));

    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("Tres");
    Cds->Post();
    Cds->Last();
    Cds->Delete();
    // Merging makes the current records the new starting point, so the later CancelUpdates can
    // restore neither the old name nor record 50.
    Cds->MergeChangeLog();
    EXPECT_EQ(Cds->ChangeCount(), 0);
    Cds->CancelUpdates(); // nothing left to undo
    EXPECT_EQ(Codes(), (std::vector<int>{10, 20, 30, 40}));
    Cds->First();
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Tres"));
}

TEST_F(ClientDataSetTest, ParamsByNameAndPosition)
{
    Cds->Params().CreateParam(TFieldType::ftSmallint, "PSM_COD_EMPR", TParamType::ptInput).SetValue(Variant(int16_t(1)));
    // Lookup by name ignores case, while the index follows the order in which parameters were
    // created.
    EXPECT_EQ(Cds->Params().ParamByName("psm_cod_empr").AsInteger(), 1);
    EXPECT_EQ(Cds->Params()[0].Name(), QString("PSM_COD_EMPR"));
}

// Reason is a fragment that the error message must contain, not the whole message.
struct BadPacketCase {
    const char* Name;
    Variant Packet;
    const char* Reason;
};

Variant Fields(std::initializer_list<Variant> f) { return Variant::ArrayOf(f); }
// A field travels as [name, type, size, required], with the type as its number. The defaults let
// most rows of the table give only the name and type.
Variant Field(const char* name, int type, int size = 0, bool required = false)
{
    return Variant::ArrayOf({Variant(name), Variant(type), Variant(size), Variant(required)});
}

TEST_F(ClientDataSetTest, MalformedRemotePacketsRaiseAndKeepTheData)
{
    const Variant noRows = Variant::Array();
    // Each row breaks one level of the packet: the outer pair, the field list, a field, a record
    // or a single value. Field names are compared without regard to case, so 'A' and 'a' collide.
    // Positions in messages count from 1: the first record, with two values for one field, is
    // reported as "registro 1".
    const BadPacketCase cases[] = {
        {"not an array", Variant("x"), "se esperaba un arreglo [campos, registros]"},
        {"three parts", Variant::ArrayOf({Variant::Array(), Variant::Array(), Variant::Array()}), "se esperaba un arreglo"},
        {"field not array", Variant::ArrayOf({Fields({Variant("A")}), noRows}), "el campo 1 no es un arreglo"},
        {"unknown type", Variant::ArrayOf({Fields({Field("A", 99)}), noRows}), "tipo de campo desconocido 99 en el campo 'A'"},
        {"duplicate", Variant::ArrayOf({Fields({Field("A", 3), Field("a", 3)}), noRows}), "Nombre de campo duplicado"},
        {"row width", Variant::ArrayOf({Fields({Field("A", 3)}), Variant::ArrayOf({Variant::ArrayOf({Variant(1), Variant(2)})})}),
         "el registro 1 tiene 2 valores y hay 1 campos"},
        {"bad value", Variant::ArrayOf({Fields({Field("A", 3)}), Variant::ArrayOf({Variant::ArrayOf({Variant("x")})})}), ""},
        {"out of range", Variant::ArrayOf({Fields({Field("A", 2)}), Variant::ArrayOf({Variant::ArrayOf({Variant(70000)})})}),
         "70000 no es un valor válido para el campo 'A'"},
    };
    // Record 3 has code 30. Starting away from the first record means that a failed load which
    // moved the cursor back to the top would be noticed.
    Cds->SetRecNo(3);
    for (const BadPacketCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Cds->LoadFromPacket(c.Packet);
            ADD_FAILURE() << "no error";
        } catch (const zafiro::core::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Reason))) << e.Message().toStdString();
        }
        EXPECT_TRUE(Cds->Active());
        EXPECT_EQ(Cds->RecordCount(), 5);
        EXPECT_EQ(Cds->FieldCount(), 6);
        EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 30);
    }
}

TEST_F(ClientDataSetTest, RemotePacketRoundTripsAndKeepsFieldSettings)
{
    Cds->FieldByName("NOM_EMPL").SetDisplayLabel("Nombre");
    const Variant data = Cds->Data();
    // The packet replaces the records of the same open dataset, yet the label set on the field
    // must survive. Writing the data out again must give an identical variant.
    Cds->LoadFromPacket(data);
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").DisplayLabel(), QString("Nombre"));
    EXPECT_EQ(Codes(), (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_TRUE(Variant(Cds->Data()).Identical(data));
}

// ---- XML data packet ----

TEST_F(ClientDataSetTest, XmlPacketRoundTripsEveryFieldType)
{
    TClientDataSet cds;
    struct TypeCase {
        const char* Name;
        TFieldType Type;
        int Size;
        Variant Value;
    };
    // The explicit length of 11 is needed because the data contains a zero byte; without it the
    // array would end there and the last bytes would be lost.
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    const TypeCase types[] = {
        {"S", TFieldType::ftString, 20, Variant("Año <&> \"x\"")},
        {"W", TFieldType::ftWideString, 10, Variant("日本")},
        {"I2", TFieldType::ftSmallint, 0, Variant(int16_t(-7))},
        {"I4", TFieldType::ftInteger, 0, Variant(123456)},
        {"I8", TFieldType::ftLargeint, 0, Variant(9007199254740993LL)},
        {"F", TFieldType::ftFloat, 0, Variant(0.1)},
        {"M", TFieldType::ftCurrency, 0, Variant::Currency(12.3456)},
        {"B", TFieldType::ftBCD, 0, Variant(2.5)},
        {"FB", TFieldType::ftFMTBcd, 0, Variant(3.25)},
        {"D", TFieldType::ftDate, 0, Variant(zafiro::core::EncodeDate(2024, 2, 29))},
        {"T", TFieldType::ftTime, 0, Variant(zafiro::core::EncodeTime(23, 59, 58, 123))},
        {"DT", TFieldType::ftDateTime, 0, Variant(zafiro::core::EncodeDateTime(1999, 12, 31, 8, 5, 3, 7))},
        {"TS", TFieldType::ftTimeStamp, 0, Variant(zafiro::core::EncodeDateTime(2000, 1, 1, 0, 0, 0, 0))},
        {"L", TFieldType::ftBoolean, 0, Variant(true)},
        {"MEMO", TFieldType::ftMemo, 0, Variant("línea 1\nlínea 2\ttab")},
        {"WMEMO", TFieldType::ftWideMemo, 0, Variant("ünï\r\ncode")},
        {"BLOB", TFieldType::ftBlob, 0, Variant::Bytes(picture)},
        {"GRAF", TFieldType::ftGraphic, 0, Variant::Bytes(picture)},
    };
    for (const TypeCase& t : types)
        cds.FieldDefs().Add(t.Name, t.Type, t.Size);
    cds.CreateDataSet();
    cds.Append();
    for (const TypeCase& t : types)
        cds.FieldByName(t.Name).SetValue(t.Value);
    cds.Post();
    cds.Append();
    cds.FieldByName("I4").SetAsInteger(2); // the others stay Null
    cds.Post();

    const QString xml = cds.XMLData();
    EXPECT_TRUE(xml.contains("<DATAPACKET Version=\"2.0\">"));
    // Several field types share one fieldtype, and SUBTYPE tells them apart on reading. Currency
    // is written as r8 like a plain number, and memos and pictures both use bin.hex, so losing
    // SUBTYPE would bring them back as another type.
    EXPECT_TRUE(xml.contains("attrname=\"M\" fieldtype=\"r8\" SUBTYPE=\"Money\""));
    EXPECT_TRUE(xml.contains("attrname=\"MEMO\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\""));
    EXPECT_TRUE(xml.contains("attrname=\"GRAF\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\""));
    EXPECT_TRUE(xml.contains("D=\"20240229\""));
    // Milliseconds follow the seconds as three digits without a separator: 8:05:03 and 7 ms is
    // written 08:05:03007.
    EXPECT_TRUE(xml.contains("DT=\"19991231T08:05:03007\""));

    TClientDataSet back;
    back.SetXMLData(xml);
    ASSERT_EQ(back.RecordCount(), 2);
    ASSERT_EQ(back.FieldCount(), int(std::size(types)));
    for (const TypeCase& t : types) {
        SCOPED_TRACE(t.Name);
        const TField& f = back.FieldByName(t.Name);
        EXPECT_EQ(f.DataType(), t.Type);
        EXPECT_EQ(f.Size(), t.Size);
        const Variant v = f.Value();
        // Bytes and texts are compared as they are. Everything else, dates and booleans included,
        // is compared through its numeric value with the tolerance of EXPECT_DOUBLE_EQ.
        if (t.Value.IsBytes())
            EXPECT_EQ(v.RawBytes(), t.Value.RawBytes());
        else if (t.Value.IsText())
            EXPECT_EQ(v.ToString(), t.Value.RawText());
        else
            EXPECT_DOUBLE_EQ(v.ToDouble(), t.Value.ToDouble());
    }
    back.Next();
    // Only I4 was set in the second record, so the other fields must come back as Null and not as
    // empty text or bytes.
    EXPECT_EQ(back.FieldByName("I4").AsInteger(), 2);
    EXPECT_TRUE(back.FieldByName("S").IsNull());
    EXPECT_TRUE(back.FieldByName("BLOB").IsNull());
}

// The packet that the error list is handed over in: one memo field TEX_EROR.
QByteArray ErrorPacket(const QStringList& errors)
{
    TFieldDefs defs;
    defs.Add("TEX_EROR", TFieldType::ftMemo);
    // One row per error, each with a single value to match the single definition. The packet is
    // written straight from these rows, with no dataset involved.
    std::vector<std::vector<Variant>> rows;
    for (const QString& e : errors)
        rows.push_back({Variant(e)});
    return WriteXmlDataPacket(defs, rows);
}

TEST_F(ClientDataSetTest, ErrorListPacketWithOneMemoField)
{
    TClientDataSet cds;
    cds.FieldDefs().Add("TEX_EROR", TFieldType::ftMemo);
    cds.CreateDataSet();
    cds.EmptyDataSet();
    // SetXMLData is called on a dataset that is already open and has just been emptied; the packet
    // supplies fields and records anew.
    cds.SetXMLData(QString::fromUtf8(ErrorPacket({"Error en el Proceso: uno", "dos", QString(2000, u'x')})));
    ASSERT_EQ(cds.FieldCount(), 1);
    EXPECT_EQ(cds.Fields()[0].DataType(), TFieldType::ftMemo);
    QStringList seen;
    for (cds.First(); !cds.Eof(); cds.Next())
        seen << cds.FieldByName("TEX_EROR").AsString();
    EXPECT_EQ(seen, (QStringList{"Error en el Proceso: uno", "dos", QString(2000, u'x')}));

    // A packet as the platform writes it, with PARAMS and a declaration.
    const QByteArray platform = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                "<FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/></FIELDS>"
                                "<PARAMS LCID=\"1033\"/></METADATA><ROWDATA><ROW TEX_EROR=\"SG9sYQ==\"/>"
                                "<ROW RowState=\"4\" TEX_EROR=\"6Q==\"/></ROWDATA></DATAPACKET>\r\n";
    // Although the fieldtype says bin.hex, the values are base64. The second one holds the single
    // byte E9, which is not valid UTF-8 on its own, so it has to be read as single-byte text to
    // give "é". A row with RowState 4 loads like an ordinary one, whereas the malformed table
    // below expects 8 to be refused.
    cds.LoadFromXml(platform);
    ASSERT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.FieldByName("TEX_EROR").AsString(), QString("Hola"));
    cds.Next();
    EXPECT_EQ(cds.FieldByName("TEX_EROR").AsString(), QString("é")); // single-byte text
}

// Xml is passed to LoadFromXml as raw bytes, and Reason is a fragment of the expected message.
// Both tables of bad XML use this type.
struct BadXmlCase {
    const char* Name;
    QByteArray Xml;
    const char* Reason;
};

// Wraps fields and rows in an otherwise valid document, so that a case fails only because of the
// fragment it passes in.
QByteArray Packet(const QByteArray& fields, const QByteArray& rows)
{
    return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields + "</FIELDS></METADATA><ROWDATA>"
         + rows + "</ROWDATA></DATAPACKET>";
}

TEST_F(ClientDataSetTest, MalformedXmlPacketsRaiseAndKeepTheData)
{
    const QByteArray f = "<FIELD attrname=\"A\" fieldtype=\"i4\"/>";
    const QByteArray huge = "<ROW A=\"" + QByteArray(4 * 1024 * 1024, '1') + "\"/>";
    // Entity b would expand to eight times ten characters. The expected message is about the
    // DOCTYPE itself, so the refusal does not depend on how large the expansion is or, in the
    // external case, on reading what the declaration points to.
    const QByteArray billionLaughs =
        "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"&b;\"/></ROWDATA></DATAPACKET>";
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET SYSTEM \"file:///etc/passwd\"><DATAPACKET/>";
    // This packet is valid and is loaded at the end. The closing </ROWDATA></DATAPACKET> has 23
    // characters, so the "truncated" case, which drops 20, stops at "</R" after both complete
    // rows; even then nothing may be loaded.
    const QByteArray full = Packet(f, "<ROW A=\"1\"/><ROW A=\"2\"/>");
    // The rows go from the document as a whole to the fields and then to single values. Some
    // values are well formed yet still wrong: 20230230 has the shape of a date but February has no
    // day 30, and 40000 is a proper integer but exceeds the 32767 that a 16-bit field can hold.
    const BadXmlCase cases[] = {
        {"empty", "", "el documento está incompleto"},
        {"not xml", "esto no es xml", "Paquete de datos XML no válido"},
        {"wrong root", "<DATA/>", "el elemento raíz es 'DATA' y no DATAPACKET"},
        {"no metadata", "<DATAPACKET><ROWDATA/></DATAPACKET>", "elemento inesperado 'ROWDATA'"},
        {"unknown fieldtype", Packet("<FIELD attrname=\"A\" fieldtype=\"i16\"/>", ""), "tipo de campo desconocido 'i16' en el campo 'A'"},
        {"unknown subtype", Packet("<FIELD attrname=\"A\" fieldtype=\"bin.hex\" SUBTYPE=\"Sound\"/>", ""),
         "tipo de campo desconocido 'bin.hex' (SUBTYPE 'Sound')"},
        {"no attrname", Packet("<FIELD fieldtype=\"i4\"/>", ""), "un campo no tiene attrname"},
        {"duplicate field", Packet(f + f, ""), "Nombre de campo duplicado: 'A'"},
        {"doctype with entities", billionLaughs, "no se admiten declaraciones DOCTYPE"},
        {"external doctype", external, "no se admiten declaraciones DOCTYPE"},
        {"huge attribute", Packet(f, huge), "el valor del atributo 'A' supera el máximo de"},
        {"unknown row attribute", Packet(f, "<ROW A=\"1\" B=\"2\"/>"), "el registro 1 tiene el atributo desconocido 'B'"},
        {"bad integer", Packet(f, "<ROW A=\"uno\"/>"), "el valor 'uno' del campo 'A' no es válido (registro 1)"},
        {"bad date", Packet("<FIELD attrname=\"A\" fieldtype=\"date\"/>", "<ROW A=\"20230230\"/>"), "no es válido (registro 1)"},
        {"bad base64", Packet("<FIELD attrname=\"A\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>", "<ROW A=\"***\"/>"), "no es válido"},
        {"pending changes", Packet(f, "<ROW RowState=\"8\" A=\"1\"/>"), "lleva cambios pendientes"},
        {"text in rows", Packet(f, "hola<ROW A=\"1\"/>"), "texto inesperado"},
        {"truncated", full.left(full.size() - 20), "el documento está incompleto"},
        {"extra root", full + "<DATAPACKET/>", "Paquete de datos XML no válido"},
        {"out of range", Packet("<FIELD attrname=\"A\" fieldtype=\"i2\"/>", "<ROW A=\"40000\"/>"), "40000 no es un valor válido"},
    };
    Cds->SetRecNo(2);
    // The written packet serves as a snapshot of fields and values, so a load that failed halfway
    // and left a partial change would show up as a difference.
    const QString before = Cds->XMLData();
    for (const BadXmlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Cds->LoadFromXml(c.Xml);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Reason))) << e.Message().toStdString();
        }
        EXPECT_TRUE(Cds->Active());
        EXPECT_EQ(Cds->RecordCount(), 5);
        EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 20);
        EXPECT_EQ(Cds->XMLData(), before);
    }
    // A well-formed packet loads after all that.
    Cds->LoadFromXml(full);
    EXPECT_EQ(Cds->RecordCount(), 2);
}

TEST_F(ClientDataSetTest, NamesAndTextsThatXmlCannotCarryAreRefusedOnSave)
{
    TClientDataSet cds;
    cds.FieldDefs().Add("NOMBRE CON ESPACIO", TFieldType::ftString, 5);
    cds.CreateDataSet();
    // Field names become attribute names of ROW, and an XML name cannot contain a blank. The
    // dataset itself accepts the name; the error comes only when the XML is written.
    EXPECT_THROW(cds.XMLData(), EDatabaseError);

    // Control characters would be dropped by XML: refused instead of lost.
    TClientDataSet ctl;
    ctl.FieldDefs().Add("A", TFieldType::ftString, 5);
    ctl.CreateDataSet();
    ctl.Append();
    // XML 1.0 has no way to carry U+0001, not even as a character reference. Posting it works, and
    // writing the packet raises with the field and the record number.
    ctl.FieldByName("A").SetAsString(QString("a") + QChar(1) + "b");
    ctl.Post();
    try {
        (void)ctl.XMLData();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("El valor del campo 'A' del registro 1 contiene caracteres")) << e.Message().toStdString();
    }
}

TEST_F(ClientDataSetTest, SaveToFileAndLoadFromFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("empleados.xml");
    Cds->SaveToFile(path);
    TClientDataSet back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.RecordCount(), 5);
    EXPECT_EQ(back.XMLData(), Cds->XMLData());

    // A missing file raises EInOutError, while a file with bad contents raises EDatabaseError;
    // after either one the five records are still there.
    EXPECT_THROW(back.LoadFromFile(dir.filePath("no-existe.xml")), zafiro::core::EInOutError);
    EXPECT_EQ(back.RecordCount(), 5);

    // A corrupt file leaves the target as it was.
    QFile bad(dir.filePath("mala.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<DATAPACKET><METADATA>");
    // QFile buffers what is written, so the file must be closed before the load below can count on
    // reading the fragment.
    bad.close();
    EXPECT_THROW(back.LoadFromFile(bad.fileName()), EDatabaseError);
    EXPECT_EQ(back.RecordCount(), 5);

    // A target below a plain file cannot be created whatever the rights: the error is
    // reported and the earlier file stays complete.
    EXPECT_THROW(Cds->SaveToFile(bad.fileName() + "/x.xml"), zafiro::core::EInOutError);
    // Emptying the dataset in memory does not touch the saved file, which still gives five records
    // to a new dataset after the failed save.
    Cds->EmptyDataSet();
    TClientDataSet again;
    again.LoadFromFile(path);
    EXPECT_EQ(again.RecordCount(), 5);
}

} // namespace

namespace {

// Packets built to hurt: nesting that a recursive reader would follow down the stack,
// shapes that would need far more memory than their size, numbers and texts at the
// edges. Each is refused with a clear error and the target keeps what it held.
TEST_F(ClientDataSetTest, HostileXmlPacketsAreRefusedWithoutHarm)
{
    constexpr int kProfundidad = 300000;
    const QByteArray abre = QByteArray("<a>").repeated(kProfundidad);
    const QByteArray cierra = QByteArray("</a>").repeated(kProfundidad);
    const QByteArray f = "<FIELD attrname=\"A\" fieldtype=\"i4\"/>";
    QByteArray campos;
    for (int i = 0; i < 1000; ++i)
        campos += "<FIELD attrname=\"C" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
    // The rows take only 1.2 MB (200000 times 6 bytes), but with 1000 fields each they would need
    // 200 million values. The limit therefore has to count values, not the bytes of the document.
    const QByteArray bomba = Packet(campos, QByteArray("<ROW/>").repeated(200000));
    const QByteArray r8 = "<FIELD attrname=\"A\" fieldtype=\"r8\"/>";
    // Balanced nesting is refused for its depth, while the unclosed one is reported as invalid
    // XML. 4294967296 is 2 to the 32nd and would turn into 0 if cut to 32 bits, so it must be
    // rejected by range. "+0200101" has the eight characters of a date but starts with a sign, and
    // the time case uses digits that are not ASCII. nan, inf and 1e999 give no finite number.
    const BadXmlCase cases[] = {
        {"deep nesting in PARAMS",
         "<DATAPACKET><METADATA><FIELDS>" + f + "</FIELDS><PARAMS>" + abre + cierra + "</PARAMS></METADATA></DATAPACKET>",
         "anidad"},
        {"deep nesting in a FIELD", Packet("<FIELD attrname=\"A\" fieldtype=\"i4\">" + abre + cierra + "</FIELD>", ""), "anidad"},
        {"deep unclosed nesting", "<DATAPACKET><METADATA><PARAMS>" + abre, "Paquete de datos XML no válido"},
        {"many empty rows of many fields", bomba, "valores"},
        {"integer beyond 64 bits", Packet(f, "<ROW A=\"99999999999999999999\"/>"), "no es válido (registro 1)"},
        {"integer beyond 32 bits", Packet(f, "<ROW A=\"4294967296\"/>"), "4294967296 no es un valor válido"},
        {"float overflow", Packet(r8, "<ROW A=\"1e999\"/>"), "no es válido (registro 1)"},
        {"not a number", Packet(r8, "<ROW A=\"nan\"/>"), "no es válido (registro 1)"},
        {"infinity", Packet(r8, "<ROW A=\"inf\"/>"), "no es válido (registro 1)"},
        {"signed date", Packet("<FIELD attrname=\"A\" fieldtype=\"date\"/>", "<ROW A=\"+0200101\"/>"), "no es válido (registro 1)"},
        {"time in other digits", Packet("<FIELD attrname=\"A\" fieldtype=\"time\"/>", "<ROW A=\"\xD9\xA1\xD9\xA2:00:00\"/>"),
         "no es válido (registro 1)"},
        {"lone surrogate reference", Packet("<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"4\"/>", "<ROW A=\"&#xD800;\"/>"),
         "Paquete de datos XML no válido"},
        {"NUL reference", Packet("<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"4\"/>", "<ROW A=\"&#0;\"/>"),
         "Paquete de datos XML no válido"},
        {"huge WIDTH", Packet("<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"99999999999\"/>", ""), "WIDTH no válido"},
    };
    Cds->SetRecNo(2);
    const QString before = Cds->XMLData();
    for (const BadXmlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Cds->LoadFromXml(c.Xml);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // Only the first 300 characters are printed, which keeps the failure output readable
            // if a message quotes a large packet.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Reason))) << e.Message().left(300).toStdString();
        }
        EXPECT_TRUE(Cds->Active());
        EXPECT_EQ(Cds->RecordCount(), 5);
        EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 20);
        EXPECT_EQ(Cds->XMLData(), before);
    }

    // Texts in any script, names in any letters, and PARAMS nested a little all load.
    TClientDataSet cds;
    // Mixes a character outside the basic plane, a direction override, Arabic letters and an e
    // with a separate combining accent, so any normalising or filtering would break the
    // comparison.
    const QString texto = QString::fromUtf8("Año \xF0\x9F\x98\x80 \xE2\x80\xAE\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A e\xCC\x81");
    // The same text travels twice, directly as an attribute and as base64 of its UTF-8 bytes in
    // the memo, and both must read back equal. The three levels inside PARAMS show that moderate
    // nesting passes, and the attribute name AÑO has to match its field definition.
    cds.LoadFromXml("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\xC3\x91O\" fieldtype=\"string.uni\" WIDTH=\"80\"/>"
                    "<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/></FIELDS>"
                    "<PARAMS><a><b><c/></b></a></PARAMS></METADATA><ROWDATA><ROW A\xC3\x91O=\""
                    + texto.toUtf8() + "\" M=\"" + texto.toUtf8().toBase64() + "\"/></ROWDATA></DATAPACKET>");
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName(QString::fromUtf8("AÑO")).AsString(), texto);
    EXPECT_EQ(cds.FieldByName("M").AsString(), texto);
}

} // namespace
