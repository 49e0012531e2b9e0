// The database subcommands (init-db, seed-demo, add-user): options, the connection and the summary.
#include "server/SeedDemo.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacPassword.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "server/ServerSettings.h"
#include "server/Usuarios.h"

#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <map>

namespace zafiro::server {

namespace {

// Code 2: the command line is wrong; nothing was attempted.
class EOpcion : public core::Exception {
public:
    using core::Exception::Exception;
};

// "--name value" or "--name=value" pairs; flags take no value.
std::map<QString, QString> LeerOpciones(const QStringList& pArgs, const QString& pStComando, const QStringList& pSlConValor,
                                        const QStringList& pSlBanderas)
{
    // Keys keep their leading dashes. An option given twice keeps its last value, since each
    // assignment overwrites the one before.
    std::map<QString, QString> out;
    // The subcommand's own name is skipped when it comes first, so the list may be passed with or
    // without it.
    int i = !pArgs.isEmpty() && pArgs.front() == pStComando ? 1 : 0;
    for (; i < pArgs.size(); ++i) {
        QString nombre = pArgs[i];
        QString valor;
        bool conIgual = false;
        const qsizetype igual = nombre.indexOf(QLatin1Char('='));
        if (nombre.startsWith(QStringLiteral("--")) && igual > 0) {
            valor = nombre.mid(igual + 1);
            nombre = nombre.left(igual);
            conIgual = true;
        }
        // A flag written with a value, such as "--replace=1", fails this test and the next one
        // too, and so ends as an unknown option instead of being silently accepted.
        if (pSlBanderas.contains(nombre) && !conIgual) {
            out[nombre] = QStringLiteral("1");
        } else if (pSlConValor.contains(nombre)) {
            if (!conIgual) {
                if (i + 1 >= pArgs.size())
                    throw EOpcion(QStringLiteral("Falta el valor de la opción %1.").arg(nombre));
                // The next argument is taken as it stands, even when it starts with a dash, so
                // "--days -3" reaches the range check as -3. Advancing i here keeps the loop from
                // reading the value as an option.
                valor = pArgs[++i];
            }
            out[nombre] = valor;
        } else {
            throw EOpcion(QStringLiteral("Opción desconocida para %1: %2").arg(pStComando, nombre));
        }
    }
    return out;
}

QString Base(const std::map<QString, QString>& pOpciones)
{
    // "--db=" or a value of blanks counts as absent and gives the same error, so what is returned
    // has at least one visible character.
    const auto it = pOpciones.find(QStringLiteral("--db"));
    if (it == pOpciones.end() || it->second.trimmed().isEmpty())
        throw EOpcion(QStringLiteral("Falta --db con el archivo SQLite o la URL postgresql:// de la base de datos."));
    return it->second.trimmed();
}

int Entero(const std::map<QString, QString>& pOpciones, const QString& pStNombre, int pInDefecto)
{
    // An absent option gives the default, but one that is present must parse: "12x", an empty
    // value or a number too big for an int throws. Ranges are not checked here; ParseSeedOptions
    // leaves them to ValidateSeedOptions.
    const auto it = pOpciones.find(pStNombre);
    if (it == pOpciones.end())
        return pInDefecto;
    bool ok = false;
    const int valor = it->second.trimmed().toInt(&ok);
    if (!ok)
        throw EOpcion(QStringLiteral("El valor de %1 debe ser un número entero: \"%2\".").arg(pStNombre, it->second));
    return valor;
}

// Runs pFnTrabajo on a connection of its own, closed whatever happens.
void ConBase(const QString& pStBase, const std::function<void(QSqlDatabase&)>& pFnTrabajo,
             TSiNoExiste pSiNoExiste = TSiNoExiste::Crear)
{
    const QString nombre = QStringLiteral("semilla-") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        QSqlDatabase db = OpenDatabase(pStBase, nombre, pSiNoExiste);
        if (!IsSqlite(db)) {
            // The schema's "already exists, skipping" notices are no news to the user.
            QSqlQuery q(db);
            Exec(q, QStringLiteral("SET client_min_messages TO WARNING"));
        }
        pFnTrabajo(db);
    } catch (...) {
        CloseDatabase(nombre);
        throw;
    }
    CloseDatabase(nombre);
}

QTextStream& Salida()
{
    // One stream per process, built on first use; Qt::endl at the callers flushes its buffer.
    static QTextStream s(stdout);
    return s;
}

QTextStream& Errores()
{
    static QTextStream s(stderr);
    return s;
}

// Hands the code back so that a caller can report and return in one statement. The callers pass 2
// for a bad command line and 1 for a failure while working.
int Fallo(QTextStream& pErr, const QString& pStMensaje, int pInCodigo)
{
    pErr << pStMensaje << Qt::endl;
    return pInCodigo;
}

// The demo users' password from --password-file, --password-env or --password (one of
// them at most); empty when none is given. The value is never echoed.
QString Clave(const std::map<QString, QString>& pOpciones)
{
    const QStringList fuentes{QStringLiteral("--password-file"), QStringLiteral("--password-env"), QStringLiteral("--password")};
    QString clave;
    int dadas = 0;
    for (const QString& f : fuentes) {
        const auto it = pOpciones.find(f);
        if (it == pOpciones.end())
            continue;
        ++dadas;
        try {
            clave = f == fuentes[0] ? dac::ReadPasswordFile(it->second) : f == fuentes[1] ? dac::ReadPasswordEnv(it->second) : it->second;
        } catch (const core::Exception& e) {
            throw EOpcion(e.Message());
        }
        if (clave.isEmpty())
            throw EOpcion(QStringLiteral("La clave de %1 no puede estar vacía.").arg(f));
    }
    if (dadas > 1)
        throw EOpcion(QStringLiteral("Indique la clave de una sola forma: --password-file, --password-env o --password."));
    return clave;
}

// A password on the command line is visible to every user of the machine (ps).
bool ClaveEnLaLinea(const QStringList& pArgs)
{
    for (const QString& a : pArgs)
        if (a == u"--password" || a.startsWith(QStringLiteral("--password=")))
            return true;
    return false;
}

} // namespace

