/*
 * Opens the application server connection, logs in through it and turns the reply into the host's
 * session globals. Refusals and standard exceptions become a result with BoAceptada false, after
 * the connection is closed. The current company is kept in two places, the application's Tag and
 * gStCodiEmpr: a login writes only the second, while SeleccionarEmpresa writes both.
 */
#include "contracts/SesionSuite.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/core/Variant.h"
#include "platform/ui/Application.h"

namespace zafiro::suite {

using core::Variant;

namespace {

QString Prefijo()
{
    return QStringLiteral("No se pudo iniciar la sesión en el servidor de aplicaciones: ");
}

TResultadoSesion Rechazo(const QString& pStMotivo)
{
    TResultadoSesion r;
    r.StMensaje = Prefijo() + pStMotivo;
    return r;
}

} // namespace

// The Tag must fit in 16 bits, as the cast drops the rest: 65537 would read as 1.
int16_t EmpresaActual()
{
    return int16_t(ui::Application().Tag());
}

void SeleccionarEmpresa(int16_t pSmEmpresa)
{
    ui::Application().SetTag(pSmEmpresa);
    gStCodiEmpr = QString::number(pSmEmpresa);
}

TResultadoSesion IniciarSesionSuite(SDCOMConnection& pConexion)
{
    try {
        const bool dcom = gStProtocolo.trimmed().isEmpty() || core::SameText(gStProtocolo.trimmed(), QStringLiteral("DCOM"));
        // Closed first, because the settings below decide what the next Open connects to.
        pConexion.Close();
        if (dcom) {
            pConexion.ComputerName = gStParSrv;
        } else {
            // The bridge gets no computer name; gStParSrv reaches it through Set_Appserver, after
            // Open and before the login.
            pConexion.ComputerName.clear();
            pConexion.SetServerGUID(gStServerGUIDNet);
            pConexion.SetServerName(gStServerNameNet);
            pConexion.SetPublicKeyToken(gStPublicKeyToken);
        }
        pConexion.Open();
        if (!dcom) {
            std::vector<Variant> destino{Variant(gStProtocolo), Variant(gStParSrv)};
            pConexion.Call(QStringLiteral("Set_Appserver"), destino);
        }
        // Text that is not a number logs in with company 0 instead of failing.
        int empresa = 0;
        if (!core::TryStrToInt(core::Trim(gStParEmp), empresa))
            empresa = 0;
        // Call writes its answers into this vector: args[1] comes back with the session data and
        // args[2] with the server's message.
        std::vector<Variant> args{Variant::ArrayOf({Variant(gStParUsu), Variant(gStParPas), Variant(gStNombProg), Variant(int32_t(empresa))}),
                                  Variant::Array(), Variant(QString())};
        const Variant resultado = pConexion.Call(QStringLiteral("IniciarSesion"), args);
        if (resultado.ToInt() != 0) {
            pConexion.Close();
            return Rechazo(args[2].ToString().isEmpty() ? QStringLiteral("el servidor la rechazó.") : args[2].ToString());
        }
        // The data must have at least eight elements: 0 to 6 are single values and 7 is a list of
        // [code, name] pairs. Pairs that are too short are skipped.
        const Variant& s = args[1];
        if (!s.IsArray() || s.ArrayLength() < 8 || !s[7].IsArray())
            throw core::Exception(QStringLiteral("la respuesta del servidor no tiene la forma esperada."));
        TResultadoSesion r;
        for (const Variant& e : s[7].Elements())
            if (e.IsArray() && e.ArrayLength() >= 2)
                r.Empresas.push_back({int16_t(e[0].ToInt()), e[1].ToString()});
        // Written only after the shape check and the company list, so an error in either leaves
        // the globals untouched.
        gStCodiUsua = s[0].ToString();
        gStPassUsua = s[1].ToString();
        gStTipoUsuario = s[2].ToString();
        gStCodiEmpr = s[3].ToString();
        gStDirIP = s[4].ToString();
        gInSessionID = s[5].ToInt();
        gBoUsuaAudi = s[6].ToBool();
        r.BoAceptada = true;
        // The server's code wins when it is a number; otherwise the first listed company is taken,
        // or 0 without any. With code "abc" and companies 3 and 7 the result is 3.
        r.SmEmpresa = int16_t(core::StrToIntDef(gStCodiEmpr, r.Empresas.empty() ? 0 : r.Empresas.front().SmCodigo));
        return r;
    } catch (const std::exception& e) {
        pConexion.Close();
        const auto* propia = dynamic_cast<const core::Exception*>(&e);
        return Rechazo(propia ? propia->Message() : QString::fromUtf8(e.what()));
    }
}

} // namespace zafiro::suite
