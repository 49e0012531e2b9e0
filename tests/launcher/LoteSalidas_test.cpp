// Batch mode's exit statuses and messages, on a real zafiro-appserver over each database:
// success, errors, nothing pending, each way a login or a connection fails, interrupted
// by a server killed during the wait, and options refused before anything connects; each
// with the database looked at afterwards. And the dry run, which leaves every table as
// it found it.
#include "tests/server/ServidorPrueba.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlRecord>
#include <map>

namespace zafiro::test {
namespace {

const QStringList kPeriodo = {QStringLiteral("--desde"), QStringLiteral("01/03/2024"), QStringLiteral("--hasta"),
                              QStringLiteral("31/03/2024"), QStringLiteral("--pago"), QStringLiteral("05/04/2024")};

struct TSalidaHost {
    int InCodigo = -1;
    QString StSalida, StErrores;
    std::string Todo() const { return (StSalida + QStringLiteral("\n--- stderr ---\n") + StErrores).toStdString(); }
};

class LoteSalidasTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar(12, 2); // 24 marks of company 1, settled by ANA
        ServirCon(QString());
        FHome.WriteFile(QStringLiteral("zafiro.ini"),
                        QByteArrayLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\n"));
        Apuntar(FServidor->Endpoint());
    }
    // A server on the test's database with pStAjustes as its servidor.ini.
    void ServirCon(const QString& pStAjustes)
    {
        const QString archivo = FBase->TempPath(QStringLiteral("servidor-%1.ini").arg(++FInAjustes));
        QFile f(archivo);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pStAjustes.toUtf8());
        f.close();
        FServidor.reset();
        Servir({QStringLiteral("serve"), QStringLiteral("--db"), FBase->Location(), QStringLiteral("--listen"),
                QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), archivo});
    }
    // The workstation's Clases.ini: where the module's server is.
    void Apuntar(const QString& pStEndpoint)
    {
        FHome.WriteFile(QStringLiteral("Clases.ini"),
                        QStringLiteral("[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=%1\n").arg(pStEndpoint).toUtf8());
    }
    QProcessEnvironment Entorno(const QString& pStClave) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            e.remove(QString::fromLatin1(v));
        e.insert(QStringLiteral("ZAFIRO_HOME"), FHome.Path());
        e.insert(QStringLiteral("CLAVE_LOTE"), pStClave);
        return e;
    }
    QStringList Argumentos(const QStringList& pArgs, const QString& pStUsuario) const
    {
        return QStringList{QStringLiteral("--server"), QStringLiteral("equipo1"), QStringLiteral("--user"), pStUsuario,
                           QStringLiteral("--password-env"), QStringLiteral("CLAVE_LOTE"), QStringLiteral("--batch")}
               + pArgs;
    }
    // zafiro-host --batch as a night job runs it; pFnLinea sees each line of its output
    // as it comes.
    TSalidaHost Correr(const QStringList& pArgs, const QString& pStUsuario = QStringLiteral("ANA"),
                       const QString& pStClave = kClaveAna, const std::function<void(const QString&)>& pFnLinea = {})
    {
        QProcess p;
        p.setProcessEnvironment(Entorno(pStClave));
        p.setWorkingDirectory(FBase->Folder());
        p.start(BinaryDir() + QStringLiteral("/bin/zafiro-host"), Argumentos(pArgs, pStUsuario));
        TSalidaHost r;
        QByteArray pendiente;
        QElapsedTimer reloj;
        reloj.start();
        while (p.state() != QProcess::NotRunning && reloj.elapsed() < 180000) {
            p.waitForReadyRead(100);
            pendiente += p.readAllStandardOutput();
            for (qsizetype fin = pendiente.indexOf('\n'); fin >= 0; fin = pendiente.indexOf('\n')) {
                const QString linea = QString::fromUtf8(pendiente.left(fin));
                pendiente.remove(0, fin + 1);
                r.StSalida += linea + QLatin1Char('\n');
                if (pFnLinea)
                    pFnLinea(linea);
            }
        }
        if (p.state() != QProcess::NotRunning) {
            ADD_FAILURE() << "zafiro-host did not end: it hangs";
            p.kill();
            p.waitForFinished(10000);
        }
        r.StSalida += QString::fromUtf8(pendiente + p.readAllStandardOutput());
        r.StErrores = QString::fromUtf8(p.readAllStandardError());
        r.InCodigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }
    int Pendientes() { return Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")); }
    int Registros() { return Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO")); }
    int Sesiones() { return Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")); }
    // A mark of employee 101 without its exit: it stays pending, logged.
    void MarcaSinSalida()
    {
        FBase->Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                                  " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (1, 900, 101, '1', 'C101', 10, 1, ?, ?, NULL, 'S', 'N')"),
                   {FBase->Fecha(2024, 3, 12), FBase->Fecha(2024, 3, 12, 8)});
    }

    ScopedSettingsHome FHome;
    int FInAjustes = 0;
};

