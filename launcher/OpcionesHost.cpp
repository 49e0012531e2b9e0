#include "launcher/OpcionesHost.h"

#include "platform/core/Exceptions.h"

namespace {

// Exact, case-sensitive search. The pointer returned leads into the static table, so it stays
// usable after the call; null means the name is unknown.
const TOpcionHost* Buscar(const QString& pStNombre)
{
    for (const TOpcionHost& o : OpcionesHost())
        if (pStNombre == QLatin1String(o.Nombre))
            return &o;
    return nullptr;
}

} // namespace

const std::vector<TOpcionHost>& OpcionesHost()
{
    static const std::vector<TOpcionHost> opciones{
        {"protocol", "TEXTO", "protocolo de conexión: DCOM (servidor de aplicaciones) u otro (puente local)", "DCOM"},
        {"alias", "TEXTO", "alias de la conexión", nullptr},
        {"server", "EQUIPO", "equipo del servidor de aplicaciones (Clases.ini dice cómo llegar)", nullptr},
        {"user", "USUARIO", "usuario de la sesión", nullptr},
        {"company", "CÓDIGO", "empresa (vacío: la primera del usuario)", nullptr},
        {"params", "TEXTO", "cadena de parámetros del módulo", nullptr},
        {"version", "VERSIÓN;FECHA", "versión y fecha del cliente", "1.0;2026-01-01"},
        {"password-file", "ARCHIVO", "lee la clave de la primera línea de ARCHIVO (modo 0600)", nullptr},
        {"password-env", "VARIABLE", "lee la clave de la variable de entorno VARIABLE", nullptr},
        {"module", "ARCHIVO", "ruta de libZNmCtpli.so (por omisión, junto al ejecutable)", nullptr},
        {"demo", nullptr, "servidor embebido sobre la base de demostración de la carpeta de configuración "
                          "(la crea y la siembra si falta) y sesión del usuario DEMO", nullptr},
        {"screenshot", "ARCHIVO", "lista los empleados, guarda la ventana como PNG en ARCHIVO y termina (con --batch "
                                  "--ventana: la ventana tal como la deja la corrida)", nullptr},
        {"batch", nullptr, "sin ventana ni persona: lista todos los empleados, acepta, responde e imprime cada mensaje y "
                           "termina con 0 (éxito o nada pendiente), 1 (errores), 2 (no se pudo iniciar) o 3 (interrumpida)",
         nullptr},
        {"desde", "FECHA", "con --batch: fecha inicial (dd/mm/aaaa; por omisión, el primer día del mes)", nullptr},
        {"hasta", "FECHA", "con --batch: fecha final (por omisión, el último día del mes)", nullptr},
        {"pago", "FECHA", "con --batch: fecha de pago, no anterior a la inicial (por omisión, el último día del mes)", nullptr},
        {"filtro-grupo", nullptr, "con --batch: filtra por grupo de trabajo", nullptr},
        {"hilos", "N", "con --batch: máximo de hilos (1 a 20; por omisión, el del programa)", nullptr},
        {"salida", "CARPETA", "con --batch: carpeta del reporte de errores, creada y probada antes de la corrida "
                              "(por omisión, la actual)", nullptr},
        {"simular", nullptr, "con --batch: simulación; el servidor liquida y deshace cada empleado, imprime la conciliación "
                             "que habría escrito y la base de datos no cambia", nullptr},
        {"ventana", nullptr, "con --batch: muestra la ventana y la de información del proceso (sin pantalla, fuera de ella)",
         nullptr},
        {"medir", nullptr, "con --batch: al final imprime lo medido (hilos lanzados, consultas de estado, "
                           "tiempo de la lista, la espera y el CPU del hilo de la interfaz en ella, ventanas visibles)", nullptr},
        {"help", nullptr, "muestra esta ayuda", nullptr},
    };
    return opciones;
}

TOpcionesHost TOpcionesHost::Parsear(const QStringList& pArgs)
{
    TOpcionesHost r;
    for (int i = 0; i < pArgs.size(); ++i) {
        const QString& arg = pArgs[i];
        if (arg == u"-h") { // the short form every tool answers
            r.FValores.insert(QStringLiteral("help"), QStringLiteral("1"));
            continue;
        }
        if (!arg.startsWith(QStringLiteral("--")))
            throw zafiro::core::Exception(QStringLiteral("Argumento no reconocido: %1 (vea --help).").arg(arg));
        QString nombre = arg.mid(2);
        QString valor;
        bool conValor = false;
        if (const int igual = int(nombre.indexOf(QLatin1Char('='))); igual >= 0) {
            valor = nombre.mid(igual + 1);
            nombre = nombre.left(igual);
            conValor = true;
        }
        const TOpcionHost* o = Buscar(nombre);
        if (!o)
            throw zafiro::core::Exception(QStringLiteral("Opción desconocida: --%1 (vea --help).").arg(nombre));
        if (!o->Valor) {
            if (conValor)
                throw zafiro::core::Exception(QStringLiteral("La opción --%1 no lleva valor.").arg(nombre));
            r.FValores.insert(nombre, QStringLiteral("1"));
            continue;
        }
        if (!conValor) {
            if (i + 1 >= pArgs.size())
                throw zafiro::core::Exception(QStringLiteral("Falta el valor de la opción --%1.").arg(nombre));
            valor = pArgs[++i];
        }
        r.FValores.insert(nombre, valor);
    }
    return r;
}

QString TOpcionesHost::Ayuda()
{
    QString texto = QStringLiteral(
        "Uso: zafiro-host [opciones]\n"
        "Abre la ventana de Preliquidación de Tiempos: carga libZNmCtpli.so, le pasa la sesión y muestra su ventana.\n"
        "La clave no se da en la línea de órdenes: se lee de --password-file, de --password-env o se pregunta.\n\n");
    for (const TOpcionHost& o : OpcionesHost()) {
        QString izquierda = QStringLiteral("  --") + QLatin1String(o.Nombre);
        if (o.Valor)
            izquierda += QLatin1Char(' ') + QString::fromUtf8(o.Valor);
        texto += izquierda.leftJustified(28) + QLatin1Char(' ') + QString::fromUtf8(o.Ayuda);
        if (o.Omision)
            texto += QStringLiteral(" [%1]").arg(QString::fromUtf8(o.Omision));
        texto += QLatin1Char('\n');
    }
    texto += QStringLiteral(
        "\nSin pantalla (DISPLAY o WAYLAND_DISPLAY) la ventana no se puede abrir; --batch no la necesita.\n"
        "Estados de salida con --batch: 0 la preliquidación terminó sin errores, o no había nada pendiente en el periodo;\n"
        "1 terminó con errores (el reporte queda en --salida); 2 no se pudo iniciar (opciones, sesión, conexión o lista);\n"
        "3 se interrumpió con lotes ya entregados (el servidor dejó de responder): vuelva a ejecutarla.\n");
    return texto;
}

QString TOpcionesHost::Valor(const char* pNombre) const
{
    const QString nombre = QString::fromLatin1(pNombre);
    // Tests for presence and not for emptiness, so an explicit empty value wins over the default:
    // "--protocol=" gives an empty text, while leaving the option out gives "DCOM".
    if (FValores.contains(nombre))
        return FValores.value(nombre);
    const TOpcionHost* o = Buscar(nombre);
    return o && o->Omision ? QString::fromUtf8(o->Omision) : QString();
}

// Defaults do not count: "protocol" is inactive until it is given, although Valor returns a text
// for it.
bool TOpcionesHost::Activa(const char* pNombre) const
{
    return FValores.contains(QString::fromLatin1(pNombre));
}
