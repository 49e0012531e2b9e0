// Contract tests of the application server: a real zafiro-appserver process on loopback,
// on SQLite and on PostgreSQL.
#include "ServidorPrueba.h"

#include "platform/data/FieldTypes.h"
#include "platform/remote/RemoteError.h"

#include <QRegularExpression>

namespace zafiro::test {
namespace {

using data::TFieldType;

class ServidorTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar();
        ASSERT_NO_FATAL_FAILURE(Servir());
    }

    // Opens a new connection on each call and logs in on it. The login's output replaces
    // FSalidaSesion, so IdSesion() refers to the latest call. A refused login marks the test as
    // failed but still returns the connection.
    std::unique_ptr<remote::TRemoteConnection> Sesion(const QString& pStUsuario = QStringLiteral("ANA"), const QString& pStClave = kClaveAna)
    {
        auto c = Conectar(FServidor->Endpoint());
        FSalidaSesion = IniciarSesion(*c, pStUsuario, pStClave);
        return c;
    }
    // Valid only after Sesion(). Element 5 is the session number, the one that Procesar takes in
    // its batch array and that the log and progress rows carry in RMT_LOGP and RMT_IPRO.
    int32_t IdSesion() const { return FSalidaSesion[5].ToInt(); }

    Variant FSalidaSesion;
};

TEST_P(ServidorTest, IniciarSesionDevuelveLaIdentidadYLasEmpresasDelUsuario)
{
    auto c = Sesion();
    const Variant& s = FSalidaSesion;
    // Fatal, because the checks below index up to element 7.
    ASSERT_EQ(s.ArrayLength(), 8);
    EXPECT_EQ(s[0].ToString(), QStringLiteral("ANA"));
    // The ticket is 64 lowercase hexadecimal digits. ProgramLogin takes it in place of the
    // password, so it must also differ from the password itself.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(s[1].ToString()).hasMatch());
    EXPECT_NE(s[1].ToString(), kClaveAna);
    // Elements 2 and 6 mirror the seeded user row: TIP_USUA is 'A', and IND_AUDI 'S' gives true.
    // BETO, seeded with 'N', gets false further down.
    EXPECT_EQ(s[2].ToString(), QStringLiteral("A"));
    EXPECT_EQ(s[3].ToString(), QStringLiteral("1"));
    EXPECT_EQ(s[4].ToString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s[5].BaseType(), core::varInteger);
    EXPECT_GT(s[5].ToInt(), 0);
    EXPECT_TRUE(s[6].ToBool());
    // GN_USEMP links ANA to company 1 only, so one of the two seeded companies is listed. Each
    // entry holds the company code as a smallint and then the name.
    ASSERT_EQ(s[7].ArrayLength(), 1);
    EXPECT_EQ(s[7][0][0].BaseType(), core::varSmallint);
    EXPECT_EQ(s[7][0][1].ToString(), QStringLiteral("Empresa Uno"));
    // The ticket is kept only as a digest.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO WHERE TIC_HASH = ?"), {s[1].ToString()}).toInt(), 0);

    // Every session start gets its own number.
    auto otra = Conectar(FServidor->Endpoint());
    // Logs in directly and not through Sesion(), because s is a reference to FSalidaSesion: a
    // second Sesion() would overwrite ANA's values and the two session numbers would be compared
    // with themselves.
    const Variant s2 = IniciarSesion(*otra, QStringLiteral("BETO"), kClaveBeto);
    EXPECT_NE(s2[5].ToInt(), s[5].ToInt());
    EXPECT_FALSE(s2[6].ToBool());
}

// A refused login is an ordinary result, not a remote error: the call returns 1 with the reason in
// the third argument. Each case uses a new connection, so no case can profit from an earlier one.
TEST_P(ServidorTest, UnInicioDeSesionRechazadoNoAbreLaSesion)
{
    struct TCaso {
        const char* Usuario;
        QString Clave;
    };
    // A wrong password, an unknown user, an inactive user and an empty password. INACT was seeded
    // with ANA's password, so that case fails only because IND_ACTI is 'N'.
    const TCaso casos[] = {{"ANA", QStringLiteral("equivocada")}, {"NADIE", kClaveAna}, {"INACT", kClaveAna}, {"ANA", QString()}};
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Usuario);
        auto c = Conectar(FServidor->Endpoint());
        std::vector<Variant> a{Variant::ArrayOf({Variant(caso.Usuario), Variant(caso.Clave), Variant(kProg), Variant(int32_t(0))}),
                               Variant::Array(), Variant(QString())};
        EXPECT_EQ(c->Call(QStringLiteral("IniciarSesion"), a).ToInt(), 1);
        // The text is the same for all four cases, so the reply does not tell whether the user
        // exists, is inactive or gave a wrong password.
        EXPECT_EQ(a[2].ToString(), QStringLiteral("Usuario o clave no válidos."));
        std::vector<Variant> ninguno;
        // A call that needs a session serves as the probe: it throws as long as the connection has
        // none.
        EXPECT_THROW(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno), remote::ERemoteError);
    }
}

