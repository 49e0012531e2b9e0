/*
 * Picks the session's password from the first source that applies. An option that is set is final,
 * with no fallback to a later source, while an empty or missing demo file path leads on to the
 * prompt.
 */
#include "launcher/ClaveHost.h"

#include "launcher/OpcionesHost.h"
#include "platform/core/Exceptions.h"
#include "platform/dac/DacPassword.h"

#include <QFileInfo>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

QString Preguntar()
{
    // The terminal is opened directly, so the prompt works with standard input or output
    // redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        throw zafiro::core::Exception(
            QStringLiteral("No hay terminal para preguntar la clave: use --password-file o --password-env."));
    std::fputs("Clave: ", tty);
    std::fflush(tty);
    termios antes{};
    const bool eco = ::tcgetattr(fileno(tty), &antes) == 0;
    if (eco) {
        // A copy is changed, so that antes can restore the terminal exactly. TCSAFLUSH also drops
        // keys typed before the change.
        termios sinEco = antes;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fileno(tty), TCSAFLUSH, &sinEco);
    }
    std::string linea;
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        linea += char(c);
    if (eco)
        ::tcsetattr(fileno(tty), TCSAFLUSH, &antes);
    // The Enter key was not echoed, so the line is ended by hand.
    std::fputs("\n", tty);
    std::fclose(tty);
    return QString::fromStdString(linea);
}

} // namespace

QString LeerClaveHost(const TOpcionesHost& pOpciones, const QString& pStArchivoDemo)
{
    if (pOpciones.Activa("password-file"))
        return zafiro::dac::ReadPasswordFile(pOpciones.Valor("password-file"));
    if (pOpciones.Activa("password-env"))
        return zafiro::dac::ReadPasswordEnv(pOpciones.Valor("password-env"));
    if (!pStArchivoDemo.isEmpty() && QFileInfo::exists(pStArchivoDemo))
        return zafiro::dac::ReadPasswordFile(pStArchivoDemo);
    return Preguntar();
}
