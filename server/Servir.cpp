#include "server/Servir.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "platform/remote/RemoteServer.h"
#include "server/AccesoConsultas.h"
#include "server/Passwords.h"
#include "server/Puente.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "server/ServerLog.h"
#include "server/ServerSettings.h"
#include "server/ZNmCtpliDmr.h"

#include <QHostAddress>
#include <QMap>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <malloc.h>
#include <sqlite3.h>

namespace zafiro::server {

namespace {

// Marks a mistake in the options or addresses given by the user. It adds nothing to
// core::Exception but its type, which lets the entry points return 2 instead of 1.
class EOpciones : public core::Exception {
public:
    using core::Exception::Exception;
};

// "--name value" or "--name=value"; only the names in pSlPermitidas.
QMap<QString, QString> LeerOpciones(const QStringList& pArgs, const QStringList& pSlPermitidas)
{
    QMap<QString, QString> out;
    for (int i = 0; i < pArgs.size(); ++i) {
        QString nombre = pArgs[i];
        QString valor;
        const int igual = nombre.indexOf(QLatin1Char('='));
        if (igual > 0) {
            valor = nombre.mid(igual + 1);
            nombre = nombre.left(igual);
        } else if (pSlPermitidas.contains(nombre)) {
            if (i + 1 >= pArgs.size())
                throw EOpciones(QStringLiteral("Falta el valor de la opción %1.").arg(nombre));
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with "--", and the loop then skips it.
            valor = pArgs[++i];
        }
        if (!pSlPermitidas.contains(nombre))
            throw EOpciones(QStringLiteral("Opción desconocida: %1 (se admiten %2).").arg(nombre, pSlPermitidas.join(QStringLiteral(", "))));
        // A repeated option replaces the earlier value, so the last one on the command line wins.
        out.insert(nombre, valor);
    }
    return out;
}

// Accepts IP literals, "localhost" and "*", and does no name lookup. "localhost" means the IPv4
// loopback address; "*" or an empty host means all interfaces.
QHostAddress Direccion(const QString& pStEquipo)
{
    if (pStEquipo.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    if (pStEquipo.isEmpty() || pStEquipo == u"*")
        return QHostAddress(QHostAddress::Any);
    QHostAddress a;
    if (!a.setAddress(pStEquipo))
        throw EOpciones(QStringLiteral("Dirección de escucha no válida: \"%1\" (use una dirección IP).").arg(pStEquipo));
    return a;
}

// A listening address that cannot be read is a bad option (exit code 2).
void DividirEscucha(const QString& pStTexto, QString& pStEquipo, quint16& pWoPuerto)
{
    try {
        SplitHostPort(pStTexto, pStEquipo, pWoPuerto);
    } catch (const core::Exception& e) {
        // Rethrown under the other type because SplitHostPort throws plain core::Exception, which
        // would otherwise end as exit code 1.
        throw EOpciones(e.Message());
    }
}

// The connection limits of the settings.
void Limitar(remote::TRemoteServerOptions& pOpciones, const TServerSettings& pAjustes)
{
    pOpciones.FirstFrameTimeoutMs = pAjustes.InSegundosPrimeraTrama * 1000;
    pOpciones.IdleTimeoutMs = int(std::min(pAjustes.DoMinutosInactividad * 60000.0, double(INT32_MAX)));
    pOpciones.MaxConnectionsPerPeer = pAjustes.InConexionesPorEquipo;
    pOpciones.MaxConnections = pAjustes.InConexionesMaximas;
}

// Blocks the stop signals in every thread (those started later inherit the mask) so that
// the main thread alone receives them, in sigwait.
void BloquearSenales(sigset_t& pSenales)
{
    // The set must be emptied before signals are added, as sigset_t starts uninitialised. The
    // caller keeps it and passes the same set to EsperarSenal.
    sigemptyset(&pSenales);
    sigaddset(&pSenales, SIGTERM);
    sigaddset(&pSenales, SIGINT);
    pthread_sigmask(SIG_BLOCK, &pSenales, nullptr);
}

void EsperarSenal(const sigset_t& pSenales)
{
    int senal = 0;
    // sigwait returns nonzero on error, not through errno, and the wait is then repeated. A signal
    // that arrived during startup is still pending, so this returns at once for it.
    while (sigwait(&pSenales, &senal) != 0) {
    }
    qCInfo(lcServer) << "Stopping on signal" << senal;
}

// The port is the one Listen returned, which tells the reader the actual port when 0 was
// configured. IPv6 addresses get brackets so that the port stays distinguishable.
void Anunciar(const QHostAddress& pDir, quint16 pWoPuerto)
{
    const QString equipo = pDir.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(pDir.toString()) : pDir.toString();
    std::printf("Escuchando en %s:%u\n", equipo.toUtf8().constData(), unsigned(pWoPuerto));
    // Stdout is usually block-buffered when it is a pipe or a file, so without the flush a parent
    // process waiting for this line might not see it while the server runs.
    std::fflush(stdout);
}

int Fallo(const core::Exception& e, int pInCodigo)
{
    std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    return pInCodigo;
}

// The role a PostgreSQL location logs in as.
QString RolDe(const QString& pStUbicacion)
{
    return QUrl(pStUbicacion).userName();
}

// An existing database; a failure says which of the server's connections failed and the
// setting that gives it.
QSqlDatabase AbrirNombrando(const QString& pStUbicacion, const QString& pStNombre, const QString& pStQue)
{
    try {
        return OpenDatabase(pStUbicacion, pStNombre, TSiNoExiste::Rehusar);
    } catch (const core::EDatabaseError& e) {
        throw core::EDatabaseError(QStringLiteral("%1: %2").arg(pStQue, e.Message()));
    }
}

// Opens the database once before serving, so that a wrong location, a missing schema or
// a client role that could read more than its views is told at start and not at the
// first client.
void ComprobarBase(const TServerSettings& pAjustes)
{
    const QString& ubicacion = pAjustes.StBaseDatos;
    const QString nombre = QStringLiteral("zafiro-comprobacion");
    {
        // serve never creates its database: an empty file would only fail later, as a
        // database without the schema.
        QSqlDatabase db = AbrirNombrando(ubicacion, nombre, QStringLiteral("Base de datos del servidor ([Servidor] BaseDatos o --db)"));
        const bool presente = SchemaPresent(db);
        bool superusuario = false;
        if (!IsSqlite(db)) {
            QSqlQuery q(db);
            std::vector<core::Variant> fila;
            superusuario = q.exec(QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user"))
                           && dac::ReadFirstRow(q, fila) && fila[0].ToBool();
        }
        db = QSqlDatabase();
        CloseDatabase(nombre);
        if (!presente)
            throw core::Exception(QStringLiteral("La base de datos %1 no tiene el esquema del servidor: ejecute antes "
                                                 "\"zafiro-appserver init-db --db ...\".")
                                      .arg(DescribeDatabase(ubicacion)));
        if (superusuario)
            qCWarning(lcServer).noquote() << "The server connects as a superuser; use the owner role of docs/SERVER.md";
    }
    if (ubicacion.startsWith(QStringLiteral("postgres"))) {
        const QString cliente = QStringLiteral("zafiro-comprobacion-consultas");
        QSqlDatabase db = AbrirNombrando(UbicacionConsultas(ubicacion, pAjustes.StBaseDatosConsultas), cliente,
                                         QStringLiteral("Rol de las consultas de los clientes %1 ([Servidor] BaseDatosConsultas)")
                                             .arg(RolDe(UbicacionConsultas(ubicacion, pAjustes.StBaseDatosConsultas))));
        try {
            ComprobarRolConsultas(db);
        } catch (...) {
            db = QSqlDatabase();
            CloseDatabase(cliente);
            throw;
        }
        db = QSqlDatabase();
        CloseDatabase(cliente);
    }
}

} // namespace

int RunServe(const QStringList& pArgs)
{
    sigset_t senales;
    BloquearSenales(senales);
    QMap<QString, QString> o;
    auto ajustes = std::make_shared<TServerSettings>();
    try {
        o = LeerOpciones(pArgs, {QStringLiteral("--db"), QStringLiteral("--listen"), QStringLiteral("--config")});
        *ajustes = LoadServerSettings(o.value(QStringLiteral("--config")));
        if (o.contains(QStringLiteral("--db")))
            ajustes->StBaseDatos = o.value(QStringLiteral("--db"));
        if (o.contains(QStringLiteral("--listen")))
            ajustes->StEscuchar = o.value(QStringLiteral("--listen"));
        if (ajustes->StBaseDatos.trimmed().isEmpty())
            throw EOpciones(QStringLiteral("Falta la base de datos: use --db <archivo|postgresql://...> o [Servidor] BaseDatos."));
        SetLogLevel(ajustes->StNivelLog);
    } catch (const core::Exception& e) {
        return Fallo(e, 2);
    }
    try {
        QString equipo;
        quint16 puerto = 0;
        DividirEscucha(ajustes->StEscuchar, equipo, puerto);
        remote::TRemoteServerOptions opciones;
        opciones.Address = Direccion(equipo);
        opciones.Port = puerto;
        opciones.CertificateFile = ajustes->StCertificado;
        opciones.PrivateKeyFile = ajustes->StClave;
        opciones.AllowPlainRemote = ajustes->BoPermitirRemotoSinCifrar;
        Limitar(opciones, *ajustes);
        opciones.MaxFrameBytesBeforeLogin = ajustes->InMensajeSinSesionBytes;
        opciones.DecodeBudgetBytes = ajustes->InMensajesEnCursoBytes;
        SetPasswordCheckLimit(ajustes->InComprobacionesClave, ajustes->InColaClavesPorEquipo);
        // Every session holds two connections, each with a page cache of its own that
        // fills as the office grows; SQLite shrinks them to stay within this, together.
        sqlite3_soft_heap_limit64(ajustes->InMemoriaSqliteBytes);
        // One malloc arena per session thread keeps what each batch's statement and
        // transactions once needed, twenty times over; a few shared arenas reuse it
        // (docs/BENCHMARKS-escala.md).
        mallopt(M_ARENA_MAX, 4);
        ComprobarBase(*ajustes);
        remote::TRemoteServer servidor(TZNmCtpliDmr::Fabrica(ajustes), opciones);
        const quint16 real = servidor.Listen();
        qCInfo(lcServer).noquote() << "Serving" << DescribeDatabase(ajustes->StBaseDatos);
        Anunciar(opciones.Address, real);
        EsperarSenal(senales);
        servidor.Close();
        return 0;
    } catch (const EOpciones& e) {
        return Fallo(e, 2);
    } catch (const core::Exception& e) {
        return Fallo(e, 1);
    }
}

int RunBridge(const QStringList& pArgs)
{
    sigset_t senales;
    BloquearSenales(senales);
    try {
        const auto o = LeerOpciones(pArgs, {QStringLiteral("--listen"), QStringLiteral("--config")});
        TServerSettings ajustes = LoadServerSettings(o.value(QStringLiteral("--config")));
        SetLogLevel(ajustes.StNivelLog);
        const QString escuchar = o.value(QStringLiteral("--listen"), ajustes.StEscucharPuente);
        QString equipo;
        quint16 puerto = 0;
        DividirEscucha(escuchar, equipo, puerto);
        remote::TRemoteServerOptions opciones;
        opciones.Address = Direccion(equipo);
        if (!opciones.Address.isLoopback())
            throw EOpciones(QStringLiteral("El puente solo escucha en la propia estación (127.0.0.1 o ::1), no en %1.").arg(equipo));
        opciones.Port = puerto;
        Limitar(opciones, ajustes);
        // Without servers the bridge can forward to nothing but an in-process data module.
        if (ajustes.SlServidoresPuente.isEmpty())
            std::fprintf(stderr, "Aviso: [Puente] Servidores está vacío en servidor.ini: el puente rehusará reenviar a cualquier "
                                 "servidor hasta que los liste (equipo:puerto, separados por comas).\n");
        remote::TRemoteServer servidor(TPuente::Fabrica(ajustes.SlServidoresPuente), opciones);
        Anunciar(opciones.Address, servidor.Listen());
        EsperarSenal(senales);
        servidor.Close();
        return 0;
    } catch (const EOpciones& e) {
        return Fallo(e, 2);
    } catch (const core::Exception& e) {
        return Fallo(e, 1);
    }
}

} // namespace zafiro::server
