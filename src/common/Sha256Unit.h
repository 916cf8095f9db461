#pragma once
// SHA-256 of bytes as they are written, and of files read back (OpenSSL's, which uses the
// processor's SHA instructions where it has them: about four times libsodium's speed on the
// large exports the journal and the bundles name).

#include <QString>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

class TSha256 {
public:
    TSha256();
    void Add(const char* bytes, std::size_t size);
    // Lower-case hex, as sha256sum writes it; the hash is finished by it.
    QString HexResult();

private:
    struct TFree {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, TFree> FCtx;
};

// The SHA-256 of a file in hex; empty, with `error` set when given, when it cannot be read.
QString FileSha256(const QString& path, QString* error = nullptr);