TEST_P(LoteSalidasTest, TerminaBienYLaVezSiguienteNoHayNadaPendiente)
{
    // A progress row that a run killed long ago left behind, and one that a run of ANA's on
    // another workstation is moving right now.
    const auto registro = [&](int pInSesion, const QVariant& pFecha) {
        FBase->Sql(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, NRO_REGI, NUM_RGPR, FEC_RGPR,"
                                  " ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (1, ?, 'ANA', 'ZNmCtpli', 'P', 3, 12, ?, 'ANA', ?, 'A')"),
                   {pInSesion, pFecha, pFecha});
    };
    registro(999, FBase->Fecha(2024, 3, 1));
    registro(998, server::DateValue(FBase->Db(), core::Now()));
    const TSalidaHost r = Correr(kPeriodo + QStringList{QStringLiteral("--hilos"), QStringLiteral("2"), QStringLiteral("--medir")});
    EXPECT_EQ(r.InCodigo, 0) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Resultado: Proceso terminado Exitosamente."))) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Conciliación del servidor:\n  Periodo: 01/03/2024 a 31/03/2024, pago 05/04/2024\n"
                                                   "  Empresa: 1 - Empresa Uno\n  Marcaciones listadas: 24\n  Marcaciones liquidadas: 24\n")))
        << r.Todo();
    // Nothing was shown, not even the walk's window.
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("\nMedición: ventanas_visibles=0\n"))) << r.Todo();
    EXPECT_EQ(Pendientes(), 0);
    // Its own row and the orphan are gone; the live one stays.
    EXPECT_EQ(Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO <> 998")), 0);
    EXPECT_EQ(Registros(), 1);

    const TSalidaHost otra = Correr(kPeriodo);
    EXPECT_EQ(otra.InCodigo, 0) << otra.Todo();
    EXPECT_TRUE(otra.StSalida.contains(QStringLiteral("No hay empleados con marcaciones pendientes en el periodo: no hay nada que liquidar.")))
        << otra.Todo();
    EXPECT_FALSE(otra.StSalida.contains(QStringLiteral("Proceso terminado"))) << otra.Todo();
    EXPECT_EQ(Pendientes(), 0);
}

TEST_P(LoteSalidasTest, TerminaConErroresYDejaElReporteConLaVentanaALaVista)
{
    MarcaSinSalida();
    const QString salida = FBase->TempPath(QStringLiteral("reporte/de/la/noche"));
    const TSalidaHost r = Correr(kPeriodo + QStringList{QStringLiteral("--salida"), salida, QStringLiteral("--ventana"), QStringLiteral("--medir")});
    EXPECT_EQ(r.InCodigo, 1) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Resultado: Proceso terminado con Errores."))) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("    sin hora de salida: 1\n"))) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Reporte de errores: ") + salida)) << r.Todo();
    // --ventana shows the form (offscreen here) and the walk's window.
    const QRegularExpressionMatch ventanas = QRegularExpression(QStringLiteral("ventanas_visibles=(\\d+)")).match(r.StSalida);
    ASSERT_TRUE(ventanas.hasMatch()) << r.Todo();
    EXPECT_GE(ventanas.captured(1).toInt(), 1) << r.Todo();
    EXPECT_EQ(Pendientes(), 1);
    EXPECT_EQ(Registros(), 0);
}