TEST_P(ServidorTest, SinSesionSoloSeAdmitenLosInicios)
{
    auto c = Conectar(FServidor->Endpoint());
    // Most of these arguments are empty or incomplete on purpose. The session has to be checked
    // before the arguments, or the error would be about them and not carry the expected text.
    const std::pair<const char*, std::vector<Variant>> llamadas[] = {
        {"BuscarFechaServidor", {}},
        {"AS_GetRecords", {Variant("DtsGnEmpre"), Variant(""), Variant::Array(), Variant(int16_t(0))}},
        {"EjecutarSQL", {Variant::Array(), Variant(), Variant("")}},
        {"Procesar", {Variant::Array(), Variant::Array(), Variant("")}},
        {"DiviPol", {Variant::ArrayOf({Variant(int32_t(170))}), Variant::Array(), Variant("")}},
        {"Generic", {Variant::ArrayOf({Variant("ProcesarService")}), Variant::Array()}},
    };
    // The binding copies each pair, because Call takes its argument vector by non-const reference
    // and the table is const.
    for (auto [metodo, args] : llamadas) {
        SCOPED_TRACE(metodo);
        try {
            c->Call(QString::fromLatin1(metodo), args);
            ADD_FAILURE() << "accepted without a session";
        } catch (const remote::ERemoteError& e) {
            // The start of the message is compared too, since an ERemoteError alone could also
            // come from an unknown method or a bad argument.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No hay una sesión iniciada"))) << e.Message().toStdString();
        }
    }
}

// ProgramLogin attaches a new connection to a user and a company, with either the password or a
// ticket from an earlier IniciarSesion. The ticket is obtained on one connection and used on
// others.
TEST_P(ServidorTest, ProgramLoginAceptaLaClaveOElTicketDelUsuario)
{
    auto inicio = Sesion();
    const QString ticket = FSalidaSesion[1].ToString();
    struct TCaso {
        const char* Nombre;
        Variant Arreglo;
        int Resultado;
    };
    // Each refused case has one thing wrong. BETO does belong to company 2, so only the ticket,
    // which is ANA's, can stop him; the false ticket has the right length and alphabet but was
    // never issued; ANA's password is right but company 2 is not hers; the last array lacks the
    // ninth element. The accepted password case writes the user in lower case, so the name is
    // matched without regard to case.
    const TCaso casos[] = {
        {"ticket", ArregloSesion(QStringLiteral("ANA"), ticket, 1), 0},
        {"clave", ArregloSesion(QStringLiteral("ana"), kClaveAna, 1), 0},
        {"ticket de otro usuario", ArregloSesion(QStringLiteral("BETO"), ticket, 2), 1},
        {"ticket falso", ArregloSesion(QStringLiteral("ANA"), QString(64, QLatin1Char('a')), 1), 1},
        {"empresa ajena", ArregloSesion(QStringLiteral("ANA"), kClaveAna, 2), 1},
        {"ocho elementos", Variant::ArrayOf({Variant("a"), Variant("ANA"), Variant(kClaveAna), Variant("A"), Variant(int32_t(1)),
                                             Variant(kProg), Variant("ip"), Variant("DCOM")}),
         1},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        auto c = Conectar(FServidor->Endpoint());
        std::vector<Variant> a{caso.Arreglo, Variant::Array(), Variant(QString())};
        EXPECT_EQ(c->Call(QStringLiteral("ProgramLogin"), a).ToInt(), caso.Resultado) << a[2].ToString().toStdString();
        std::vector<Variant> ninguno;
        // The returned number is not enough: the probe call shows whether the connection really
        // got a session, and a refusal must also leave a reason in the third argument.
        if (caso.Resultado == 0) {
            EXPECT_EQ(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno).BaseType(), core::varDate);
        } else {
            EXPECT_FALSE(a[2].ToString().isEmpty());
            EXPECT_THROW(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno), remote::ERemoteError);
        }
    }
}

