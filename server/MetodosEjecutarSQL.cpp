#include "server/Metodos.h"

#include "platform/core/Exceptions.h"
#include "server/ListaPermitida.h"
#include "server/ServerDb.h"
#include "server/ServerLog.h"
#include "server/SqlGuard.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zafiro::server {

namespace {

bool MismoTexto(const core::Variant& v, const QString& pStEsperado)
{
    // The type is tested first, so RawText is read only from a text value.
    return v.IsText() && v.RawText().trimmed().compare(pStEsperado.trimmed(), Qt::CaseInsensitive) == 0;
}

// Empty when the value may be used in that place; otherwise why not.
QString RevisarValor(TSesion& pSesion, TRolValor pRol, const core::Variant& v, int pInPosicion)
{
    const TUsuarioSesion& u = pSesion.Usuario();
    switch (pRol) {
    case TRolValor::Empresa:
        // The range test must precede the cast: 65537 cut down to int16_t would become 1 and could
        // pass for company 1.
        if (!v.IsOrdinal() || v.ToInt64() < INT16_MIN || v.ToInt64() > INT16_MAX || !pSesion.TieneEmpresa(int16_t(v.ToInt64())))
            return QStringLiteral("el valor %1 debe ser una empresa del usuario %2.").arg(pInPosicion).arg(u.StCodUsua);
        return {};
    case TRolValor::Sesion:
        // Zero and negative numbers are refused before the ownership check, and the upper limit
        // keeps the cast to int32_t exact.
        if (!v.IsOrdinal() || v.ToInt64() <= 0 || v.ToInt64() > INT32_MAX || !pSesion.SesionDelUsuario(int32_t(v.ToInt64())))
            return QStringLiteral("el valor %1 debe ser un número de sesión del usuario %2.").arg(pInPosicion).arg(u.StCodUsua);
        return {};
    case TRolValor::Usuario:
        if (!MismoTexto(v, u.StCodUsua))
            return QStringLiteral("el valor %1 debe ser el usuario de la sesión (%2).").arg(pInPosicion).arg(u.StCodUsua);
        return {};
    case TRolValor::Programa:
        if (!MismoTexto(v, u.StCodProg))
            return QStringLiteral("el valor %1 debe ser el programa de la sesión (%2).").arg(pInPosicion).arg(u.StCodProg);
        return {};
    }
    // Reached only by a role without a case above; returning a reason here makes an unhandled role
    // a refusal instead of a pass.
    return QStringLiteral("valor %1 no previsto.").arg(pInPosicion);
}

} // namespace

core::Variant EjecutarSQL(TSesion& pSesion, TArgumentos& pArgs)
{
    const core::Variant entrada = Argumento(pArgs, 0);
    Argumento(pArgs, 1);
    Argumento(pArgs, 2);
    const auto falla = [&](const QString& pStMotivo) {
        pArgs[2] = core::Variant(pStMotivo);
        qCInfo(lcServer).noquote() << "Session" << pSesion.Usuario().InSessionID << "EjecutarSQL refused";
        return core::Variant(int32_t(1));
    };
    if (!entrada.IsArray() || entrada.ArrayLength() < 1 || !entrada[0].IsText())
        return falla(QStringLiteral("EjecutarSQL espera un arreglo con la sentencia y sus valores."));
    const QString programa = pSesion.Usuario().StCodProg;
    const TSentenciaPermitida* permitida = BuscarPermitida(programa, entrada[0].RawText());
    if (!permitida)
        return falla(QStringLiteral("Sentencia no permitida para el programa %1.").arg(programa));
    const int valores = entrada.ArrayLength() - 1;
    if (valores != int(permitida->Roles.size()))
        return falla(QStringLiteral("La sentencia necesita %1 valores y llegaron %2.").arg(permitida->Roles.size()).arg(valores));
    for (int i = 0; i < valores; ++i) {
        const QString motivo = RevisarValor(pSesion, permitida->Roles[size_t(i)], entrada[i + 1], i + 1);
        if (!motivo.isEmpty())
            return falla(QStringLiteral("Valores no permitidos: %1").arg(motivo));
    }

    QSqlDatabase& db = pSesion.Db();
    QSqlQuery q(db);
    try {
        if (!q.prepare(ParametrizarSentencia(permitida->StTexto).StTexto))
            throw core::EDatabaseError(q.lastError().text());
        for (int i = 0; i < valores; ++i)
            q.addBindValue(BindValue(db, entrada[i + 1]));
        Exec(q);
    } catch (const core::Exception& e) {
        return falla(e.Message());
    }
    pArgs[1] = core::Variant(int32_t(q.numRowsAffected()));
    pArgs[2] = core::Variant(QString());
    return core::Variant(int32_t(0));
}

} // namespace zafiro::server
