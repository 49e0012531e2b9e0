// zafiro-appserver: the application server of the pre-settlement, its workstation
// bridge, and the database set-up. See docs/SERVER.md.
#include "platform/core/Exceptions.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "server/Servir.h"
#include "server/Usuarios.h"

#include <QCoreApplication>
#include <cstdio>

// The tests build this file a second time as zafiro-appserver-sinfiltro, a server without
// the lexical filter of client statements, to show the database's own refusals.
#ifdef ZAFIRO_PRUEBA_SIN_FILTRO_LEXICO
#include "server/FiltroLexico_p.h"
#endif

#if __has_include("server/SeedDemo.h")
#include "server/SeedDemo.h"
#define ZAFIRO_CON_SEMILLA 1
#endif

namespace {

// Each subcommand's usage, with every option it reads; "--help" after a subcommand prints
// its own, alone the list of all.
struct TAyudaOrden {
    const char* Nombre;
    const char* Texto;
};

constexpr TAyudaOrden kAyudas[] = {
    {"init-db",
     "Uso: zafiro-appserver init-db --db <archivo|postgresql://...>\n"
     "Crea las tablas e índices del esquema que falten (y, en PostgreSQL, las vistas de las consultas de los clientes);\n"
     "ejecutarlo de nuevo no cambia nada. Un archivo SQLite nuevo se crea con permisos 0600.\n"
     "  --db UBICACIÓN     archivo SQLite o postgresql://rol@equipo:puerto/base (la clave, en ~/.pgpass o PGPASSFILE)\n"},
    {"seed-demo",
     "Uso: zafiro-appserver seed-demo --db <archivo|postgresql://...> [opciones]\n"
     "Siembra los datos de demostración (empresas, usuarios, empleados, contratos, marcaciones de un mes, festivos,\n"
     "divisiones políticas) en una transacción; aplica antes el esquema.\n"
     "  --db UBICACIÓN        archivo SQLite o postgresql://rol@equipo:puerto/base\n"
     "  --employees N         empleados, repartidos entre las empresas (300)\n"
     "  --days D              días con marcaciones de cada empleado (22)\n"
     "  --companies C         empresas (2)\n"
     "  --month aaaa-mm       mes de las marcaciones (el actual)\n"
     "  --seed S              semilla del generador: las mismas opciones y semilla dan las mismas filas (20240501)\n"
     "  --password-file F     la clave de los usuarios de demostración, en la primera línea de F (permisos 0600)\n"
     "  --password-env VAR    la clave de los usuarios, en la variable de entorno VAR\n"
     "  --password CLAVE      la clave en la línea de órdenes (la ven los demás usuarios del equipo; mejor las dos anteriores)\n"
     "  --replace             reemplaza los datos de demostración que ya haya en vez de rehusar\n"
     "Sin clave indicada se genera una y se muestra una sola vez.\n"},
    {"add-user",
     "Uso: zafiro-appserver add-user --db <archivo|postgresql://...> --user CÓDIGO --name NOMBRE --companies C[,C...]\n"
     "                               (--password-file F | --password-env VAR) [--type T] [--audit]\n"
     "Crea un usuario activo de la oficina con acceso a empresas que ya existen; la clave se guarda solo como su hash.\n"
     "  --db UBICACIÓN        archivo SQLite o postgresql://rol@equipo:puerto/base, con el esquema (init-db)\n"
     "  --user CÓDIGO         código del usuario: de 1 a 8 letras, dígitos o _ (se guarda en mayúsculas)\n"
     "  --name NOMBRE         nombre del usuario (hasta 80 caracteres)\n"
     "  --companies C[,C...]  códigos de las empresas a las que tiene acceso\n"
     "  --password-file F     su clave, en la primera línea de F (permisos 0600)\n"
     "  --password-env VAR    su clave, en la variable de entorno VAR\n"
     "  --type T              tipo de usuario, una letra (A administrador, O operador; O)\n"
     "  --audit               sus sesiones se auditan\n"},
    {"serve",
     "Uso: zafiro-appserver serve [--db <archivo|postgresql://...>] [--listen equipo:puerto] [--config servidor.ini]\n"
     "Sirve el módulo de datos remoto hasta SIGTERM o SIGINT; escribe \"Escuchando en equipo:puerto\" al aceptar conexiones.\n"
     "La base de datos debe existir con su esquema (init-db).\n"
     "  --db UBICACIÓN        archivo SQLite o postgresql://rol@equipo:puerto/base ([Servidor] BaseDatos)\n"
     "  --listen EQUIPO:PUERTO  dirección de escucha ([Servidor] Escuchar, 127.0.0.1:7411; puerto 0: uno libre)\n"
     "  --config ARCHIVO      los ajustes (servidor.ini de la carpeta de configuración)\n"},
    {"bridge",
     "Uso: zafiro-appserver bridge [--listen 127.0.0.1:puerto] [--config servidor.ini]\n"
     "El puente de la estación: reenvía cada llamada al servidor que fije Set_Appserver, si está en [Puente] Servidores.\n"
     "  --listen EQUIPO:PUERTO  dirección de escucha, solo de la propia estación ([Puente] Escuchar, 127.0.0.1:7412)\n"
     "  --config ARCHIVO      los ajustes (servidor.ini de la carpeta de configuración)\n"},
};

void Uso(FILE* pSalida = stderr)
{
    std::fputs("Uso: zafiro-appserver <orden> [opciones]   (zafiro-appserver <orden> --help: las opciones de la orden)\n"
               "  init-db   --db <archivo|postgresql://...>\n"
               "  seed-demo --db <archivo|postgresql://...> [--employees N] [--days D] [--companies C] [--month aaaa-mm]\n"
               "            [--seed S] [--password-file F | --password-env VAR] [--replace]\n"
               "  add-user  --db <archivo|postgresql://...> --user CÓDIGO --name NOMBRE --companies C[,C...]\n"
               "            (--password-file F | --password-env VAR) [--type T] [--audit]\n"
               "  serve     [--db <archivo|postgresql://...>] [--listen equipo:puerto] [--config servidor.ini]\n"
               "  bridge    [--listen 127.0.0.1:puerto] [--config servidor.ini]\n"
               "La instalación de una oficina, paso a paso: docs/INSTALL.md.\n",
               pSalida);
}

// The usage of pStOrden (the general one for an unknown name).
void AyudaDe(const QString& pStOrden)
{
    for (const TAyudaOrden& a : kAyudas) {
        if (pStOrden == QLatin1String(a.Nombre)) {
            std::fputs(a.Texto, stdout);
            return;
        }
    }
    Uso(stdout);
}

#ifndef ZAFIRO_CON_SEMILLA
int InitDbBasico(const QStringList& pArgs)
{
    const int i = pArgs.indexOf(QStringLiteral("--db"));
    if (i < 0 || i + 1 >= pArgs.size()) {
        std::fprintf(stderr, "Falta la opción --db.\n");
        return 2;
    }
    try {
        QSqlDatabase db = zafiro::server::OpenDatabase(pArgs[i + 1], QStringLiteral("init-db"));
        const auto r = zafiro::server::ApplySchema(db);
        std::printf("Tablas creadas: %d; ya existentes: %d.\n", r.InCreadas, r.InExistentes);
        return 0;
    } catch (const zafiro::core::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
}
#endif

} // namespace

int main(int argc, char* argv[])
{
#ifdef ZAFIRO_PRUEBA_SIN_FILTRO_LEXICO
    zafiro::server::gBoFiltroLexico = false;
#endif
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        Uso();
        return 2;
    }
    const QString orden = args.takeFirst();
    // Every subcommand answers --help with the usage, before it reads any option.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        AyudaDe(orden);
        return 0;
    }
    if (orden == u"serve")
        return zafiro::server::RunServe(args);
    if (orden == u"bridge")
        return zafiro::server::RunBridge(args);
#ifdef ZAFIRO_CON_SEMILLA
    if (orden == u"init-db")
        return zafiro::server::RunInitDb(args);
    if (orden == u"seed-demo")
        return zafiro::server::RunSeedDemo(args);
    if (orden == u"add-user")
        return zafiro::server::RunAddUser(args);
#else
    if (orden == u"init-db")
        return InitDbBasico(args);
    if (orden == u"seed-demo") {
        std::fprintf(stderr, "Esta compilación no incluye los datos de demostración.\n");
        return 1;
    }
#endif
    if (orden == u"--help" || orden == u"-h" || orden == u"help") {
        AyudaDe(args.value(0));
        return 0;
    }
    std::fprintf(stderr, "Orden desconocida: %s\n", orden.toUtf8().constData());
    Uso();
    return 2;
}
