#pragma once
// Password hashes and session tickets (libsodium).
//
// Passwords are kept only as crypto_pwhash_str hashes (Argon2id, interactive limits).
// A ticket is 32 random bytes written as 64 hexadecimal characters; the server keeps only
// its BLAKE2b digest, which is enough for a secret of that length and cheap to check.
// Nothing here logs its arguments.
#include <QString>

namespace zafiro::server {

// Hashing and verifying take 64 MiB each: at most this many run at once in the process
// (1 by default); the others wait up to 30 s for a turn, then core::Exception.
void SetPasswordCheckLimit(int pInMaximo);

// Throws core::Exception when libsodium cannot start or runs out of memory.
QString HashPassword(const QString& pStPassword);
// True iff the password matches the stored hash. A malformed hash gives false.
bool VerifyPassword(const QString& pStHash, const QString& pStPassword);
// Spends the time of one verification without a stored hash, so that an unknown user is
// refused as slowly as a wrong password.
void VerifyDummyPassword(const QString& pStPassword);

QString NewTicket();                           // 64 hexadecimal characters
QString TicketDigest(const QString& pStTicket); // 64 hexadecimal characters
// A random password of pInLength characters from letters and digits that cannot be confused.
QString RandomPassword(int pInLength = 14);

} // namespace zafiro::server