TSeedOptions ParseSeedOptions(const QStringList& pArgs, QString& pStDb)
{
    const auto opciones = LeerOpciones(pArgs, QStringLiteral("seed-demo"),
                                       {QStringLiteral("--db"), QStringLiteral("--employees"), QStringLiteral("--days"),
                                        QStringLiteral("--companies"), QStringLiteral("--month"), QStringLiteral("--seed"),
                                        QStringLiteral("--password"), QStringLiteral("--password-file"), QStringLiteral("--password-env")},
                                       {QStringLiteral("--replace")});
    pStDb = Base(opciones);
    TSeedOptions o;
    o.InEmpleados = Entero(opciones, QStringLiteral("--employees"), o.InEmpleados);
    o.InDias = Entero(opciones, QStringLiteral("--days"), o.InDias);
    o.InEmpresas = Entero(opciones, QStringLiteral("--companies"), o.InEmpresas);
    if (const auto it = opciones.find(QStringLiteral("--month")); it != opciones.end()) {
        o.DtMes = QDate::fromString(it->second.trimmed() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        if (!o.DtMes.isValid() || it->second.trimmed().size() != 7)
            throw EOpcion(QStringLiteral("El mes de --month debe tener la forma aaaa-mm (por ejemplo 2024-05): \"%1\".").arg(it->second));
    }
    if (const auto it = opciones.find(QStringLiteral("--seed")); it != opciones.end()) {
        bool ok = false;
        o.InSemilla = it->second.trimmed().toULongLong(&ok);
        if (!ok)
            throw EOpcion(QStringLiteral("El valor de --seed debe ser un número entero no negativo: \"%1\".").arg(it->second));
    }
    o.StClave = Clave(opciones);
    o.BoReemplazar = opciones.count(QStringLiteral("--replace")) > 0;
    try {
        ValidateSeedOptions(o);
    } catch (const core::Exception& e) {
        throw EOpcion(e.Message());
    }
    return o;
}

int RunInitDb(const QStringList& pArgs)
{
    return RunInitDb(pArgs, Salida(), Errores());
}

// The two try blocks separate the exit codes: parsing fails with 2 before any connection is
// opened, the work itself fails with 1. Taking the streams as parameters lets a caller collect the
// text.
int RunInitDb(const QStringList& pArgs, QTextStream& pOut, QTextStream& pErr)
{
    QString base;
    try {
        base = Base(LeerOpciones(pArgs, QStringLiteral("init-db"), {QStringLiteral("--db")}, {}));
    } catch (const core::Exception& e) {
        return Fallo(pErr, e.Message(), 2);
    }
    try {
        TSchemaResult r;
        // The callback returns nothing, so the result comes out through the captured r. The
        // summary is printed once the connection is closed.
        ConBase(base, [&](QSqlDatabase& db) { r = ApplySchema(db); });
        pOut << QStringLiteral("Esquema aplicado en %1: %2 tablas creadas, %3 ya existían.")
                    .arg(DescribeDatabase(base))
                    .arg(r.InCreadas)
                    .arg(r.InExistentes)
             << Qt::endl;
        return 0;
    } catch (const std::exception& e) {
        return Fallo(pErr, QStringLiteral("init-db: %1").arg(QString::fromUtf8(e.what())), 1);
    }
}

int RunSeedDemo(const QStringList& pArgs)
{
    return RunSeedDemo(pArgs, Salida(), Errores());
}

int RunSeedDemo(const QStringList& pArgs, QTextStream& pOut, QTextStream& pErr)
{
    QString base;
    TSeedOptions opciones;
    try {
        opciones = ParseSeedOptions(pArgs, base);
    } catch (const core::Exception& e) {
        return Fallo(pErr, e.Message(), 2);
    }
    if (ClaveEnLaLinea(pArgs))
        pErr << QStringLiteral("Aviso: la clave de --password la ven los demás usuarios de este equipo; use --password-file o --password-env.")
             << Qt::endl;
    try {
        TSeedSummary s;
        ConBase(base, [&](QSqlDatabase& db) {
            ApplySchema(db);
            s = SeedDemo(db, opciones);
        });
        const QString dia = QStringLiteral("dd/MM/yyyy");
        pOut << QStringLiteral("Datos de demostración sembrados en %1:").arg(DescribeDatabase(base)) << Qt::endl
             << QStringLiteral("  Empresas: %1").arg(s.InEmpresas) << Qt::endl
             << QStringLiteral("  Empleados: %1 (%2 con dos contratos); contratos: %3 (%4 sin grupo de trabajo)")
                    .arg(s.InEmpleados)
                    .arg(s.InEmpleadosDosContratos)
                    .arg(s.InContratos)
                    .arg(s.InContratosSinGrupo)
             << Qt::endl
             << QStringLiteral("  Marcaciones: %1 del %2 al %3 (%4 incompletas, %5 ignoradas o sin validar, %6 ya liquidadas)")
                    .arg(s.InMarcas)
                    .arg(s.DtDesde.toString(dia), s.DtHasta.toString(dia))
                    .arg(s.InMarcasIncompletas)
                    .arg(s.InMarcasIgnoradas)
                    .arg(s.InMarcasLiquidadas)
             << Qt::endl
             << QStringLiteral("  Festivos: %1 (fechas fijas de %2 y %3)").arg(s.InFestivos).arg(s.DtDesde.year()).arg(s.DtDesde.year() + 1)
             << Qt::endl
             << QStringLiteral("  Países: %1; divisiones políticas: %2").arg(s.InPaises).arg(s.InDivisiones) << Qt::endl
             << QStringLiteral("  Usuarios: %1").arg(s.SlUsuarios.join(QStringLiteral(", "))) << Qt::endl;
        if (s.BoClaveGenerada)
            pOut << QStringLiteral("  Clave de los usuarios (se muestra solo esta vez): %1").arg(s.StClave) << Qt::endl;
        else
            pOut << QStringLiteral("  Clave de los usuarios: la indicada") << Qt::endl;
        return 0;
    } catch (const std::exception& e) {
        return Fallo(pErr, QStringLiteral("seed-demo: %1").arg(QString::fromUtf8(e.what())), 1);
    }
}

} // namespace zafiro::server

