#include "server/Metodos.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "server/LimitadorIngresos.h"
#include "server/Passwords.h"
#include "server/ServerDb.h"
#include "server/ServerLog.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

namespace zafiro::server {

namespace {

// One text for an unknown user, a wrong password and an inactive account, so the reply does not
// tell them apart.
const QString& Rechazo()
{
    static const QString s = QStringLiteral("Usuario o clave no válidos.");
    return s;
}

// The other fields mean something only when BoExiste is true; for an unknown user they keep their
// empty defaults.
struct TFilaUsuario {
    bool BoExiste = false;
    QString StCodUsua, StHash, StTipo;
    bool BoAudi = false, BoActivo = false;
};

TFilaUsuario LeerUsuario(QSqlDatabase& pDb, const QString& pStUsuario)
{
    QSqlQuery q(pDb);
    q.prepare(QStringLiteral("SELECT COD_USUA, PAS_HASH, TIP_USUA, IND_AUDI, IND_ACTI FROM GN_USUAR WHERE UPPER(COD_USUA) = UPPER(?)"));
    q.addBindValue(pStUsuario.trimmed());
    Exec(q);
    TFilaUsuario u;
    std::vector<core::Variant> fila;
    if (!dac::ReadFirstRow(q, fila))
        return u;
    const auto marca = [&](size_t i) { return core::VarToStr(fila[i]).trimmed().compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0; };
    u.BoExiste = true;
    u.StCodUsua = core::VarToStr(fila[0]).trimmed();
    u.StHash = core::VarToStr(fila[1]);
    u.StTipo = core::VarToStr(fila[2]).trimmed();
    u.BoAudi = marca(3);
    u.BoActivo = marca(4);
    return u;
}

bool PareceTicket(const QString& pSt)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(pSt).hasMatch();
}

// The session that a valid, unexpired ticket of this user stands for; 0 when none. A ticket
// is taken only from the address its session logged in from, unless the settings allow
// any (offices behind address translation): one read off the wire is worth nothing elsewhere.
int32_t SesionDelTicket(TSesion& pSesion, const QString& pStUsuario, const QString& pStTicket)
{
    if (!PareceTicket(pStTicket))
        return 0;
    QSqlDatabase& db = pSesion.Db();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT RMT_SESI, DIR_IPSE FROM GN_SESIO WHERE TIC_HASH = ? AND UPPER(COD_USUA) = UPPER(?) AND FEC_EXPI > ?"));
    q.addBindValue(TicketDigest(pStTicket));
    q.addBindValue(pStUsuario);
    q.addBindValue(DateValue(db, core::Now()));
    Exec(q);
    std::vector<core::Variant> fila;
    if (!dac::ReadFirstRow(q, fila))
        return 0;
    const QString origen = core::VarToStr(fila[1]).trimmed();
    if (!pSesion.Ajustes().BoTicketDesdeOtraDireccion && origen != pSesion.DireccionCliente().left(64)) {
        qCWarning(lcServer).noquote() << "Ticket of session" << fila[0].ToInt() << "refused from" << pSesion.DireccionCliente()
                                      << ": its session logged in from" << origen;
        return 0;
    }
    return fila[0].ToInt();
}

int32_t NuevaSesion(TSesion& pSesion, const QString& pStUsuario, int16_t pSmEmpresa, const QString& pStTicket)
{
    QSqlDatabase& db = pSesion.Db();
    const core::TDateTime ahora = core::Now();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO GN_SESIO (COD_USUA, COD_EMPR, DIR_IPSE, TIC_HASH, FEC_INIC, FEC_EXPI, ACT_USUA, ACT_HORA, ACT_ESTA)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'A') RETURNING RMT_SESI"));
    q.addBindValue(pStUsuario);
    q.addBindValue(int(pSmEmpresa));
    q.addBindValue(pSesion.DireccionCliente().left(64));
    q.addBindValue(pStTicket.isEmpty() ? QVariant() : QVariant(TicketDigest(pStTicket)));
    q.addBindValue(DateValue(db, ahora));
    q.addBindValue(pStTicket.isEmpty() ? QVariant()
                                       : DateValue(db, core::TDateTime(ahora + pSesion.Ajustes().DoMinutosTicket / 1440.0)));
    q.addBindValue(pStUsuario);
    q.addBindValue(DateValue(db, ahora));
    Exec(q);
    std::vector<core::Variant> fila;
    if (!dac::ReadFirstRow(q, fila))
        throw core::EDatabaseError(QStringLiteral("No se pudo registrar la sesión."));
    return fila[0].ToInt();
}

