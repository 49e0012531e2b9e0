#include "server/Passwords.h"

#include "platform/core/Exceptions.h"

#include <QByteArray>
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
    ~TSecret() { sodium_memzero(Bytes.data(), size_t(Bytes.size())); }
};

} // namespace

QString HashPassword(const QString& pStPassword)
{
    EnsureSodium();
    TSecret pw(pStPassword);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.Bytes.constData(), quint64(pw.Bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw core::Exception(QStringLiteral("No hay memoria suficiente para calcular la clave."));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& pStHash, const QString& pStPassword)
{
    EnsureSodium();
    const QByteArray hash = pStHash.trimmed().toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    TSecret pw(pStPassword);
    return crypto_pwhash_str_verify(hash.constData(), pw.Bytes.constData(), quint64(pw.Bytes.size())) == 0;
}

void VerifyDummyPassword(const QString& pStPassword)
{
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
    for (int i = 0; i < pInLength; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}

} // namespace zafiro::server