// A provider's packet has the field definitions in element 0 (name, type, size) and the rows in
// element 1, with the values in field order. The checks rely on these positions, and the column
// types must be the same on both databases.
TEST_P(ServidorTest, ProveedoresDevuelvenSusFilasConTiposDeColumna)
{
    auto c = Sesion();
    const Variant empresa = Proveedor(*c, QStringLiteral("DtsGnEmpre"), QString(), {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1)))});
    ASSERT_EQ(empresa[1].ArrayLength(), 1);
    const Variant& campos = empresa[0];
    const std::pair<const char*, TFieldType> tipos[] = {{"COD_EMPR", TFieldType::ftSmallint}, {"INI_EMPR", TFieldType::ftString},
                                                        {"NOM_EMPR", TFieldType::ftString},   {"BMP_REPO", TFieldType::ftBlob},
                                                        {"NIT_EMPR", TFieldType::ftFloat},    {"PAI_EMPR", TFieldType::ftSmallint}};
    // Fatal, because the loop below reads exactly six definitions.
    ASSERT_EQ(campos.ArrayLength(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(campos[i][0].ToString(), QString::fromLatin1(tipos[i].first));
        EXPECT_EQ(campos[i][1].ToInt(), int(tipos[i].second)) << tipos[i].first;
    }
    EXPECT_EQ(campos[2][2].ToInt(), 80);
    EXPECT_EQ(empresa[1][0][2].ToString(), QStringLiteral("Empresa Uno"));
    // The fixture gives BMP_REPO no value, so the blob column has to arrive as null.
    EXPECT_TRUE(empresa[1][0][3].IsNull());

    const Variant prog = Proveedor(*c, QStringLiteral("DtsPGnProgr"), QString(), {Parametro(QStringLiteral("PCODPROG"), Variant(kProg))});
    ASSERT_EQ(prog[1].ArrayLength(), 1);
    EXPECT_EQ(prog[1][0][2].ToInt(), 4);

    // The two dates fill :FECINIC and :FECFINA. Each employee has marks on two days, but the date
    // is not among the selected columns, so DISTINCT folds the six marks of company 1 into three
    // rows.
    const Variant lista = Proveedor(*c, QStringLiteral("DtsPNmCtrre"), SentenciaEmpleados() + QStringLiteral(" Order by a.cod_empl "),
                                    {Parametro(QStringLiteral("FECINIC"), Variant(core::EncodeDate(2024, 3, 1))),
                                     Parametro(QStringLiteral("FECFINA"), Variant(core::EncodeDate(2024, 3, 31)))});
    ASSERT_EQ(lista[0].ArrayLength(), 9);
    EXPECT_EQ(lista[0][1][1].ToInt(), int(TFieldType::ftFloat));    // COD_EMPL
    EXPECT_EQ(lista[0][2][1].ToInt(), int(TFieldType::ftString));   // NRO_CONT
    EXPECT_EQ(lista[0][7][1].ToInt(), int(TFieldType::ftSmallint)); // COD_EMPR
    ASSERT_EQ(lista[1].ArrayLength(), 3); // company 1 only
    EXPECT_EQ(lista[1][0][1].ToDouble(), 101.0);

    // The field name comes back in capitals on both databases, although the statement names the
    // table in lower case. The line break at the end of the statement must not count as a second
    // statement.
    const Variant temporal = Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("select * from gn_paise\r\n"));
    ASSERT_EQ(temporal[1].ArrayLength(), 1);
    EXPECT_EQ(temporal[0][0][0].ToString(), QStringLiteral("COD_PAIS"));

    // Log and progress rows of this session, written as a run would.
    const int32_t sesion = IdSesion();
    for (int i = 0; i < 2; ++i)
        FBase->Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
                                  " RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', 1, ?, 'ANA', 'ZNmCtpli', ?, 1, ?)"),
                   {FBase->Fecha(2024, 3, 1), sesion, FBase->Fecha(2024, 3, 1), QStringLiteral("error %1").arg(i)});
    // The values 7 and 40 are chosen to be recognised later: they come back as elements 4 and 10
    // of the progress row.
    FBase->Sql(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, NRO_REGI, NUM_RGPR) VALUES"
                              " (1, ?, 'ANA', 'ZNmCtpli', 'P', 7, 40)"),
               {sesion});
    // The same parameters go to the counting provider and to the detail provider, so both must
    // find the two log rows. The program parameter has no value and must not filter them out.
    const std::vector<Variant> log{Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1))),
                                   Parametro(QStringLiteral("PIN_RMT_LOGP"), Variant(sesion)),
                                   Parametro(QStringLiteral("PST_COD_PROG"), Variant())};
    const Variant cuenta = Proveedor(*c, QStringLiteral("DtsPCountGnDloge"), QString(), log);
    EXPECT_EQ(cuenta[0][0][0].ToString(), QStringLiteral("RMT_LOGP"));
    EXPECT_EQ(cuenta[1][0][0].ToInt(), 2);
    const Variant detalle = Proveedor(*c, QStringLiteral("DtsPGnDloge"), QString(), log);
    ASSERT_EQ(detalle[1].ArrayLength(), 2);
    // Finds the column by name, so the check does not depend on where the provider places
    // TXT_ERRO. The result is -1 when it is absent, and the assertion below stops the test before
    // that is used as an index.
    const int txt = [&] {
        for (int i = 0; i < detalle[0].ArrayLength(); ++i)
            if (detalle[0][i][0].ToString() == u"TXT_ERRO")
                return i;
        return -1;
    }();
    ASSERT_GE(txt, 0);
    EXPECT_EQ(detalle[1][0][txt].ToString(), QStringLiteral("error 0"));
    // The tracker sends the two texts without a value: they do not narrow the selection.
    const Variant registro = Proveedor(*c, QStringLiteral("DtsPGnRgpro"), QString(),
                                       {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1))),
                                        Parametro(QStringLiteral("PIN_RMT_IPRO"), Variant(sesion)),
                                        Parametro(QStringLiteral("PST_COD_PROG"), Variant()),
                                        Parametro(QStringLiteral("PST_COD_USUA"), Variant::Null())});
    // One parameter above has an empty Variant and the other an explicit null; both must be taken
    // as no filter, or the row would not be found.
    ASSERT_EQ(registro[1].ArrayLength(), 1);
    EXPECT_EQ(registro[1][0][4].ToInt(), 7);
    EXPECT_EQ(registro[1][0][10].ToDouble(), 40.0);

    EXPECT_THROW(Proveedor(*c, QStringLiteral("DtsNoExiste"), QString()), remote::ERemoteError);
    // A company the user may not see.
    EXPECT_THROW(Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("select * from gn_paise"), {}, 2), remote::ERemoteError);
}

