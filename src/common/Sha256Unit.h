#pragma once
// SHA-256 of bytes as they are written, and of files read back (libsodium's, twice as fast
// as QCryptographicHash's on the large exports the journal and the bundles name).

#include <QString>

#include <cstddef>
#include <sodium.h>

class TSha256 {
public:
    TSha256();
    void Add(const char* bytes, std::size_t size);
    // Lower-case hex, as sha256sum writes it; the hash is finished by it.
    QString HexResult();

private:
    crypto_hash_sha256_state FState;
};

// The SHA-256 of a file in hex; empty, with `error` set when given, when it cannot be read.
QString FileSha256(const QString& path, QString* error = nullptr);