// Each way the load's login can fail prints its reason and ends at once with 2: before,
// the refusal was a modal box nobody answered.
TEST_P(LoteSalidasTest, UnIngresoFallidoDiceSuMotivoYTerminaConDos)
{
    struct TCaso {
        const char* Nombre;
        QString StUsuario, StClave, StEndpoint; // empty endpoint: no Clases.ini
        QStringList SlArgs;
        QString StMotivo;
    };
    const TCaso casos[] = {
        {"clave errada", QStringLiteral("ANA"), QStringLiteral("no-es-la-clave"), FServidor->Endpoint(), {}, QStringLiteral("Usuario o clave no válidos")},
        {"usuario desconocido", QStringLiteral("NADIE"), kClaveAna, FServidor->Endpoint(), {}, QStringLiteral("Usuario o clave no válidos")},
        {"empresa ajena", QStringLiteral("ANA"), kClaveAna, FServidor->Endpoint(), {QStringLiteral("--company"), QStringLiteral("2")},
         QStringLiteral("no tiene acceso a la empresa 2")},
        {"puerto sin servidor", QStringLiteral("ANA"), kClaveAna, QStringLiteral("tcp://127.0.0.1:1"), {}, QStringLiteral("127.0.0.1:1")},
        {"equipo desconocido", QStringLiteral("ANA"), kClaveAna, QStringLiteral("tcp://no-existe.invalid:7411"), {},
         QStringLiteral("no-existe.invalid")},
        {"sin Clases.ini", QStringLiteral("ANA"), kClaveAna, QString(), {}, QStringLiteral("No se pudo iniciar la sesión")},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        if (c.StEndpoint.isEmpty())
            QFile::remove(FHome.Path() + QStringLiteral("/Clases.ini"));
        else
            Apuntar(c.StEndpoint);
        const TSalidaHost r = Correr(kPeriodo + c.SlArgs, c.StUsuario, c.StClave);
        EXPECT_EQ(r.InCodigo, 2) << r.Todo();
        EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Resultado: la preliquidación no se pudo iniciar: No se pudo iniciar la sesión en el "
                                                       "servidor de aplicaciones: ")))
            << r.Todo();
        EXPECT_TRUE(r.StSalida.contains(c.StMotivo)) << r.Todo();
        EXPECT_EQ(Pendientes(), 24);
        EXPECT_EQ(Registros(), 0);
    }
}

// Refused before anything connects: no session was opened on the server.
TEST_P(LoteSalidasTest, LasOpcionesMalasSeRechazanAntesDeConectar)
{
    struct TCaso {
        QStringList SlArgs;
        const char* Opcion;
    };
    const QString noEscribible = QStringLiteral("/proc/zafiro-no-se-puede");
    const TCaso casos[] = {
        {{QStringLiteral("--desde"), QStringLiteral("31/02/2024")}, "--desde \"31/02/2024\" no es una fecha: se espera dd/mm/aaaa"},
        {{QStringLiteral("--desde"), QStringLiteral("2024-03-01")}, "--desde \"2024-03-01\" no es una fecha"},
        {{QStringLiteral("--desde"), QStringLiteral("10/03/2024"), QStringLiteral("--hasta"), QStringLiteral("01/03/2024")},
         "--hasta (01/03/2024) es anterior a --desde (10/03/2024)"},
        {{QStringLiteral("--desde"), QString()}, "--desde está vacía"},
        {{QStringLiteral("--pago="), QStringLiteral("--desde"), QStringLiteral("01/03/2024")}, "--pago está vacía"},
        {kPeriodo.mid(0, 4) + QStringList{QStringLiteral("--pago"), QStringLiteral("29/02/2024")},
         "--pago (29/02/2024) es anterior al inicio del periodo (01/03/2024)"},
        {{QStringLiteral("--company"), QStringLiteral("abc")}, "--company \"abc\" no es un código de empresa"},
        {{QStringLiteral("--hilos"), QStringLiteral("21")}, "--hilos debe ser un número de 1 a 20"},
        {{QStringLiteral("--salida"), noEscribible}, "--salida: La carpeta de salida"},
    };
    const int sesiones = Sesiones();
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.SlArgs.join(u' ').toStdString());
        const TSalidaHost r = Correr(c.SlArgs);
        EXPECT_EQ(r.InCodigo, 2) << r.Todo();
        EXPECT_TRUE(r.StErrores.contains(QString::fromUtf8(c.Opcion))) << r.Todo();
        EXPECT_FALSE(r.StSalida.contains(QStringLiteral("Periodo:"))) << r.Todo();
    }
    EXPECT_EQ(Sesiones(), sesiones);
    EXPECT_EQ(Pendientes(), 24);
}

