#include "server/Metodos.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "server/ServerDb.h"

#include <QSqlQuery>
#include <cmath>

namespace zafiro::server {

namespace {

const QString& NoExiste()
{
    static const QString s = QStringLiteral("NO EXISTE");
    return s;
}

// The name of one level; an empty text for a code of 0 below the country.
QString Nombre(QSqlDatabase& pDb, const QString& pStSql, const std::vector<int>& pValores)
{
    QSqlQuery q(pDb);
    q.prepare(pStSql);
    for (int v : pValores)
        q.addBindValue(v);
    Exec(q);
    std::vector<core::Variant> fila;
    return dac::ReadFirstRow(q, fila) ? core::VarToStr(fila[0]).trimmed() : NoExiste();
}

} // namespace

core::Variant BuscarFechaServidor(TSesion& pSesion, TArgumentos& pArgs)
{
    Q_UNUSED(pSesion);
    Q_UNUSED(pArgs);
    return core::Variant(core::Now());
}

core::Variant DiviPol(TSesion& pSesion, TArgumentos& pArgs)
{
    const core::Variant codigos = Argumento(pArgs, 0);
    Argumento(pArgs, 1);
    Argumento(pArgs, 2);
    const auto falla = [&](const QString& pStMotivo) {
        pArgs[2] = core::Variant(pStMotivo);
        return core::Variant(int32_t(1));
    };
    if (!codigos.IsArray() || codigos.ArrayLength() < 1 || codigos.ArrayLength() > 4)
        return falla(QStringLiteral("DiviPol espera de 1 a 4 códigos: país, departamento, municipio y localidad."));
    std::vector<int> c;
    for (int i = 0; i < codigos.ArrayLength(); ++i) {
        const core::Variant& v = codigos[i];
        if (v.IsEmptyOrNull()) {
            c.push_back(0);
            continue;
        }
        bool ok = v.IsOrdinal() || v.IsNumeric() || v.IsText();
        double d = 0;
        if (ok) {
            try {
                d = v.ToDouble();
            } catch (const core::Exception&) {
                ok = false;
            }
        }
        if (!ok || d != std::floor(d) || d < INT16_MIN || d > INT16_MAX)
            return falla(QStringLiteral("El código %1 de DiviPol no es un número entero válido.").arg(i + 1));
        c.push_back(int(d));
    }
    c.resize(4, 0);

    QSqlDatabase& db = pSesion.Db();
    std::vector<core::Variant> nombres;
    nombres.emplace_back(Nombre(db, QStringLiteral("SELECT nom_pais FROM gn_paise WHERE cod_pais = ?"), {c[0]}));
    const QString nivel = QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = ? AND cod_dpto = ? AND cod_mpio = ? AND cod_loca = ?");
    nombres.emplace_back(c[1] == 0 ? QString() : Nombre(db, nivel, {c[0], c[1], 0, 0}));
    nombres.emplace_back(c[2] == 0 ? QString() : Nombre(db, nivel, {c[0], c[1], c[2], 0}));
    nombres.emplace_back(c[3] == 0 ? QString() : Nombre(db, nivel, {c[0], c[1], c[2], c[3]}));
    pArgs[1] = core::Variant::Array(std::move(nombres));
    pArgs[2] = core::Variant(QString());
    return core::Variant(int32_t(0));
}

} // namespace zafiro::server