TEST_P(ServidorTest, LasConsultasDelClienteSonUnSoloSelectDeLaEmpresa)
{
    auto c = Sesion();
    const bool pg = GetParam() == TBackend::PG;
    const char* const rechazadas[] = {
        "SELECT 1; SELECT 2",
        "INSERT INTO GN_PROGR (COD_PROG) VALUES ('X')",
        "PRAGMA table_info(GN_USUAR)",
        "SELECT * FROM main.GN_USUAR",
        "SELECT * FROM public.gn_usuar",
        "SELECT * FROM sqlite_master",
        "SELECT * FROM pg_catalog.pg_tables",
        "SELECT pg_sleep(1)",
        "SELECT load_extension('x')",
        "SELECT PAS_HASH FROM GN_USUAR",
        "SELECT TIC_HASH FROM GN_SESIO",
        "WITH x AS (DELETE FROM NM_CTRRE RETURNING *) SELECT * FROM x",
        "SELECT * FROM NM_CTRRE A WHERE A.COD_EMPR = :OTRA",
    };
    for (const char* sql : rechazadas) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(Proveedor(*c, QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql)), remote::ERemoteError);
    }
    // Another company's rows are not there, whatever the statement asks.
    const Variant otra = Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 2"));
    EXPECT_EQ(otra[1].ArrayLength(), 0);
    const Variant todas = Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT DISTINCT COD_EMPR FROM NM_CTRRE"));
    ASSERT_EQ(todas[1].ArrayLength(), 1);
    EXPECT_EQ(todas[1][0][0].ToInt(), 1);
    // Users are listed without their hashes.
    const Variant usuarios = Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM GN_USUAR"));
    for (const Variant& campo : usuarios[0].Elements())
        EXPECT_NE(campo[0].ToString(), QStringLiteral("PAS_HASH"));
    // Nothing was written by the refused statements, and the session still works.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_PROGR")).toInt(), 1);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")).toInt(), 8);
    Q_UNUSED(pg);
}

