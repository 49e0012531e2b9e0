#include "server/Passwords.h"

#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <sodium.h>

namespace zafiro::server {

namespace {

void EnsureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw core::Exception(QStringLiteral("No se pudo iniciar la biblioteca criptográfica."));
}

// Kept sensitive bytes wiped when they go out of scope.
struct TSecret {
    QByteArray Bytes;
    explicit TSecret(const QString& s) : Bytes(s.toUtf8()) {}
    // data() detaches a shared QByteArray, so Bytes must have no second owner: a fresh copy would
    // be wiped instead.
    ~TSecret() { sodium_memzero(Bytes.data(), size_t(Bytes.size())); }
};

// Each Argon2 computation takes its full memory limit (64 MiB): only a few run at once.
// The rest wait in one small queue per address, and a free turn goes to the addresses in
// rotation, so that a burst from one workstation cannot keep another's login waiting.
struct TTurnos {
    std::mutex Mutex;
    std::condition_variable Cambio;
    int InEnCurso = 0;
    int InMaximo = 1;
    int InColaPorEquipo = 32;
    quint64 InSiguiente = 0;
    std::map<QString, std::deque<quint64>> Colas; // waiting turns, by address
    std::deque<QString> Ronda;                    // addresses with waiting turns, in rotation
    std::set<quint64> Concedidos;                 // turns granted, not yet taken up

    // Grants free turns, one address after another. Mutex held.
    void Repartir()
    {
        while (InEnCurso < InMaximo && !Ronda.empty()) {
            const QString equipo = Ronda.front();
            Ronda.pop_front();
            auto& cola = Colas[equipo];
            Concedidos.insert(cola.front());
            cola.pop_front();
            ++InEnCurso;
            if (cola.empty())
                Colas.erase(equipo);
            else
                Ronda.push_back(equipo);
        }
        Cambio.notify_all();
    }
};

TTurnos& Turnos()
{
    static TTurnos t;
    return t;
}

class TTurnoClave {
public:
    explicit TTurnoClave(const QString& pStEquipo)
    {
        TTurnos& t = Turnos();
        std::unique_lock lock(t.Mutex);
        auto& cola = t.Colas[pStEquipo];
        if (qsizetype(cola.size()) >= t.InColaPorEquipo)
            throw core::Exception(QStringLiteral("El servidor está ocupado comprobando otras claves de este equipo; "
                                                 "inténtelo de nuevo en unos segundos."));
        const quint64 turno = t.InSiguiente++;
        if (cola.empty())
            t.Ronda.push_back(pStEquipo);
        cola.push_back(turno);
        t.Repartir();
        if (!t.Cambio.wait_for(lock, std::chrono::seconds(30), [&] { return t.Concedidos.count(turno) > 0; })) {
            auto& mia = t.Colas[pStEquipo];
            mia.erase(std::find(mia.begin(), mia.end(), turno));
            if (mia.empty()) {
                t.Colas.erase(pStEquipo);
                t.Ronda.erase(std::find(t.Ronda.begin(), t.Ronda.end(), pStEquipo));
            }
            throw core::Exception(QStringLiteral("El servidor está ocupado comprobando otras claves; inténtelo de nuevo en unos segundos."));
        }
        t.Concedidos.erase(turno);
    }
    ~TTurnoClave()
    {
        TTurnos& t = Turnos();
        std::lock_guard lock(t.Mutex);
        --t.InEnCurso;
        t.Repartir();
    }
    TTurnoClave(const TTurnoClave&) = delete;
    TTurnoClave& operator=(const TTurnoClave&) = delete;
};

} // namespace

void SetPasswordCheckLimit(int pInMaximo, int pInColaPorEquipo)
{
    TTurnos& t = Turnos();
    std::lock_guard lock(t.Mutex);
    t.InMaximo = std::max(1, pInMaximo);
    t.InColaPorEquipo = std::max(1, pInColaPorEquipo);
    t.Repartir();
}

QString HashPassword(const QString& pStPassword)
{
    EnsureSodium();
    TSecret pw(pStPassword);
    char out[crypto_pwhash_STRBYTES];
    const TTurnoClave turno{QString()};
    if (crypto_pwhash_str(out, pw.Bytes.constData(), quint64(pw.Bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw core::Exception(QStringLiteral("No hay memoria suficiente para calcular la clave."));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& pStHash, const QString& pStPassword, const QString& pStEquipo)
{
    EnsureSodium();
    const QByteArray hash = pStHash.trimmed().toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    TSecret pw(pStPassword);
    const TTurnoClave turno(pStEquipo);
    return crypto_pwhash_str_verify(hash.constData(), pw.Bytes.constData(), quint64(pw.Bytes.size())) == 0;
}

void VerifyDummyPassword(const QString& pStPassword, const QString& pStEquipo)
{
    static const QString dummy = HashPassword(QStringLiteral("sin usuario"));
    (void)VerifyPassword(dummy, pStPassword, pStEquipo);
}

QString NewTicket()
{
    EnsureSodium();
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const QString out = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
    sodium_memzero(raw, sizeof raw);
    return out;
}

QString TicketDigest(const QString& pStTicket)
{
    EnsureSodium();
    // The hexadecimal text itself is hashed, not the 32 bytes it stands for, so the same ticket in
    // upper case gives another digest.
    TSecret t(pStTicket);
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(t.Bytes.constData()), size_t(t.Bytes.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString RandomPassword(int pInLength)
{
    EnsureSodium();
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // sizeof counts the closing null, hence the minus 1: indexes run from 0 to 55 over 56
    // characters, evenly spread. A length of 0 or less gives an empty text.
    for (int i = 0; i < pInLength; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}

} // namespace zafiro::server
