// The module's own statement texts, byte for byte as the client sends them, through a real
// zafiro-appserver process on SQLite and PostgreSQL: each passes the statement guard and
// returns the columns, types and rows that the client relies on. Then one run as the
// module drives it: session start, a worker's login and batches, the progress and
// error-log reads, and the clean-up deletes.
#include "ServidorPrueba.h"

#include "platform/data/FieldTypes.h"
#include "platform/remote/RemoteError.h"

#include <QSet>

namespace zafiro::test {
namespace {

using data::TFieldType;

// The employee list: design-time text, plain form and work-group form; the work-group
// check of QryTemporal. Runs of blanks and the CR LF line breaks are part of the texts.
const QString kListaDiseno = QStringLiteral(
    "SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL, B.NOM_EMPL, B.COD_INTE, A.COD_CCOS,A.COD_EMPR,A.COD_CCOS AS COD_GRUT "
    "FROM NM_CTRRE A, BI_EMPLE B WHERE A.VAL_IDAD = 'S' AND A.LIQ_UIDA = 'N' AND ((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND "
    "A.FEC_SIST >= :FECINIC AND A.FEC_SIST <= :FECFINA AND A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL\r\n");

// Here COD_GRUT comes from NM_EMPGT, joined by company, employee and contract, so a contract
// without a row there drops out of the list. The text --QBEWHERE-- is an SQL line comment: the CR
// LF after it ends the comment, and if the line breaks were folded into blanks, AND 1=1 and any
// condition appended later would become part of the comment.
const QString kListaGrupo = QStringLiteral(
    " SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL,                  B.NOM_EMPL, B.COD_INTE, A.COD_CCOS,A.COD_EMPR,"
    "                   C.COD_GRUT   FROM NM_CTRRE A, BI_EMPLE B, NM_EMPGT C  WHERE A.VAL_IDAD = 'S' AND        A.LIQ_UIDA = 'N' "
    "AND        ((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND        A.FEC_SIST >= :FECINIC AND        A.FEC_SIST <= :FECFINA "
    "AND        A.COD_EMPR = B.COD_EMPR AND        A.COD_EMPL = B.COD_EMPL AND        A.COD_EMPR = C.COD_EMPR AND        "
    "A.COD_EMPL = C.COD_EMPL AND        A.NRO_CONT = C.NRO_CONT \r\n--QBEWHERE--\r\n AND 1=1 ");

// Lists pending contracts whose employee has no work group. NOT IN compares the employee alone,
// not the contract, so 104 is not listed although the second contract has no group: one grouped
// contract is enough. The company is bound twice, under two parameter names.
const QString kChequeoGrupo = QStringLiteral(
    " SELECT DISTINCT A.COD_EMPL, A.NRO_CONT  FROM NM_CTRRE A  WHERE A.VAL_IDAD = 'S' AND        A.LIQ_UIDA = 'N' AND        "
    "((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND        A.FEC_SIST >= :FECINIC AND        A.FEC_SIST <= :FECFINA AND        "
    "A.COD_EMPR = :CODEMPR AND        A.COD_EMPL NOT IN                           (SELECT B.COD_EMPL FROM NM_EMPGT B                    "
    "WHERE B.COD_EMPR = :CODEMP1) ");

// The library's political-division lookups, each followed by a line break.
const QString kPais = QStringLiteral("select * from gn_paise\r\n");
// Table gn_divip holds three levels, and a zero in the lower code marks the higher level: cod_mpio
// = 0 is a department, whose name also sits in nom_mpio.
const QString kDpto = QStringLiteral("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0\r\n");
// A municipality has its own code but cod_loca = 0; without the second condition its localities
// would be listed as municipalities too.
const QString kMpio = QStringLiteral("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0\r\n");
// Any row with a locality code above zero belongs to the lowest level, so no test on cod_mpio is
// needed.
const QString kLoca = QStringLiteral("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0\r\n");

// The clean-up deletes of the library, exactly as it sends them.
const QString kBorrarDloge = QStringLiteral(
    " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
    "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
// Same filter and same parameter names as the delete on GN_DLOGE, so both can be sent with one set
// of values.
const QString kBorrarLogpr = QStringLiteral(
    " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
    "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
// This one compares with UPPER alone, without RTRIM, and names its number PIN_RMT_IPRO; the value
// sent for it is the same session number as for the two log tables.
const QString kBorrarRgpro = QStringLiteral(
    " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND        "
    "(UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ");

// A contract number with a quote, a backslash and the characters of placeholders.
constexpr const char* kContratoRaro = "O'\\?:A1";

// The blank in front keeps the clause apart from the text it is appended to. The mixed case
// matters to SentenciaDelLote, which has to find the clause whatever its case.
const QString kOrdenLista = QStringLiteral(" Order by a.cod_empl ");

// The batch statement as the run builds it from the list's command text: the text
// before ORDER BY, "AND ", the parenthesised pairs (quotes doubled), "ORDER BY A.COD_EMPL".
QString SentenciaDelLote(const QString& pStComando, const std::vector<std::pair<int, QString>>& pPares)
{
    // Trimming comes before the cut, so the blank just before ORDER BY survives in base and
    // separates it from the "AND " appended below. The list passed in therefore needs an order
    // clause with a blank before it.
    QString base = pStComando.trimmed();
    // The search runs on an upper-cased copy, while the cut is made on the original text. The
    // position is valid in both because these statements are plain ASCII and keep their length
    // when upper-cased.
    const int orden = base.toUpper().indexOf(QStringLiteral("ORDER BY"));
    // The old order clause has to go, since conditions can't follow it; a new one is added at the
    // end.
    if (orden >= 0)
        base = base.left(orden);
    // One term for each pair, for example (A.COD_EMPL = 104 AND A.NRO_CONT = 'O''\?:A1') for the
    // odd contract. The contract is filled in by the last arg call, so a percent sign in it would
    // not be taken for a placeholder. At least one pair is needed: an empty list would leave AND
    // () in the statement.
    QStringList terminos;
    for (const auto& [empleado, contrato] : pPares)
        terminos << QStringLiteral("(A.COD_EMPL = %1 AND A.NRO_CONT = '%2')").arg(empleado).arg(QString(contrato).replace(QLatin1Char('\''), QStringLiteral("''")));
    // The outer parentheses keep the or-ed pairs under the AND. Without them the second pair would
    // match on its own, outside the period and the settled and validated filters. The closing
    // parenthesis also ends the token, so ORDER BY can follow without a blank.
    return base + QStringLiteral("AND ") + QLatin1Char('(') + terminos.join(QStringLiteral(" or ")) + QLatin1Char(')')
           + QStringLiteral("ORDER BY A.COD_EMPL");
}

// Makes a Variant for remote calls; rows inserted directly into the database take their dates from
// FBase->Fecha instead.
Variant Fecha(int y, int m, int d) { return Variant(core::EncodeDate(y, m, d)); }

// One expected field of a packet, compared with the name, type and size that the server reports at
// the same position.
struct TColumna {
    const char* Nombre;
    TFieldType Tipo;
    int Tamano; // 0: not checked
};

// One row of the statement table: what is sent to which provider, and what has to come back.
// Fields and rows are checked separately, so a case can check every field's type and still compare
// just a few columns of the rows.
struct TCasoSentencia {
    const char* Nombre;
    QString Proveedor;
    QString Texto;
    std::vector<Variant> Parametros;
    // An empty list skips the field check, as the program case does.
    std::vector<TColumna> Columnas;     // the packet's fields, in this order
    // These names are looked up in the packet by Fila, so they may leave out columns and need not
    // follow the packet's order.
    std::vector<const char*> Clave;     // the columns that make up an expected row
    std::vector<QString> Filas;         // the expected rows, each "v1|v2|..."
    bool BoOrdenadas;                   // compare in order (else as a set)
};

// Shared by the plain and the work-group lists: COD_GRUT has to arrive as the same small integer
// whether it is the cost centre under another name or the group from NM_EMPGT. Employee codes
// travel as floating point, not as integers.
const std::vector<TColumna> kColumnasLista = {
    {"NUM_CARN", TFieldType::ftString, 20}, {"COD_EMPL", TFieldType::ftFloat, 0},    {"NRO_CONT", TFieldType::ftString, 12},
    {"APE_EMPL", TFieldType::ftString, 40}, {"NOM_EMPL", TFieldType::ftString, 40},  {"COD_INTE", TFieldType::ftString, 20},
    {"COD_CCOS", TFieldType::ftSmallint, 0}, {"COD_EMPR", TFieldType::ftSmallint, 0}, {"COD_GRUT", TFieldType::ftSmallint, 0},
};

class ContratoSentenciasTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar();
        SembrarCasos();
        ASSERT_NO_FATAL_FAILURE(Servir());
    }

    // Beside the common fixture (101 to 103 with contract '1' on 4 and 5 March, 201 in
    // company 2): employee 104 with a contract holding a quote and a second contract;
    // marks that no statement may list; an incomplete mark of 103; work groups for
    // 101, 102 and 104's first contract.
    void SembrarCasos()
    {
        FBase->Sql(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, APE_EMPL, NOM_EMPL, COD_INTE) VALUES (1, 104, 'Apellido 104', 'Nombre 104', 'I104')"));
        struct TMarca {
            int Rmt;
            double Empl;
            const char* Cont;
            const char* Carn;
            int Ccos;
            // Day first, then month: 6, 3 is 6 March and 28, 2 is 28 February.
            int Dia, Mes;
            const char* Valida;
            const char* Liquidada;
            const char* Ignorar; // nullptr: NULL
            bool BoSalida;
        };
        // Marks 103 to 107 each miss the list for one reason, so a lost condition shows up as an
        // extra row with the card X1 to X5. Mark 108 falls exactly on FECFINA and is kept by the
        // <= comparison. Mark 109 has the same listed columns as 108, so DISTINCT hides it from
        // the lists and it matters just for settling.
        const TMarca marcas[] = {
            {101, 104, kContratoRaro, "C104", 20, 6, 3, "S", "N", nullptr, true},
            {102, 104, "2", "C104B", 30, 7, 3, "S", "N", "N", true},
            {103, 101, "1", "X1", 10, 6, 3, "S", "S", nullptr, true},  // already settled
            {104, 101, "1", "X2", 10, 6, 3, "N", "N", nullptr, true},  // not validated
            {105, 101, "1", "X3", 10, 6, 3, "S", "N", "S", true},      // schedule ignored
            {106, 101, "1", "X4", 10, 28, 2, "S", "N", nullptr, true}, // before the period
            {107, 103, "1", "X5", 10, 1, 4, "S", "N", nullptr, true},  // after the period
            {108, 103, "1", "C103", 10, 31, 3, "S", "N", nullptr, true}, // the last day counts
            {109, 103, "1", "C103", 10, 6, 3, "S", "N", nullptr, false}, // no exit
        };
        // The contract is bound as a parameter, so its quote and backslash reach the table
        // unchanged. Entry is at 8 and exit at 17 on the day of the mark; a null QVariant stands
        // for a missing exit or a null IGN_ORAR.
        for (const TMarca& m : marcas)
            FBase->Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                                      " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA, IGN_ORAR) VALUES (1, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
                       {m.Rmt, m.Empl, QString::fromLatin1(m.Cont), QString::fromLatin1(m.Carn), m.Ccos, FBase->Fecha(2024, m.Mes, m.Dia),
                        FBase->Fecha(2024, m.Mes, m.Dia, 8), m.BoSalida ? FBase->Fecha(2024, m.Mes, m.Dia, 17) : QVariant(),
                        QString::fromLatin1(m.Valida), QString::fromLatin1(m.Liquidada),
                        m.Ignorar ? QVariant(QString::fromLatin1(m.Ignorar)) : QVariant()});
        // Employee 103 and contract 2 of 104 stay without a group on purpose: the first is what
        // the group check must find, and both must be absent from the grouped list. The row for
        // 201 would let a company 2 contract through the join if the server did not hold the list
        // to the session's company.
        FBase->Sql(QStringLiteral("INSERT INTO NM_EMPGT (COD_EMPR, COD_EMPL, NRO_CONT, COD_GRUT) VALUES (1, 101, '1', 3), (1, 102, '1', 4),"
                                  " (1, 104, ?, 5), (2, 201, '1', 9)"),
                   {QString::fromLatin1(kContratoRaro)});
    }

