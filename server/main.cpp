// zafiro-appserver: the application server of the pre-settlement, its workstation
// bridge, and the database set-up. See docs/SERVER.md.
#include "platform/core/Exceptions.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "server/Servir.h"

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

// The default stream serves the paths that report a wrong call; the help paths pass stdout, so
// usage that was asked for can be piped while an error leaves stdout empty.
void Uso(FILE* pSalida = stderr)
{
    std::fprintf(pSalida, "Uso: zafiro-appserver <orden> [opciones]\n"
                         "  init-db   --db <archivo|postgresql://...>\n"
                         "  seed-demo --db <archivo|postgresql://...> [--employees N] [--days D] [--companies C] ...\n"
                         "  serve     [--db <archivo|postgresql://...>] [--listen equipo:puerto] [--config servidor.ini]\n"
                         "  bridge    [--listen 127.0.0.1:puerto] [--config servidor.ini]\n");
}

#ifndef ZAFIRO_CON_SEMILLA
// Compiled only when the seed header is absent, in place of RunInitDb. Returns 0 on success, 2
// when --db has no value and 1 when opening or creating the tables throws core::Exception.
int InitDbBasico(const QStringList& pArgs)
{
    const int i = pArgs.indexOf(QStringLiteral("--db"));
    // The second test guards pArgs[i + 1]: for the single argument "--db", i is 0 and i + 1 equals
    // the size, so there is no value to read.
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
    // Set before any subcommand starts, so that the whole run of this test build works with the
    // filter off.
    zafiro::server::gBoFiltroLexico = false;
#endif
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        Uso();
        return 2;
    }
    // Taking the order out leaves args with the options alone, which is what the Run functions
    // receive. The list is not empty here.
    const QString orden = args.takeFirst();
    // Every subcommand answers --help with the usage, before it reads any option.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        Uso(stdout);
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
#else
    if (orden == u"init-db")
        return InitDbBasico(args);
    if (orden == u"seed-demo") {
        // The order is known but cannot be served, hence 1 and no usage text; 2 is kept for wrong
        // calls.
        std::fprintf(stderr, "Esta compilación no incluye los datos de demostración.\n");
        return 1;
    }
#endif
    // Reached when the help word is itself the order: takeFirst removed it from args, so the
    // --help test above did not see it.
    if (orden == u"--help" || orden == u"-h" || orden == u"help") {
        Uso(stdout);
        return 0;
    }
    std::fprintf(stderr, "Orden desconocida: %s\n", orden.toUtf8().constData());
    Uso();
    return 2;
}