// Marks the session as authenticated and fills in who is using it. Both logins call it last, after
// their checks and once the session number exists, so a refused attempt does not leave a
// half-filled user.
void Vincular(TSesion& pSesion, const TFilaUsuario& pUsuario, const QString& pStProg, int16_t pSmEmpresa, int32_t pInSesion,
              QList<TEmpresaUsuario> pEmpresas)
{
    TUsuarioSesion& u = pSesion.Usuario();
    u.BoAutenticada = true;
    u.StCodUsua = pUsuario.StCodUsua;
    u.StTipoUsuario = pUsuario.StTipo;
    u.BoUsuaAudi = pUsuario.BoAudi;
    u.StCodProg = pStProg.trimmed();
    u.SmCodEmpr = pSmEmpresa;
    u.InSessionID = pInSesion;
    u.Empresas = std::move(pEmpresas);
    pSesion.FijarEmpresaActual(pSmEmpresa);
}

// Returns result 1 with the reason and resets the user data. A refused login on a session that was
// already open therefore ends its authenticated state.
core::Variant Rechazar(TSesion& pSesion, TArgumentos& pArgs, const QString& pStMotivo, const char* pChMetodo)
{
    qCInfo(lcServer).noquote() << pChMetodo << "refused for" << pSesion.DireccionCliente();
    pSesion.Usuario() = TUsuarioSesion();
    Argumento(pArgs, 2) = core::Variant(pStMotivo);
    return core::Variant(int32_t(1));
}

bool EsTexto(const core::Variant& v) { return v.IsText(); }

// A failed login: counted for throttling, logged without the password, answered late.
core::Variant Fallido(TSesion& pSesion, TArgumentos& pArgs, const QString& pStUsuario, const char* pChMetodo)
{
    // The failure is counted before the wait, so attempts that arrive in the meantime already meet
    // the new count. The limiter decides the length of the delay.
    const int espera = TLimitadorIngresos::Instancia().Fallo(pStUsuario, pSesion.DireccionCliente(), pSesion.Ajustes().Ingreso);
    qCWarning(lcServer).noquote() << pChMetodo << "failed for user" << pStUsuario.left(32) << "from" << pSesion.DireccionCliente();
    // Blocks the calling thread for the delay, in milliseconds, before the answer is built.
    QThread::msleep(ulong(espera));
    return Rechazar(pSesion, pArgs, Rechazo(), pChMetodo);
}

// The reason to refuse an attempt at once (a lock after too many failures); empty when none.
QString Bloqueado(TSesion& pSesion, const QString& pStUsuario, const char* pChMetodo)
{
    const QString motivo = TLimitadorIngresos::Instancia().Bloqueo(pStUsuario, pSesion.DireccionCliente(), pSesion.Ajustes().Ingreso);
    if (!motivo.isEmpty())
        qCWarning(lcServer).noquote() << pChMetodo << "refused for user" << pStUsuario.left(32) << "from" << pSesion.DireccionCliente()
                                      << ": locked after failed attempts";
    return motivo;
}

} // namespace

// The reference holds until the vector grows again. Callers that need an input after asking for
// further slots copy it first.
core::Variant& Argumento(TArgumentos& pArgs, std::size_t pInIndice)
{
    while (pArgs.size() <= pInIndice)
        pArgs.emplace_back();
    return pArgs[pInIndice];
}

core::Variant IniciarSesion(TSesion& pSesion, TArgumentos& pArgs)
{
    const core::Variant entrada = Argumento(pArgs, 0);
    if (!entrada.IsArray() || entrada.ArrayLength() < 3 || entrada.ArrayLength() > 4 || !EsTexto(entrada[0]) || !EsTexto(entrada[1])
        || !EsTexto(entrada[2]) || (entrada.ArrayLength() == 4 && !entrada[3].IsOrdinal() && !entrada[3].IsEmptyOrNull()))
        return Rechazar(pSesion, pArgs,
                        QStringLiteral("IniciarSesion espera [usuario, clave, programa, empresa] (textos y un número de empresa)."),
                        "IniciarSesion");
    const QString usuario = entrada[0].RawText().trimmed();
    const QString clave = entrada[1].RawText();
    const QString programa = entrada[2].RawText().trimmed();
    const int64_t pedida = entrada.ArrayLength() == 4 && entrada[3].IsOrdinal() ? entrada[3].ToInt64() : 0;

    const QString bloqueo = Bloqueado(pSesion, usuario, "IniciarSesion");
    if (!bloqueo.isEmpty())
        return Rechazar(pSesion, pArgs, bloqueo, "IniciarSesion");
    QSqlDatabase& db = pSesion.Db();
    const TFilaUsuario u = LeerUsuario(db, usuario);
    if (!u.BoExiste) {
        VerifyDummyPassword(clave, pSesion.DireccionCliente());
        return Fallido(pSesion, pArgs, usuario, "IniciarSesion");
    }
    if (!VerifyPassword(u.StHash, clave, pSesion.DireccionCliente()) || !u.BoActivo)
        return Fallido(pSesion, pArgs, usuario, "IniciarSesion");
    TLimitadorIngresos::Instancia().Exito(usuario, pSesion.DireccionCliente());
    if (programa.isEmpty() || programa.size() > 8)
        return Rechazar(pSesion, pArgs, QStringLiteral("El código de programa debe tener entre 1 y 8 caracteres."), "IniciarSesion");

    const QList<TEmpresaUsuario> empresas = TSesion::LeerEmpresas(db, u.StCodUsua);
    if (empresas.isEmpty())
        return Rechazar(pSesion, pArgs, QStringLiteral("El usuario %1 no tiene empresas asignadas.").arg(u.StCodUsua), "IniciarSesion");
    int16_t empresa = empresas.first().SmCodigo;
    if (pedida != 0) {
        bool encontrada = false;
        for (const TEmpresaUsuario& e : empresas)
            encontrada = encontrada || e.SmCodigo == pedida;
        if (!encontrada)
            return Rechazar(pSesion, pArgs, QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.").arg(u.StCodUsua).arg(pedida),
                            "IniciarSesion");
        empresa = int16_t(pedida);
    }

    const QString ticket = NewTicket();
    const int32_t sesion = NuevaSesion(pSesion, u.StCodUsua, empresa, ticket);
    Vincular(pSesion, u, programa, empresa, sesion, empresas);

    std::vector<core::Variant> lista;
    for (const TEmpresaUsuario& e : empresas)
        lista.push_back(core::Variant::ArrayOf({core::Variant(e.SmCodigo), core::Variant(e.StNombre)}));
    Argumento(pArgs, 1) = core::Variant::ArrayOf({core::Variant(u.StCodUsua), core::Variant(ticket), core::Variant(u.StTipo),
                                                  core::Variant(QString::number(empresa)), core::Variant(pSesion.DireccionCliente()),
                                                  core::Variant(sesion), core::Variant(u.BoAudi), core::Variant::Array(std::move(lista))});
    Argumento(pArgs, 2) = core::Variant(QString());
    qCInfo(lcServer).noquote() << "Session" << sesion << "started by" << u.StCodUsua << "from" << pSesion.DireccionCliente();
    return core::Variant(int32_t(0));
}