    // Opens a connection and logs in. The login's answer is kept in FSalidaSesion and replaced by
    // the next call, so a test that needs it reads it before opening another session.
    std::unique_ptr<remote::TRemoteConnection> Sesion()
    {
        auto c = Conectar(FServidor->Endpoint());
        FSalidaSesion = IniciarSesion(*c);
        return c;
    }
    // Valid after Sesion() has run; before that there is no array to index.
    int32_t IdSesion() const { return FSalidaSesion[5].ToInt(); }

    // The login's answer as an array; the tests use element 1 as the ticket, 3 as the company in
    // text form and 5 as the session number.
    Variant FSalidaSesion;
};

// A packet is a pair: element 0 lists the fields, each as name, type and size, and element 1 holds
// the rows, with values in field order. Returns the field's position, or -1 if no name matches, so
// callers have to test the result before indexing.
int ColumnaDe(const Variant& pPaquete, const char* pChNombre)
{
    for (int i = 0; i < pPaquete[0].ArrayLength(); ++i)
        if (pPaquete[0][i][0].ToString().compare(QString::fromLatin1(pChNombre), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Joins the chosen columns of one row into text such as 170|5|Antioquia, so that rows can be
// sorted and compared as strings and a failure prints readable values.
QString Fila(const Variant& pPaquete, const Variant& pFila, const std::vector<const char*>& pClave)
{
    QStringList partes;
    for (const char* nombre : pClave) {
        // A missing column yields a marker such as <COD_GRUT?> instead of an index of -1; the row
        // then differs from the expected one and the message names the column. Trimming drops the
        // padding of fixed-width texts.
        const int col = ColumnaDe(pPaquete, nombre);
        partes << (col < 0 ? QStringLiteral("<%1?>").arg(QString::fromLatin1(nombre)) : pFila[col].ToString().trimmed());
    }
    return partes.join(QLatin1Char('|'));
}

// Sends each statement of the table through its provider, then checks the field list by position
// and the rows through Fila. A refused statement is recorded as a failure and the loop goes on
// with the next case.
TEST_P(ContratoSentenciasTest, CadaSentenciaDelModuloPasaYDevuelveLoQueElClienteEspera)
{
    auto c = Sesion();
    const std::vector<Variant> periodo{Parametro(QStringLiteral("FECINIC"), Fecha(2024, 3, 1)),
                                       Parametro(QStringLiteral("FECFINA"), Fecha(2024, 3, 31))};
    // NOM_EMPL and COD_INTE are left out here; their names, types and sizes are still checked
    // through kColumnasLista.
    const std::vector<const char*> claveLista{"NUM_CARN", "COD_EMPL", "NRO_CONT", "APE_EMPL", "COD_CCOS", "COD_EMPR", "COD_GRUT"};
    // Every pending contract of company 1 in March, with the cost centre as work group.
    const std::vector<QString> filasSinGrupo{
        QStringLiteral("C101|101|1|Apellido 101|10|1|10"), QStringLiteral("C102|102|1|Apellido 102|10|1|10"),
        QStringLiteral("C103|103|1|Apellido 103|10|1|10"), QStringLiteral("C104|104|%1|Apellido 104|20|1|20").arg(QLatin1String(kContratoRaro)),
        QStringLiteral("C104B|104|2|Apellido 104|30|1|30")};
    // The inner join with NM_EMPGT leaves three of the five contracts, and the last value is now
    // the group: 3, 4 and 5 instead of the cost centres 10, 10 and 20.
    std::vector<QString> filasConGrupo{QStringLiteral("C101|101|1|Apellido 101|10|1|3"), QStringLiteral("C102|102|1|Apellido 102|10|1|4"),
                                       QStringLiteral("C104|104|%1|Apellido 104|20|1|5").arg(QLatin1String(kContratoRaro))};

    // The ordered cases compare COD_EMPL alone: the order clause does not say which of the two
    // contracts of 104 comes first, so a fuller row would make the result depend on the database.
    // The plain list shows 104 twice, the grouped one once.
    const TCasoSentencia casos[] = {
        {"lista de diseño", QStringLiteral("DtsPNmCtrre"), kListaDiseno, periodo, kColumnasLista, claveLista, filasSinGrupo, false},
        {"lista sin grupo", QStringLiteral("DtsPNmCtrre"), SentenciaEmpleados(), periodo, kColumnasLista, claveLista, filasSinGrupo, false},
        {"lista con grupo", QStringLiteral("DtsPNmCtrre"), kListaGrupo, periodo, kColumnasLista, claveLista, filasConGrupo, false},
        {"lista con grupo ordenada", QStringLiteral("DtsPNmCtrre"), kListaGrupo + kOrdenLista, periodo, kColumnasLista, {"COD_EMPL"},
         {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("104")}, true},
        {"lista sin grupo ordenada", QStringLiteral("DtsPNmCtrre"), SentenciaEmpleados() + kOrdenLista, periodo, kColumnasLista,
         {"COD_EMPL"}, {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104"), QStringLiteral("104")},
         true},
        {"chequeo de grupo", QStringLiteral("DtsPTemporal"), kChequeoGrupo,
         {periodo[0], periodo[1], Parametro(QStringLiteral("CODEMPR"), Variant(int16_t(1))),
          Parametro(QStringLiteral("CODEMP1"), Variant(int16_t(1)))},
         {{"COD_EMPL", TFieldType::ftFloat, 0}, {"NRO_CONT", TFieldType::ftString, 12}},
         {"COD_EMPL", "NRO_CONT"}, {QStringLiteral("103|1")}, false},
        {"países", QStringLiteral("DtsPTemporal"), kPais, {},
         {{"COD_PAIS", TFieldType::ftSmallint, 0}, {"NOM_PAIS", TFieldType::ftString, 40}, {"ABR_PAIS", TFieldType::ftString, 8},
          {"IND_PAIS", TFieldType::ftInteger, 0}, {"COD_MONE", TFieldType::ftSmallint, 0}, {"ACT_USUA", TFieldType::ftString, 8},
          {"ACT_HORA", TFieldType::ftDateTime, 0}, {"ACT_ESTA", TFieldType::ftString, 1}},
         {"COD_PAIS", "NOM_PAIS"}, {QStringLiteral("170|Colombia")}, false},
        {"departamentos", QStringLiteral("DtsPTemporal"), kDpto, {},
         {{"COD_PAIS", TFieldType::ftSmallint, 0}, {"COD_DPTO", TFieldType::ftSmallint, 0}, {"NOM_MPIO", TFieldType::ftString, 30}},
         {"COD_PAIS", "COD_DPTO", "NOM_MPIO"}, {QStringLiteral("170|5|Antioquia")}, false},
        {"municipios", QStringLiteral("DtsPTemporal"), kMpio, {},
         {{"COD_PAIS", TFieldType::ftSmallint, 0}, {"COD_DPTO", TFieldType::ftSmallint, 0}, {"COD_MPIO", TFieldType::ftSmallint, 0},
          {"NOM_MPIO", TFieldType::ftString, 30}},
         {"COD_PAIS", "COD_DPTO", "COD_MPIO", "NOM_MPIO"}, {QStringLiteral("170|5|1|Medellín")}, false},
        {"localidades", QStringLiteral("DtsPTemporal"), kLoca, {},
         {{"COD_PAIS", TFieldType::ftSmallint, 0}, {"COD_DPTO", TFieldType::ftSmallint, 0}, {"COD_MPIO", TFieldType::ftSmallint, 0},
          {"COD_LOCA", TFieldType::ftSmallint, 0}, {"NOM_MPIO", TFieldType::ftString, 30}},
         {"COD_LOCA", "NOM_MPIO"}, {QStringLiteral("7|Belén")}, false},
        {"empresa", QStringLiteral("DtsGnEmpre"), QString(), {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1)))},
         {{"COD_EMPR", TFieldType::ftSmallint, 0}, {"INI_EMPR", TFieldType::ftString, 10}, {"NOM_EMPR", TFieldType::ftString, 80},
          {"BMP_REPO", TFieldType::ftBlob, 0}, {"NIT_EMPR", TFieldType::ftFloat, 0}, {"PAI_EMPR", TFieldType::ftSmallint, 0}},
         {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "PAI_EMPR"}, {QStringLiteral("1|E1|Empresa Uno|170")}, false},
        // The form sends the program code upper-cased and trimmed.
        {"programa", QStringLiteral("DtsPGnProgr"), QString(), {Parametro(QStringLiteral("PCODPROG"), Variant(QStringLiteral("ZNMCTPLI")))},
         {}, {"TIP_DOCU"}, {QStringLiteral("4")}, false},
    };
    for (const TCasoSentencia& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        Variant paquete;
        // Without this catch the first refused statement would end the test and hide the outcome
        // of the others.
        try {
            paquete = Proveedor(*c, caso.Proveedor, caso.Texto, caso.Parametros);
        } catch (const remote::ERemoteError& e) {
            ADD_FAILURE() << "refused: " << e.Message().toStdString();
            continue;
        }
        if (!caso.Columnas.empty()) {
            // Fatal, because the loop below indexes the packet by the expected count and must not
            // run past its fields.
            ASSERT_EQ(paquete[0].ArrayLength(), int(caso.Columnas.size()));
            for (int i = 0; i < int(caso.Columnas.size()); ++i) {
                const TColumna& col = caso.Columnas[size_t(i)];
                EXPECT_EQ(paquete[0][i][0].ToString(), QString::fromLatin1(col.Nombre));
                EXPECT_EQ(paquete[0][i][1].ToInt(), int(col.Tipo)) << col.Nombre;
                if (col.Tamano > 0) {
                    EXPECT_EQ(paquete[0][i][2].ToInt(), col.Tamano) << col.Nombre;
                }
            }
        }
        std::vector<QString> filas;
        for (const Variant& f : paquete[1].Elements())
            filas.push_back(Fila(paquete, f, caso.Clave));
        std::vector<QString> esperadas = caso.Filas;
        // Both sides are sorted, not turned into sets, so a duplicated row still makes the vectors
        // differ.
        if (!caso.BoOrdenadas) {
            std::sort(filas.begin(), filas.end());
            std::sort(esperadas.begin(), esperadas.end());
        }
        EXPECT_EQ(filas, esperadas);
    }
    // The program row's TIP_DOCU is read as an integer.
    const Variant prog = Proveedor(*c, QStringLiteral("DtsPGnProgr"), QString(), {Parametro(QStringLiteral("PCODPROG"), Variant(QStringLiteral("ZNMCTPLI")))});
    const int tip = ColumnaDe(prog, "TIP_DOCU");
    ASSERT_GE(tip, 0);
    // The comparison as text above would accept the string "4" as well; this checks that the value
    // itself is of an integer kind.
    EXPECT_TRUE(prog[1][0][tip].IsOrdinal());
}

// One run as the module drives it, over two connections: the form's and a worker's.
TEST_P(ContratoSentenciasTest, UnaCorridaDelModuloDeInicioAFin)
{
    auto forma = Sesion();
    const int32_t sesion = IdSesion();
    const QString ticket = FSalidaSesion[1].ToString();
    // The login returns the company as text, while the calls below pass it as a 16-bit integer.
    const int16_t empresa = int16_t(FSalidaSesion[3].ToString().toInt());
    ASSERT_EQ(empresa, 1);

    // Rows of an earlier run of this session, and of another session, before the clean-up.
    const auto logFila = [&](int32_t numero) {
        // Adds one log row and one progress row under the same number. The program code is stored
        // in mixed case, so the clean-up with ZNMCTPLI removes the log row just because its
        // statement upper-cases both sides.
        FBase->Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
                                  " RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', 1, ?, 'ANA', 'ZNmCtpli', ?, 1, 'anterior')"),
                   {FBase->Fecha(2024, 3, 1), numero, FBase->Fecha(2024, 3, 1)});
        FBase->Sql(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, NRO_REGI, NUM_RGPR) VALUES"
                                  " (1, ?, 'ANA', 'ZNmCtpli', 'P', 9, 9)"),
                   {numero});
    };
    logFila(sesion);
    // A number away from this session's own; its two rows have to survive both clean-ups.
    logFila(sesion + 1000);

    // The first argument packs the statement with its four values in the order of its
    // placeholders: company, session, user, program. A failure comes back as a non-zero result,
    // with the text in the third argument.
    const auto ejecutar = [&](const QString& pStSql, Variant pVrUsuario, Variant pVrProg) {
        std::vector<Variant> a{Variant::ArrayOf({Variant(pStSql), Variant(empresa), Variant(sesion), pVrUsuario, pVrProg}), Variant(),
                               Variant(QString())};
        const int r = forma->Call(QStringLiteral("EjecutarSQL"), a).ToInt();
        EXPECT_EQ(r, 0) << a[2].ToString().toStdString();
        return r;
    };
    // Counts this session's log rows through the provider. The count arrives in a column named
    // RMT_LOGP, in a packet of exactly one row; any other shape gives -1, which no expected count
    // equals.
    const auto cuentaLog = [&] {
        const Variant p = Proveedor(*forma, QStringLiteral("DtsPCountGnDloge"), QString(),
                                    {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(empresa)),
                                     Parametro(QStringLiteral("PIN_RMT_LOGP"), Variant(sesion)),
                                     Parametro(QStringLiteral("PST_COD_PROG"), Variant(kProg))});
        EXPECT_EQ(p[1].ArrayLength(), 1);
        const int col = ColumnaDe(p, "RMT_LOGP");
        EXPECT_GE(col, 0);
        if (col >= 0) {
            // The databases report a count with different integer widths, so any of the three
            // integer types is accepted.
            const auto tipo = TFieldType(p[0][col][1].ToInt());
            EXPECT_TRUE(tipo == TFieldType::ftInteger || tipo == TFieldType::ftLargeint || tipo == TFieldType::ftSmallint) << int(tipo);
        }
        return p[1].ArrayLength() == 1 && col >= 0 ? p[1][0][col].ToInt() : -1;
    };
    // The clean-up: log and header with trimmed, upper-cased texts, progress as given.
    const auto limpiar = [&] {
        ejecutar(kBorrarDloge, Variant(QStringLiteral("ANA")), Variant(QStringLiteral("ZNMCTPLI")));
        ejecutar(kBorrarLogpr, Variant(QStringLiteral("ANA")), Variant(QStringLiteral("ZNMCTPLI")));
        ejecutar(kBorrarRgpro, Variant(QStringLiteral("ANA")), Variant(kProg));
    };
    limpiar();
    EXPECT_EQ(cuentaLog(), 0);
    // Counted in the table itself, past the provider's filters: two rows were inserted and one has
    // to be left.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")).toInt(), 1); // the other session's
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO")).toInt(), 1);

    std::vector<Variant> ninguno;
    const Variant inicio = forma->Call(QStringLiteral("BuscarFechaServidor"), ninguno);
    EXPECT_EQ(inicio.BaseType(), core::varDate);

    // The dry run of the form's hidden test button counts the listed employees.
    const QString lista = SentenciaEmpleados() + kOrdenLista;
    std::vector<Variant> prueba{Variant::ArrayOf({Variant(QStringLiteral("ProcesarService")), Variant(lista.trimmed()), Fecha(2024, 3, 1),
                                                  Fecha(2024, 3, 31), Fecha(2024, 4, 5), Variant(false), Variant(true)}),
                                Variant::Array()};
    forma->Call(QStringLiteral("Generic"), prueba);
    // The list has five rows but four employees, since 104 appears with two contracts. The marks
    // must also still be pending afterwards, or the batches below would find nobody.
    EXPECT_EQ(prueba[1][0].ToInt(), 4);

    // A worker: its own connection, the session array with the ticket, then its batches.
    auto hilo = Conectar(FServidor->Endpoint());
    // The worker does not log in with a password here: it presents the ticket from the form's
    // login, together with the same user and company.
    std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), ticket, int32_t(empresa)), Variant::Array(), Variant(QString())};
    ASSERT_EQ(hilo->Call(QStringLiteral("ProgramLogin"), login).ToInt(), 0) << login[2].ToString().toStdString();
    // Cantidad is the number of contracts the client says it sends, Empleados the number the
    // server reports back. They differ when the statement filters one out, as in the second batch:
    // 2 sent, 1 found.
    struct TLote {
        const char* Nombre;
        QString Sentencia;
        int16_t Numero;
        double Cantidad;
        int Resultado;
        int Empleados;
    };
    // The order counts: the tracker checks below expect 103 as the last employee, and the totals
    // are those after all three batches.
    const TLote lotes[] = {
        // The quoted contract is matched; 104's other contract is not in the batch.
        {"sin grupo", SentenciaDelLote(lista, {{101, QStringLiteral("1")}, {104, QString::fromLatin1(kContratoRaro)}}), 1, 2, 0, 2},
        // Only contracts with a work group are listed: 103 is not.
        {"con grupo", SentenciaDelLote(kListaGrupo + kOrdenLista, {{102, QStringLiteral("1")}, {103, QStringLiteral("1")}}), 2, 2, 0, 1},
        // 103's mark without exit cannot be settled: result 2, a message, a log row.
        {"marca incompleta", SentenciaDelLote(lista, {{103, QStringLiteral("1")}}), 3, 1, 2, 1},
    };
    for (const TLote& l : lotes) {
        SCOPED_TRACE(l.Nombre);
        Variant datos = Lote(l.Sentencia, sesion, l.Numero, l.Cantidad);
        std::vector<Variant> a{datos, Variant::Array(), Variant(QString())};
        const Variant r = hilo->Call(QStringLiteral("Procesar"), a);
        EXPECT_EQ(r.BaseType(), core::varInteger);
        EXPECT_EQ(r.ToInt(), l.Resultado) << a[2].ToString().toStdString();
        // Fatal, because the next lines read the first two elements.
        ASSERT_GE(a[1].ArrayLength(), 2);
        EXPECT_EQ(a[1][0].ToInt(), l.Empleados);
        EXPECT_TRUE(a[1][1].IsText());
        EXPECT_TRUE(a[1][1].ToString().endsWith(QLatin1Char('.'))) << a[1][1].ToString().toStdString();
        // The message is filled exactly when the result is not 0: a batch without errors must not
        // leave a text, and a failed one must explain itself.
        EXPECT_EQ(a[2].ToString().isEmpty(), l.Resultado == 0) << a[2].ToString().toStdString();
    }
    // Returns the mark's LIQ_UIDA: N while it is pending, S once settled.
    const auto pendiente = [&](int rmt) {
        return FBase->Valor(QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPR = 1 AND RMT_CTRR = ?"), {rmt}).toString();
    };
    EXPECT_EQ(pendiente(101), QStringLiteral("S")); // 104's odd contract
    EXPECT_EQ(pendiente(102), QStringLiteral("N")); // 104 2
    EXPECT_EQ(pendiente(109), QStringLiteral("N")); // 103 without exit
    // Marks 108 and 109 belong to the same contract and batch, so the failure of the incomplete
    // one must not undo the settling of the complete one.
    EXPECT_EQ(pendiente(108), QStringLiteral("S")); // 103 on the last day
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 2 AND LIQ_UIDA = 'S'")).toInt(), 0);

    // The tracker: the session's registration row with the progress and the total.
    const Variant registro = Proveedor(*forma, QStringLiteral("DtsPGnRgpro"), QString(),
                                       {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(empresa)),
                                        Parametro(QStringLiteral("PIN_RMT_IPRO"), Variant(sesion)),
                                        Parametro(QStringLiteral("PST_COD_PROG"), Variant()),
                                        Parametro(QStringLiteral("PST_COD_USUA"), Variant())});
    // Program and user were passed as null, and the row still has to be found by company and
    // session number.
    ASSERT_GE(registro[1].ArrayLength(), 1);
    const Variant& fila = registro[1][0];
    for (const char* col : {"RMT_IPRO", "COD_EMPR", "COD_EMPL", "NOM_EMPL", "NRO_REGI", "COD_USUA", "COD_PROG", "RES_RGPR", "DES_RGPR",
                            "FEC_RGPR", "NUM_RGPR"})
        EXPECT_GE(ColumnaDe(registro, col), 0) << col;
    // The employees found by the three batches: 2 + 1 + 1. The 9 of the earlier run's row would
    // show here if the first clean-up had missed it.
    EXPECT_EQ(fila[ColumnaDe(registro, "NRO_REGI")].ToInt(), 4);
    // The quantities announced by the batches: 2 + 2 + 1, so 102's batch counts with the contract
    // that the server did not list.
    EXPECT_EQ(fila[ColumnaDe(registro, "NUM_RGPR")].ToInt(), 5);
    EXPECT_EQ(fila[ColumnaDe(registro, "COD_EMPL")].ToDouble(), 103.0);
    EXPECT_FALSE(fila[ColumnaDe(registro, "NOM_EMPL")].ToString().trimmed().isEmpty());
    const Variant fin = forma->Call(QStringLiteral("BuscarFechaServidor"), ninguno);
    EXPECT_GE(double(fin.ToDate()), double(inicio.ToDate()));

    // The outcome after a watchdog stop and the error report read the run's log.
    EXPECT_EQ(cuentaLog(), 1);
    const Variant detalle = Proveedor(*forma, QStringLiteral("DtsPGnDloge"), QString(),
                                      {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(empresa)),
                                       Parametro(QStringLiteral("PIN_RMT_LOGP"), Variant(sesion)),
                                       Parametro(QStringLiteral("PST_COD_PROG"), Variant())});
    // One row in all: the two batches with result 0 wrote nothing to the log.
    ASSERT_EQ(detalle[1].ArrayLength(), 1);
    for (const char* col : {"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_ERRO", "TXT_ERRO"})
        EXPECT_GE(ColumnaDe(detalle, col), 0) << col;
    EXPECT_TRUE(detalle[1][0][ColumnaDe(detalle, "TXT_ERRO")].ToString().contains(QStringLiteral("103")));
    // The error text has to be declared as a memo field, not as a string of limited size.
    EXPECT_EQ(detalle[0][ColumnaDe(detalle, "TXT_ERRO")][1].ToInt(), int(TFieldType::ftMemo));

    // The report header's company row.
    const Variant empre = Proveedor(*forma, QStringLiteral("DtsGnEmpre"), QString(), {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(empresa))});
    ASSERT_EQ(empre[1].ArrayLength(), 1);
    EXPECT_EQ(empre[1][0][ColumnaDe(empre, "NOM_EMPR")].ToString().trimmed(), QStringLiteral("Empresa Uno"));

    // The clean-up at the end of the run leaves nothing of this session.
    limpiar();
    EXPECT_EQ(cuentaLog(), 0);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = ?"), {sesion}).toInt(), 0);
    // The remaining row is the other session's, so the delete did not reach beyond its own number.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO")).toInt(), 1);
}

ZAFIRO_ON_EVERY_BACKEND(ContratoSentenciasTest);

} // namespace
} // namespace zafiro::test
