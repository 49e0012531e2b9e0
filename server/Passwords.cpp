/*
 * Turns passwords into salted Argon2 hashes and checks them, and makes random tickets, ticket
 * digests and random passwords, all with libsodium. Hashing and checking copy the password into
 * bytes wiped on scope exit, then take a turn from one process-wide counter, which bounds the
 * memory in use however many threads call. Tickets, digests and random passwords need no turn.
 */
#include "server/Passwords.h"

#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// Each Argon2 computation takes its full memory limit (64 MiB): only a few run at once,
// the rest wait their turn for a while and are then refused.
struct TTurnos {
    std::mutex Mutex;
    std::condition_variable Libre;
    int InEnCurso = 0;
    std::atomic<int> InMaximo{1};
};

TTurnos& Turnos()
{
    static TTurnos t;
    return t;
}

class TTurnoClave {
public:
    TTurnoClave()
    {
        TTurnos& t = Turnos();
        std::unique_lock lock(t.Mutex);
        // False means that 30 s passed without a free place. The throw comes before the count
        // rises, and a constructor that throws runs no destructor, so the count stays right.
        if (!t.Libre.wait_for(lock, std::chrono::seconds(30), [&] { return t.InEnCurso < t.InMaximo.load(); }))
            throw core::Exception(QStringLiteral("El servidor está ocupado comprobando otras claves; inténtelo de nuevo en unos segundos."));
        ++t.InEnCurso;
    }
    ~TTurnoClave()
    {
        TTurnos& t = Turnos();
        {
            std::lock_guard lock(t.Mutex);
            --t.InEnCurso;
        }
        t.Libre.notify_one();
    }
    TTurnoClave(const TTurnoClave&) = delete;
    TTurnoClave& operator=(const TTurnoClave&) = delete;
};

} // namespace

void SetPasswordCheckLimit(int pInMaximo)
{
    // At least 1, since with 0 the waiting condition could not hold and each call would time out.
    Turnos().InMaximo = std::max(1, pInMaximo);
    Turnos().Libre.notify_all();
}

QString HashPassword(const QString& pStPassword)
{
    EnsureSodium();
    TSecret pw(pStPassword);
    char out[crypto_pwhash_STRBYTES];
    const TTurnoClave turno;
    if (crypto_pwhash_str(out, pw.Bytes.constData(), quint64(pw.Bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw core::Exception(QStringLiteral("No hay memoria suficiente para calcular la clave."));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& pStHash, const QString& pStPassword)
{
    EnsureSodium();
    const QByteArray hash = pStHash.trimmed().toLatin1();
    // STRBYTES counts the closing null, so a text of that length or more cannot be a hash; it is
    // refused without taking a turn.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    TSecret pw(pStPassword);
    const TTurnoClave turno;
    return crypto_pwhash_str_verify(hash.constData(), pw.Bytes.constData(), quint64(pw.Bytes.size())) == 0;
}

void VerifyDummyPassword(const QString& pStPassword)
{
    // Computed at the first call and then kept. HashPassword gives its turn back before
    // VerifyPassword asks for one; holding both would block under a limit of 1.
    static const QString dummy = HashPassword(QStringLiteral("sin usuario"));
    (void)VerifyPassword(dummy, pStPassword);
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