TEST_P(ServidorTest, UnaConsultaQueExcedeElLimiteSeCorta)
{
    // Stops the server that SetUp started. The limit comes from the settings file given on the
    // command line, so a new process is started on the same database with a file that sets it.
    FServidor.reset();
    QFile ini(FBase->Carpeta() + QStringLiteral("/servidor.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Servidor]\nLimiteSentenciaMs=300\n");
    // Closing writes out the buffered text; the new process must find the complete file when it
    // starts.
    ini.close();
    FServidor = std::make_unique<TProcesoServidor>(QStringList{QStringLiteral("serve"), QStringLiteral("--db"), FBase->Location(),
                                                               QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                               QStringLiteral("--config"), ini.fileName()});
    // The session has to be opened after the restart, because Sesion() takes the endpoint from the
    // current FServidor and the new process has its own port.
    auto c = Sesion();
    try {
        // The recursion has no end condition, so the statement can only end by being cut off, here
        // after 300 ms.
        Proveedor(*c, QStringLiteral("DtsPTemporal"),
                  QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n"));
        ADD_FAILURE() << "an endless statement finished";
    } catch (const remote::ERemoteError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tiempo límite"))) << e.Message().toStdString();
    }
    // The connection stays usable.
    EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM gn_paise"))[1].ArrayLength(), 1);
}

// EjecutarSQL accepts a few known DELETE statements, and only with the values of the caller's own
// session. One log row and one progress row are inserted first, so that a refused delete can be
// told from one that ran.
TEST_P(ServidorTest, EjecutarSQLSoloCorreLosBorradosPermitidosDeLaPropiaSesion)
{
    auto c = Sesion();
    const int32_t sesion = IdSesion();
    FBase->Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
                              " RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', 1, ?, 'ANA', 'ZNmCtpli', ?, 1, 'x')"),
               {FBase->Fecha(2024, 3, 1), sesion, FBase->Fecha(2024, 3, 1)});
    FBase->Sql(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, NRO_REGI) VALUES (1, ?, 'ANA', 'ZNmCtpli', 'P', 1)"),
               {sesion});
    const QString dloge = QStringLiteral(" DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
                                         "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = "
                                         "UPPER(RTRIM(:PST_COD_PROG))) ");
    const QString logpr = QString(dloge).replace(QStringLiteral("GN_DLOGE"), QStringLiteral("GN_LOGPR"));
    const QString rgpro = QStringLiteral(" DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND "
                                         "       (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
                                         "(:PST_COD_PROG)) ");
    // Sends the statement and its four values in the first argument and returns the result code, 0
    // or 1. The reason is copied out only when the caller passes a pointer for it.
    const auto ejecutar = [&](const QString& sql, Variant empresa, Variant numero, Variant usuario, Variant prog, QString* motivo = nullptr) {
        std::vector<Variant> a{Variant::ArrayOf({Variant(sql), empresa, numero, usuario, prog}), Variant(), Variant(QString())};
        const int r = c->Call(QStringLiteral("EjecutarSQL"), a).ToInt();
        if (motivo)
            *motivo = a[2].ToString();
        return r;
    };
    // The values of an acceptable call. The program is written in capitals while the rows store
    // 'ZNmCtpli', which the UPPER in the statements evens out.
    const Variant e1(int16_t(1)), s(sesion), u(QStringLiteral("ANA")), p(QStringLiteral("ZNMCTPLI"));
    struct TCaso {
        const char* Nombre;
        QString Sql;
        Variant Empresa, Numero, Usuario;
    };
    // Each case departs from the acceptable call in one point: the statement, a second statement
    // added at the end, the company, the session number or the user. The first case keeps the four
    // parameter names and changes the table and its columns, so matching parameters alone must not
    // be enough.
    const TCaso rechazos[] = {
        {"fuera de la lista", QStringLiteral("DELETE FROM NM_CTRRE WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_CTRR = :PIN_RMT_LOGP AND"
                                             " COD_USUA = :PST_COD_USUA AND COD_PROG = :PST_COD_PROG"),
         e1, s, u},
        {"lista con una sentencia añadida", dloge + QStringLiteral("; DELETE FROM NM_CTRRE"), e1, s, u},
        {"otra empresa", dloge, Variant(int16_t(2)), s, u},
        {"otra sesión", dloge, e1, Variant(int32_t(sesion + 1000)), u},
        {"otro usuario", dloge, e1, s, Variant(QStringLiteral("BETO"))},
    };
    for (const TCaso& caso : rechazos) {
        SCOPED_TRACE(caso.Nombre);
        QString motivo;
        EXPECT_EQ(ejecutar(caso.Sql, caso.Empresa, caso.Numero, caso.Usuario, p, &motivo), 1);
        EXPECT_FALSE(motivo.isEmpty());
    }
    // The log row and the eight marks are still there, so no refused statement ran, not even the
    // first half of the one with two.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")).toInt(), 1);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")).toInt(), 8);

    // The client's spacing differs from ours: the comparison is on the normalised text.
    EXPECT_EQ(ejecutar(dloge.simplified(), e1, s, Variant(QStringLiteral("ANA ")), p), 0);
    // This test puts no row of its own in GN_LOGPR, so only the acceptance of the statement is
    // checked here.
    EXPECT_EQ(ejecutar(logpr, e1, s, u, p), 0);
    // The user in lower case and the program in mixed case are both accepted as the session's own.
    EXPECT_EQ(ejecutar(rgpro, e1, s, Variant(QStringLiteral("ana")), Variant(kProg)), 0);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")).toInt(), 0);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO")).toInt(), 0);
}

