#pragma once
// Password hashes and session tickets (libsodium).
//
// Passwords are kept only as crypto_pwhash_str hashes (Argon2id, interactive limits).
// A ticket is 32 random bytes written as 64 hexadecimal characters; the server keeps only
// its BLAKE2b digest, which is enough for a secret of that length and cheap to check.
// Nothing here logs its arguments.
#include <QString>

namespace zafiro::server {

// Hashing and verifying take 64 MiB each: at most pInMaximo run at once in the process
// (1 by default). The others wait for a turn in a queue of their address (at most
// pInColaPorEquipo, 32 by default; one more is refused at once with core::Exception); free
// turns go to the addresses in rotation. A check that waits 30 s is refused too.
void SetPasswordCheckLimit(int pInMaximo, int pInColaPorEquipo = 32);

// Throws core::Exception when libsodium cannot start or runs out of memory.
QString HashPassword(const QString& pStPassword);
// True iff the password matches the stored hash. A malformed hash gives false. pStEquipo:
// the address the check is made for (its queue).
bool VerifyPassword(const QString& pStHash, const QString& pStPassword, const QString& pStEquipo = QString());
// Spends the time of one verification without a stored hash, so that an unknown user is
// refused as slowly as a wrong password.
void VerifyDummyPassword(const QString& pStPassword, const QString& pStEquipo = QString());

QString NewTicket();                           // 64 hexadecimal characters
QString TicketDigest(const QString& pStTicket); // 64 hexadecimal characters
// A random password of pInLength characters from letters and digits that cannot be confused.
QString RandomPassword(int pInLength = 14);

} // namespace zafiro::server
