#pragma once
// Ed25519 keys and signatures in minisign's file formats, through libsodium: a key pair whose
// secret key is sealed by a password, the signature of a file with a trusted comment, and its
// check, so that the stock minisign verifies what the program signs and the program what
// minisign signs.

#include <QByteArray>
#include <QString>

#include <array>

using TMinisignKeyId = std::array<unsigned char, 8>;

struct TMinisignPublicKey {
    TMinisignKeyId KeyId{};
    std::array<unsigned char, 32> Key{};
};

// A secret key opened with its password; wiped when it goes.
class TMinisignSecretKey {
public:
    TMinisignSecretKey() = default;
    ~TMinisignSecretKey();
    TMinisignSecretKey(const TMinisignSecretKey&) = delete;
    TMinisignSecretKey& operator=(const TMinisignSecretKey&) = delete;
    TMinisignSecretKey(TMinisignSecretKey&& other) noexcept;

    TMinisignKeyId KeyId{};
    std::array<unsigned char, 64> Key{};
};

// The key's number as minisign shows it: 16 hexadecimal digits, "A1B2…".
QString KeyIdText(const TMinisignKeyId& id);

// The two files of a new key pair, as minisign writes them: the secret key sealed with
// `password` (scrypt, its cost written in the file), and the public key.
struct TMinisignKeyFiles {
    QByteArray Secret;
    QByteArray Public;
};
TMinisignKeyFiles MakeKeyPair(const QByteArray& password);

// The keys in such files. Throw Exception with the reason: not such a file, or (the secret
// key) a password that does not open it.
TMinisignSecretKey OpenSecretKey(const QByteArray& fileText, const QByteArray& password);
TMinisignPublicKey ReadPublicKey(const QByteArray& fileText);

// The signature file of `content` (minisign's prehashed form), with `trustedComment` (one line)
// signed with it. Throws Exception when the comment holds a line break.
QByteArray SignContent(const TMinisignSecretKey& key, const QByteArray& content, const QString& trustedComment);

// What VerifyContent says of a signature that is not the one of the content.
inline const QString kSignatureMismatch = QStringLiteral("the signature does not match the file");

// Checks the signature file `signature` of `content` with `key`: empty when it holds, else what
// is wrong. The trusted comment it carries goes to `trustedComment` when it holds.
QString VerifyContent(const TMinisignPublicKey& key, const QByteArray& content, const QByteArray& signature,
                      QString* trustedComment = nullptr);