// Bad batches go first and must leave the marks untouched, because the counts after the valid run
// assume that it started from a fresh fixture.
TEST_P(ServidorTest, ProcesarLiquidaElLoteYRechazaUnArregloMalFormado)
{
    auto c = Sesion();
    const int32_t sesion = IdSesion();
    // Runs one batch and returns its code. The message and the output array are copied out on
    // request; the code must be a varInteger in every case, refused batches included.
    const auto procesar = [&](const Variant& lote, QString* mensaje = nullptr, Variant* salida = nullptr) {
        std::vector<Variant> a{lote, Variant::Array(), Variant(QString())};
        const Variant r = c->Call(QStringLiteral("Procesar"), a);
        if (mensaje)
            *mensaje = a[2].ToString();
        if (salida)
            *salida = a[1];
        EXPECT_EQ(r.BaseType(), core::varInteger);
        return r.ToInt();
    };
    // Limits the run to employees 101 and 102, so that 103 stays pending for the dry run at the
    // end.
    const QString sentencia = SentenciaEmpleados() + QStringLiteral("AND ((A.COD_EMPL = 101 AND A.NRO_CONT = '1') or (A.COD_EMPL = 102 AND A.NRO_CONT = '1'))ORDER BY A.COD_EMPL");
    // Takes a valid batch and replaces one element, so a refusal can only be due to that element.
    // Lote's order gives the index: 0 statement, 1 session, 2 and 3 the date range, 7 program, 8
    // batch number.
    const auto cambiar = [&](int i, Variant v) {
        Variant l = Lote(sentencia, sesion);
        l[i] = std::move(v);
        return l;
    };
    const std::pair<const char*, Variant> malos[] = {
        {"diez elementos", Variant::ArrayOf({Variant(sentencia)})},
        {"no es arreglo", Variant(sentencia)},
        {"fecha como texto", cambiar(2, Variant(QStringLiteral("2024-03-01")))},
        {"sesión como texto", cambiar(1, Variant(QStringLiteral("1")))},
        {"sesión ajena", cambiar(1, Variant(int32_t(sesion + 1000)))},
        {"lote 21", cambiar(8, Variant(int16_t(21)))},
        {"otro programa", cambiar(7, Variant(QStringLiteral("OTRO")))},
        {"sentencia que escribe", cambiar(0, Variant(QStringLiteral("DELETE FROM NM_CTRRE")))},
        {"dos sentencias", cambiar(0, Variant(sentencia + QStringLiteral("; SELECT 1")))},
        {"parámetro ajeno", cambiar(0, Variant(sentencia + QStringLiteral(" AND A.COD_EMPL = :OTRO")))},
        {"sin COD_EMPL", cambiar(0, Variant(QStringLiteral("SELECT NRO_CONT FROM NM_CTRRE")))},
        {"fechas al revés", [&] {
             Variant l = Lote(sentencia, sesion);
             // The range ends on 31 March 2024, so a start on 1 April is later than its end.
             l[2] = Variant(core::EncodeDate(2024, 4, 1));
             return l;
         }()},
    };
    for (const auto& [nombre, lote] : malos) {
        SCOPED_TRACE(nombre);
        QString mensaje;
        EXPECT_EQ(procesar(lote, &mensaje), 1);
        EXPECT_FALSE(mensaje.isEmpty());
    }
    // No batch in the list may settle a mark before it is refused.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'")).toInt(), 0);

    QString mensaje;
    Variant salida;
    // Batch 1 with a quantity of 2, which matches the two employees in the statement.
    EXPECT_EQ(procesar(Lote(sentencia, sesion, 1, 2), &mensaje, &salida), 0) << mensaje.toStdString();
    EXPECT_TRUE(mensaje.isEmpty());
    ASSERT_EQ(salida.ArrayLength(), 2);
    // The output counts employees, not marks. The second element is the elapsed time as text, for
    // example 0D:0H:0M:1S.
    EXPECT_EQ(salida[0].ToInt(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+D:\\d+H:\\d+M:\\d+S\\.$")).match(salida[1].ToString()).hasMatch())
        << salida[1].ToString().toStdString();
    // Two employees with two days each give four settled marks and four results, which carry the
    // session number in RMT_LOGP. The progress row again counts employees, so NRO_REGI is 2.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'")).toInt(), 4);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE RMT_LOGP = ?"), {sesion}).toInt(), 4);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT NRO_REGI FROM GN_RGPRO WHERE RMT_IPRO = ?"), {sesion}).toInt(), 2);

    // Generic: a dry run that counts the employees that the statement lists now.
    std::vector<Variant> g{Variant::ArrayOf({Variant("ProcesarService"), Variant(SentenciaEmpleados()), Variant(core::EncodeDate(2024, 3, 1)),
                                             Variant(core::EncodeDate(2024, 3, 31)), Variant(core::EncodeDate(2024, 4, 5)),
                                             Variant(false), Variant(true)}),
                           Variant::Array()};
    c->Call(QStringLiteral("Generic"), g);
    ASSERT_EQ(g[1].ArrayLength(), 1);
    EXPECT_EQ(g[1][0].ToInt(), 1); // 103 is still pending
    // Still the four marks of the real run: the dry run listed employee 103 but settled nothing.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'")).toInt(), 4);
    std::vector<Variant> otro{Variant::ArrayOf({Variant("BorrarTodo")}), Variant::Array()};
    try {
        // Generic has no message argument, so an unknown service arrives as a remote error that
        // names it, unlike a bad batch, where Procesar returns 1.
        c->Call(QStringLiteral("Generic"), otro);
        ADD_FAILURE() << "unknown service accepted";
    } catch (const remote::ERemoteError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("BorrarTodo"))) << e.Message().toStdString();
    }
}