core::Variant ProgramLogin(TSesion& pSesion, TArgumentos& pArgs)
{
    const core::Variant sesion = Argumento(pArgs, 0);
    Argumento(pArgs, 1);
    Argumento(pArgs, 2);
    if (!sesion.IsArray() || sesion.ArrayLength() != 9)
        return Rechazar(pSesion, pArgs, QStringLiteral("El arreglo de sesión debe tener 9 elementos."), "ProgramLogin");
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
        if (!EsTexto(sesion[i]))
            return Rechazar(pSesion, pArgs, QStringLiteral("El elemento %1 del arreglo de sesión debe ser un texto.").arg(i), "ProgramLogin");
    if (!sesion[4].IsOrdinal())
        return Rechazar(pSesion, pArgs, QStringLiteral("El elemento 4 del arreglo de sesión (empresa) debe ser un número entero."),
                        "ProgramLogin");
    const QString usuario = sesion[1].RawText().trimmed();
    const QString clave = sesion[2].RawText();
    const int64_t empresa = sesion[4].ToInt64();
    const QString programa = sesion[5].RawText().trimmed();

    const QString bloqueo = Bloqueado(pSesion, usuario, "ProgramLogin");
    if (!bloqueo.isEmpty())
        return Rechazar(pSesion, pArgs, bloqueo, "ProgramLogin");
    QSqlDatabase& db = pSesion.Db();
    const TFilaUsuario u = LeerUsuario(db, usuario);
    if (!u.BoExiste) {
        VerifyDummyPassword(clave, pSesion.DireccionCliente());
        return Fallido(pSesion, pArgs, usuario, "ProgramLogin");
    }
    int32_t numero = u.BoActivo ? SesionDelTicket(pSesion, u.StCodUsua, clave) : 0;
    if (numero == 0 && (!u.BoActivo || !VerifyPassword(u.StHash, clave, pSesion.DireccionCliente())))
        return Fallido(pSesion, pArgs, usuario, "ProgramLogin");
    TLimitadorIngresos::Instancia().Exito(usuario, pSesion.DireccionCliente());
    if (programa.isEmpty() || programa.size() > 8)
        return Rechazar(pSesion, pArgs, QStringLiteral("El código de programa debe tener entre 1 y 8 caracteres."), "ProgramLogin");
    const QList<TEmpresaUsuario> empresas = TSesion::LeerEmpresas(db, u.StCodUsua);
    bool permitida = false;
    for (const TEmpresaUsuario& e : empresas)
        permitida = permitida || e.SmCodigo == empresa;
    if (!permitida)
        return Rechazar(pSesion, pArgs, QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.").arg(u.StCodUsua).arg(empresa),
                        "ProgramLogin");
    if (numero == 0)
        numero = NuevaSesion(pSesion, u.StCodUsua, int16_t(empresa), QString());
    Vincular(pSesion, u, programa, int16_t(empresa), numero, empresas);
    pArgs[2] = core::Variant(QString());
    qCInfo(lcServer).noquote() << "Session" << numero << "joined by" << u.StCodUsua << "from" << pSesion.DireccionCliente();
    return core::Variant(int32_t(0));
}

} // namespace zafiro::server