// The server dies while the run waits for its batches: the job says it was interrupted,
// with its own status, after progress lines at least every 5 s; run again once the server
// is back, it settles what was left.
TEST_P(LoteSalidasTest, ElServidorMuereDuranteLaEsperaYLaCorridaSeInterrumpe)
{
    ServirCon(QStringLiteral("[Pruebas]\nPausaProcesarMs=60000\n"));
    Apuntar(FServidor->Endpoint());
    int avances = 0;
    bool entregado = false;
    const TSalidaHost r = Correr(kPeriodo, QStringLiteral("ANA"), kClaveAna, [&](const QString& pStLinea) {
        if (pStLinea.contains(QStringLiteral("Podrá consultar el estado del proceso")))
            entregado = true;
        else if (entregado && pStLinea.startsWith(QStringLiteral("Avance: ")) && ++avances == 3)
            FServidor->Matar(); // some 10 s into the wait: the lines keep coming while nothing moves
    });
    EXPECT_EQ(r.InCodigo, 3) << r.Todo();
    EXPECT_GE(avances, 3) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Resultado: La preliquidación se interrumpió: 0 de 1 lotes terminados; vuelva a "
                                                   "ejecutarla para liquidar lo pendiente.")))
        << r.Todo();
    EXPECT_EQ(Pendientes(), 24);

    ServirCon(QString());
    Apuntar(FServidor->Endpoint());
    const TSalidaHost otra = Correr(kPeriodo);
    EXPECT_EQ(otra.InCodigo, 0) << otra.Todo();
    EXPECT_EQ(Pendientes(), 0);
    EXPECT_EQ(Registros(), 0);
}

// Every table's rows, each value as its text, sorted: what a dump of the database holds.
// The login's own session row is left out: opening a session writes it, dry run or not.
std::map<QString, QStringList> Volcado(QSqlDatabase& pDb)
{
    std::map<QString, QStringList> tablas;
    for (const QString& tabla : pDb.tables(QSql::Tables)) {
        if (tabla.compare(QStringLiteral("GN_SESIO"), Qt::CaseInsensitive) == 0)
            continue;
        QSqlQuery q = Sql(pDb, QStringLiteral("SELECT * FROM %1").arg(tabla));
        QStringList filas;
        while (q.next()) {
            QStringList valores;
            for (int i = 0; i < q.record().count(); ++i)
                valores << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            const QString fila = valores.join(QChar(0x1f));
            if (tabla == u"sqlite_sequence" && fila.startsWith(QStringLiteral("GN_SESIO"), Qt::CaseInsensitive))
                continue;
            filas << fila;
        }
        filas.sort();
        tablas[tabla] = filas;
    }
    return tablas;
}

TEST_P(LoteSalidasTest, LaSimulacionImprimeLaConciliacionYNoCambiaNada)
{
    MarcaSinSalida();
    const auto antes = Volcado(FBase->Db());
    ASSERT_GT(antes.size(), size_t(20));
    const TSalidaHost r = Correr(kPeriodo + QStringList{QStringLiteral("--simular"), QStringLiteral("--hilos"), QStringLiteral("3"),
                                                        QStringLiteral("--salida"), FBase->TempPath(QStringLiteral("simulacion"))});
    EXPECT_EQ(r.InCodigo, 1) << r.Todo(); // a mark would stay pending
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Resultado: Proceso terminado con Errores. (simulación: nada se guardó)"))) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("Conciliación que el servidor habría escrito:\n"))) << r.Todo();
    EXPECT_TRUE(r.StSalida.contains(QStringLiteral("  Marcaciones listadas: 25\n  Marcaciones liquidadas: 24\n  Marcaciones pendientes: 1\n"
                                                   "    sin hora de salida: 1\n")))
        << r.Todo();
    const auto despues = Volcado(FBase->Db());
    ASSERT_EQ(antes.size(), despues.size());
    for (const auto& [tabla, filas] : antes)
        EXPECT_EQ(filas, despues.at(tabla)) << tabla.toStdString();
    EXPECT_EQ(Pendientes(), 25);
    EXPECT_EQ(Registros(), 0);
}

ZAFIRO_ON_EVERY_BACKEND(LoteSalidasTest);

} // namespace
} // namespace zafiro::test