namespace zafiro::server {

namespace {

// "1,2,5": the companies of --companies.
std::vector<int16_t> Empresas(const QString& pStTexto)
{
    std::vector<int16_t> out;
    for (const QString& parte : pStTexto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int e = parte.trimmed().toInt(&ok);
        if (!ok || e < 1 || e > 32767)
            throw EOpcion(QStringLiteral("Las empresas de --companies son códigos de 1 a 32767 separados por comas: \"%1\".").arg(pStTexto));
        if (std::find(out.begin(), out.end(), int16_t(e)) == out.end())
            out.push_back(int16_t(e));
    }
    return out;
}

} // namespace

int RunAddUser(const QStringList& pArgs)
{
    return RunAddUser(pArgs, Salida(), Errores());
}

int RunAddUser(const QStringList& pArgs, QTextStream& pOut, QTextStream& pErr)
{
    QString base;
    TNuevoUsuario u;
    try {
        const auto o = LeerOpciones(pArgs, QStringLiteral("add-user"),
                                    {QStringLiteral("--db"), QStringLiteral("--user"), QStringLiteral("--name"), QStringLiteral("--companies"),
                                     QStringLiteral("--type"), QStringLiteral("--password-file"), QStringLiteral("--password-env")},
                                    {QStringLiteral("--audit")});
        base = Base(o);
        const auto valor = [&](const char* pChNombre) {
            const auto it = o.find(QLatin1String(pChNombre));
            return it == o.end() ? QString() : it->second.trimmed();
        };
        u.StCodigo = valor("--user").toUpper();
        u.StNombre = valor("--name");
        u.Empresas = Empresas(valor("--companies"));
        if (o.count(QStringLiteral("--type")))
            u.StTipo = valor("--type").toUpper();
        u.BoAuditado = o.count(QStringLiteral("--audit")) > 0;
        u.StClave = Clave(o);
        if (u.StClave.isEmpty())
            throw EOpcion(QStringLiteral("Falta la clave del usuario: --password-file ARCHIVO (modo 0600) o --password-env VARIABLE."));
        ValidarUsuario(u);
    } catch (const core::Exception& e) {
        return Fallo(pErr, e.Message(), 2);
    }
    try {
        ConBase(
            base,
            [&](QSqlDatabase& db) {
                if (!SchemaPresent(db))
                    throw core::Exception(QStringLiteral("La base de datos %1 no tiene el esquema: ejecute antes \"zafiro-appserver init-db --db ...\".")
                                              .arg(DescribeDatabase(base)));
                CrearUsuario(db, u);
            },
            TSiNoExiste::Rehusar);
        QStringList empresas;
        for (int16_t e : u.Empresas)
            empresas << QString::number(e);
        pOut << QStringLiteral("Usuario %1 creado en %2 con las empresas %3.").arg(u.StCodigo, DescribeDatabase(base), empresas.join(QStringLiteral(", ")))
             << Qt::endl;
        return 0;
    } catch (const std::exception& e) {
        return Fallo(pErr, QStringLiteral("add-user: %1").arg(QString::fromUtf8(e.what())), 1);
    }
}

} // namespace zafiro::server
