// SHA-256 through OpenSSL (see Sha256Unit.h).
#include "common/Sha256Unit.h"

#include "db/Exception.h"

#include <QFile>

#include <openssl/evp.h>

#include <vector>

namespace {

// Every OpenSSL failure is reported as this one Exception.
[[noreturn]] void HashFailed() { throw Exception(QStringLiteral("SHA-256 could not be computed")); }

} // namespace

// The deleter frees the context when the TSha256 is destroyed, so the header needs only the
// forward declaration.
void TSha256::TFree::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

TSha256::TSha256() : FCtx(EVP_MD_CTX_new())
{
    // A failed allocation or initialisation throws, so a constructed object is ready for Add.
    if (!FCtx || EVP_DigestInit_ex(FCtx.get(), EVP_sha256(), nullptr) != 1)
        HashFailed();
}

void TSha256::Add(const char* bytes, std::size_t size)
{
    if (EVP_DigestUpdate(FCtx.get(), bytes, size) != 1)
        HashFailed();
}

QString TSha256::HexResult()
{
    // EVP_MAX_MD_SIZE holds any digest; for SHA-256 the length is set to 32 bytes, which toHex
    // turns into 64 characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(FCtx.get(), digest, &length) != 1)
        HashFailed();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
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
    // One 1 MiB buffer on the heap, reused for every read.
    std::vector<char> chunk(std::size_t(1) << 20);
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n < 0) {
            if (error)
                *error = file.errorString();
            return {};
        }
        // A read of 0 means end of file: an empty file gives the hash of no bytes.
        if (n == 0)
            return hash.HexResult();
        hash.Add(chunk.data(), std::size_t(n));
    }
}