// DiviPol turns up to four codes, from the country down to the smallest place, into their names.
// Each level is looked up under the ones above it.
TEST_P(ServidorTest, DiviPolYFechaDelServidor)
{
    auto c = Sesion();
    struct TCaso {
        std::vector<Variant> Codigos;
        QStringList Nombres;
    };
    // A code of 0 gives an empty name, and a code that is not found gives NO EXISTE. In the third
    // case municipality 1 exists under department 5 but not under 9, so it is not found either.
    // The last case sends only a country, and the levels that were not sent come back empty.
    const TCaso casos[] = {
        {{Variant(int32_t(170)), Variant(int32_t(5)), Variant(int32_t(1)), Variant(int32_t(7))},
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"), QStringLiteral("Belén")}},
        {{Variant(int32_t(170)), Variant(int32_t(5)), Variant(int32_t(1)), Variant(int32_t(0))},
         {QStringLiteral("Colombia"), QStringLiteral("Antioquia"), QStringLiteral("Medellín"), QString()}},
        {{Variant(int32_t(170)), Variant(int32_t(9)), Variant(int32_t(1)), Variant(int32_t(9))},
         {QStringLiteral("Colombia"), QStringLiteral("NO EXISTE"), QStringLiteral("NO EXISTE"), QStringLiteral("NO EXISTE")}},
        {{Variant(int32_t(1))}, {QStringLiteral("NO EXISTE"), QString(), QString(), QString()}},
    };
    for (const TCaso& caso : casos) {
        std::vector<Variant> a{Variant::Array(caso.Codigos), Variant::Array(), Variant(QString())};
        ASSERT_EQ(c->Call(QStringLiteral("DiviPol"), a).ToInt(), 0) << a[2].ToString().toStdString();
        // The output has four names even when fewer codes are sent, and the loop below depends on
        // that.
        ASSERT_EQ(a[1].ArrayLength(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a[1][i].ToString(), caso.Nombres[i]);
    }
    // Text in place of a code is answered with 1 and a reason, not with a remote error.
    std::vector<Variant> malo{Variant::ArrayOf({Variant(QStringLiteral("x"))}), Variant::Array(), Variant(QString())};
    EXPECT_EQ(c->Call(QStringLiteral("DiviPol"), malo).ToInt(), 1);
    EXPECT_FALSE(malo[2].ToString().isEmpty());

    std::vector<Variant> ninguno;
    const Variant fecha = c->Call(QStringLiteral("BuscarFechaServidor"), ninguno);
    EXPECT_EQ(fecha.BaseType(), core::varDate);
    // Dates count in days, so this allows less than 24 hours between the server's clock and the
    // test's.
    EXPECT_LT(std::abs(double(fecha.ToDate()) - double(core::Now())), 1.0);
}

// The client talks only to the bridge, which forwards to the server chosen with Set_Appserver. The
// calls are those of a normal client run, and the result is checked in the server's own database.
TEST_P(ServidorTest, ElPuenteReenviaCadaLlamadaAlServidorIndicado)
{
    QFile ini(FBase->Carpeta() + QStringLiteral("/puente.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The settings file lists the server's address with the port it got at start, so it can only
    // be written once SetUp has the server running.
    ini.write(QStringLiteral("[Puente]\nServidores=127.0.0.1:%1\n").arg(FServidor->Puerto()).toUtf8());
    ini.close();
    TProcesoServidor puente(QStringList{QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                        QStringLiteral("--config"), ini.fileName()});
    ASSERT_NE(puente.Puerto(), 0);
    auto c = Conectar(puente.Endpoint());
    std::vector<Variant> ninguno;
    // Until a destination is set there is nowhere to forward to, so the call must fail.
    EXPECT_THROW(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno), remote::ERemoteError);

    // The address is the same text as the entry in the bridge's settings file.
    std::vector<Variant> destino{Variant(QStringLiteral("SOCKET")), Variant(QStringLiteral("127.0.0.1:%1").arg(FServidor->Puerto()))};
    c->Call(QStringLiteral("Set_Appserver"), destino);
    const Variant salida = IniciarSesion(*c);
    const int32_t sesion = salida[5].ToInt();
    // Logs in again on the same connection with the ticket just received, which shows that the
    // ticket passes through the bridge unchanged.
    std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), salida[1].ToString(), 1), Variant::Array(), Variant(QString())};
    EXPECT_EQ(c->Call(QStringLiteral("ProgramLogin"), login).ToInt(), 0);
    EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM gn_paise"))[1].ArrayLength(), 1);
    std::vector<Variant> a{Lote(SentenciaEmpleados() + QStringLiteral("ORDER BY A.COD_EMPL"), sesion, 1, 3), Variant::Array(),
                           Variant(QString())};
    EXPECT_EQ(c->Call(QStringLiteral("Procesar"), a).ToInt(), 0) << a[2].ToString().toStdString();
    EXPECT_EQ(a[1][0].ToInt(), 3);
    // A server error reaches the client with the server's own message.
    try {
        Proveedor(*c, QStringLiteral("DtsNoExiste"), QString());
        ADD_FAILURE();
    } catch (const remote::ERemoteError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Proveedor desconocido: \"DtsNoExiste\"."));
    }
    // Three employees with two marks each. The two marks of company 2 stay pending.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE LIQ_UIDA = 'S'")).toInt(), 6);
    // Stops the bridge while the client connection is still open, and it must exit with 0 all the
    // same. The destructor then finds the process already ended and does nothing more.
    EXPECT_EQ(puente.Detener(), 0);
}

TEST_P(ServidorTest, SeDetieneLimpioConSigterm)
{
    auto c = Sesion();
    // The client leaves first, so this test covers a stop with its own connection already closed.
    c->Close();
    EXPECT_EQ(FServidor->Detener(), 0);
    // Detener() falls back to a kill when SIGTERM has no effect within 30 seconds. A killed
    // process does not report NormalExit, so this shows that the server ended by itself.
    EXPECT_EQ(FServidor->Proceso().exitStatus(), QProcess::NormalExit);
}

ZAFIRO_ON_EVERY_BACKEND(ServidorTest);

} // namespace
} // namespace zafiro::test
