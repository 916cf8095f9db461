// SHA-256 through libsodium (see Sha256Unit.h).
#include "common/Sha256Unit.h"

#include <QFile>

#include <vector>

TSha256::TSha256() { crypto_hash_sha256_init(&FState); }

void TSha256::Add(const char* bytes, std::size_t size)
{
    crypto_hash_sha256_update(&FState, reinterpret_cast<const unsigned char*>(bytes), size);
}

QString TSha256::HexResult()
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&FState, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return QString::fromLatin1(hex, 2 * crypto_hash_sha256_BYTES);
}

QString FileSha256(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    TSha256 hash;
    std::vector<char> chunk(std::size_t(1) << 20);
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n < 0) {
            if (error)
                *error = file.errorString();
            return {};
        }
        if (n == 0)
            return hash.HexResult();
        hash.Add(chunk.data(), std::size_t(n));
    }
}
