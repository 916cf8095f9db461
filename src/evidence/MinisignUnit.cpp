// minisign's keys and signatures through libsodium (see MinisignUnit.h).
#include "MinisignUnit.h"

#include "db/Exception.h"

#include <QList>

#include <sodium.h>

#include <cstring>

namespace {

// Two-byte tags at the start of the decoded key and signature data, compared byte for byte.
constexpr char kKeyAlgorithm[2] = {'E', 'd'};    // Ed25519; also the legacy signature of the file itself
constexpr char kHashedAlgorithm[2] = {'E', 'D'}; // Ed25519 over the file's BLAKE2b-512
constexpr char kKdfAlgorithm[2] = {'S', 'c'};    // scrypt
constexpr char kChecksumAlgorithm[2] = {'B', '2'};
// The prefixes of the comment lines in key and signature files.
const QByteArray kUntrusted = QByteArrayLiteral("untrusted comment: ");
const QByteArray kTrusted = QByteArrayLiteral("trusted comment: ");
// The sealing's cost: that of minisign's other reference implementation (rsign), a fraction
// of a second; minisign reads the cost from the file.
constexpr unsigned long long kOpsLimit = 1048576;
// Both limits are written little-endian into the secret key file, which is where OpenSecretKey
// reads them back from; 33554432 bytes is 32 MiB.
constexpr size_t kMemLimit = 33554432;

// The secret key's layout after the three algorithms and the scrypt salt and limits: number,
// key and checksum, sealed together.
struct TSealed {
    // Seal XORs the raw bytes of this struct and MakeKeyPair writes them out as they are, so the
    // order of the members is the order in the file.
    unsigned char KeyId[8];
    unsigned char Key[crypto_sign_SECRETKEYBYTES];
    unsigned char Checksum[crypto_generichash_BYTES];
};
constexpr size_t kSaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
// With the libsodium sizes (32-byte salt, 64-byte secret key, 32-byte generic hash), this is 6 +
// 32 + 16 + (8 + 64 + 32) = 158 bytes.
constexpr size_t kSecretBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + sizeof(TSealed);
// 2 + 8 + 32 = 42 bytes: tag, key id, Ed25519 public key.
constexpr size_t kPublicBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
// 2 + 8 + 64 = 74 bytes: tag, key id, Ed25519 signature.
constexpr size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;

void Ready()
{
    // sodium_init returns 1 when the library is already started and -1 only on failure, so every
    // public function can call Ready first.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("the signature library (libsodium) cannot start"));
}

void PutLittleEndian(unsigned char* out, unsigned long long value)
{
    // Least significant byte first: 0x0102 is written as 02 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned long long LittleEndian(const unsigned char* in)
{
    unsigned long long value = 0;
    // Rebuilds the value from the highest byte down, the inverse of PutLittleEndian.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

// BLAKE2b-256 of the key's algorithm, number and key: what tells a right password from a wrong one.
void Checksum(const TSealed& sealed, unsigned char* out)
{
    crypto_generichash_state state;
    // Covers the key algorithm tag, the key id and the key, but not the Checksum field itself, so
    // the result can be checked against that field.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kKeyAlgorithm), 2);
    crypto_generichash_update(&state, sealed.KeyId, sizeof sealed.KeyId);
    crypto_generichash_update(&state, sealed.Key, sizeof sealed.Key);
    crypto_generichash_final(&state, out, crypto_generichash_BYTES);
}

// XORs the number, key and checksum with the stream scrypt derives from the password.
void Seal(TSealed& sealed, const QByteArray& password, const unsigned char* salt, unsigned long long ops, size_t mem)
{
    // A keystream as long as the whole struct. Because XOR undoes itself, the same call seals a
    // fresh key and unseals a stored one.
    std::array<unsigned char, sizeof(TSealed)> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.constData(),
                                           static_cast<unsigned long long>(password.size()), salt, ops, mem) != 0)
        throw Exception(QStringLiteral("the key's password cannot be derived (out of memory?)"));
    auto* bytes = reinterpret_cast<unsigned char*>(&sealed);
    for (size_t i = 0; i < stream.size(); ++i)
        bytes[i] ^= stream[i];
    // The keystream would unseal the key, so it is wiped before the function returns.
    sodium_memzero(stream.data(), stream.size());
}

QByteArray CommentLine(const QByteArray& prefix, const QString& comment)
{
    return prefix + comment.toUtf8() + '\n';
}

// The lines of a key or signature file; CR LF taken as LF.
QList<QByteArray> Lines(const QByteArray& text)
{
    // Trailing empty lines are dropped, so a file ending in one or more line ends gives no extra
    // lines; VerifyContent relies on this when it requires exactly four.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The base64 line of such a file, which must decode to `bytes` bytes.
QByteArray Decoded(const QByteArray& line, size_t bytes, const char* what)
{
    // Invalid base64 characters are rejected outright, and the decoded length must match exactly,
    // so short or padded data fails here.
    const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || size_t(decoded.decoded.size()) != bytes)
        throw Exception(QStringLiteral("not a minisign %1").arg(QLatin1String(what)));
    return decoded.decoded;
}

QByteArray Prehash(const QByteArray& content)
{
    // Unkeyed BLAKE2b with libsodium's largest output, 64 bytes, which the "ED" signatures are
    // made over.
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()), nullptr, 0);
    return hash;
}

} // namespace

// Wipes the secret key when the object goes away.
TMinisignSecretKey::~TMinisignSecretKey() { sodium_memzero(Key.data(), Key.size()); }

// The key is copied and then wiped in the source, so only the new object still holds it.
TMinisignSecretKey::TMinisignSecretKey(TMinisignSecretKey&& other) noexcept : KeyId(other.KeyId), Key(other.Key)
{
    sodium_memzero(other.Key.data(), other.Key.size());
}

QString KeyIdText(const TMinisignKeyId& id)
{
    // The 8 id bytes are read as a little-endian 64-bit number and printed as 16 uppercase hex
    // digits; the bytes 01 00 00 00 00 00 00 00 give "0000000000000001".
    return QStringLiteral("%1").arg(LittleEndian(id.data()), 16, 16, QLatin1Char('0')).toUpper();
}

// The order matters: the checksum is computed, and the public key and id are copied out, before
// Seal overwrites the struct in place.
TMinisignKeyFiles MakeKeyPair(const QByteArray& password)
{
    Ready();
    if (password.isEmpty())
        throw Exception(QStringLiteral("the secret key needs a password"));
    TSealed sealed{};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_keypair(publicKey, sealed.Key);
    randombytes_buf(sealed.KeyId, sizeof sealed.KeyId);
    Checksum(sealed, sealed.Checksum);

    QByteArray pub;
    pub.append(kKeyAlgorithm, 2).append(reinterpret_cast<const char*>(sealed.KeyId), 8)
        .append(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    TMinisignKeyId id;
    std::memcpy(id.data(), sealed.KeyId, id.size());

    QByteArray secret;
    secret.reserve(int(kSecretBytes));
    unsigned char salt[kSaltBytes];
    randombytes_buf(salt, sizeof salt);
    unsigned char limits[16];
    PutLittleEndian(limits, kOpsLimit);
    PutLittleEndian(limits + 8, kMemLimit);
    // Sealing comes after the public part is built, because it scrambles KeyId in place.
    Seal(sealed, password, salt, kOpsLimit, kMemLimit);
    secret.append(kKeyAlgorithm, 2).append(kKdfAlgorithm, 2).append(kChecksumAlgorithm, 2)
        .append(reinterpret_cast<const char*>(salt), sizeof salt)
        .append(reinterpret_cast<const char*>(limits), sizeof limits)
        .append(reinterpret_cast<const char*>(&sealed), sizeof sealed);
    // The struct is wiped once its sealed bytes are in `secret`.
    sodium_memzero(&sealed, sizeof sealed);

    TMinisignKeyFiles files;
    files.Secret = CommentLine(kUntrusted, QStringLiteral("minisign encrypted secret key")) + secret.toBase64() + '\n';
    files.Public = CommentLine(kUntrusted, QStringLiteral("minisign public key ") + KeyIdText(id)) + pub.toBase64() + '\n';
    return files;
}

TMinisignSecretKey OpenSecretKey(const QByteArray& fileText, const QByteArray& password)
{
    Ready();
    const QList<QByteArray> lines = Lines(fileText);
    if (lines.size() < 2 || !lines[0].startsWith(kUntrusted))
        throw Exception(QStringLiteral("not a minisign secret key"));
    const QByteArray bytes = Decoded(lines[1], kSecretBytes, "secret key");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Offsets 0–1 hold the key algorithm, 2–3 the KDF and 4–5 the checksum algorithm. A key
    // without the scrypt tag is refused instead of being read unsealed.
    if (std::memcmp(p, kKeyAlgorithm, 2) != 0 || std::memcmp(p + 4, kChecksumAlgorithm, 2) != 0)
        throw Exception(QStringLiteral("not a minisign Ed25519 secret key"));
    if (std::memcmp(p + 2, kKdfAlgorithm, 2) != 0)
        throw Exception(QStringLiteral("the secret key is not sealed with a password (minisign -W): refused"));
    const unsigned char* salt = p + 6;
    // The limits sit at offset 6 + 32 = 38 and 46; the sealed part starts at 54.
    const unsigned long long ops = LittleEndian(p + 6 + kSaltBytes);
    const unsigned long long mem = LittleEndian(p + 6 + kSaltBytes + 8);
    // A file may ask for any cost: no more than minisign's own, the most it writes.
    if (ops > crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE ||
        mem > crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE)
        throw Exception(QStringLiteral("the secret key asks for more work to open than minisign ever writes"));
    TSealed sealed;
    std::memcpy(&sealed, p + 6 + kSaltBytes + 16, sizeof sealed);
    Seal(sealed, password, salt, ops, size_t(mem));
    unsigned char expected[crypto_generichash_BYTES];
    Checksum(sealed, expected);
    // XOR unsealing always yields some bytes, so the checksum is the only sign of a wrong
    // password; sodium_memcmp compares in constant time.
    const bool opened = sodium_memcmp(expected, sealed.Checksum, sizeof expected) == 0;
    TMinisignSecretKey key;
    if (opened) {
        std::memcpy(key.KeyId.data(), sealed.KeyId, key.KeyId.size());
        std::memcpy(key.Key.data(), sealed.Key, key.Key.size());
    }
    // The unsealed copy is wiped on both paths, before the error is thrown.
    sodium_memzero(&sealed, sizeof sealed);
    if (!opened)
        throw Exception(QStringLiteral("wrong password for the secret key"));
    return key;
}

TMinisignPublicKey ReadPublicKey(const QByteArray& fileText)
{
    Ready();
    const QList<QByteArray> lines = Lines(fileText);
    // The file minisign writes, or its key line alone (as minisign -P takes it).
    const QByteArray line = lines.size() >= 2 && lines[0].startsWith(kUntrusted) ? lines[1]
                            : lines.size() == 1                                    ? lines[0].trimmed()
                                                                                   : QByteArray();
    const QByteArray bytes = Decoded(line, kPublicBytes, "public key");
    if (std::memcmp(bytes.constData(), kKeyAlgorithm, 2) != 0)
        throw Exception(QStringLiteral("not a minisign Ed25519 public key"));
    TMinisignPublicKey key;
    // Key id from bytes 2–9, public key from bytes 10–41.
    std::memcpy(key.KeyId.data(), bytes.constData() + 2, key.KeyId.size());
    std::memcpy(key.Key.data(), bytes.constData() + 10, key.Key.size());
    return key;
}

QByteArray SignContent(const TMinisignSecretKey& key, const QByteArray& content, const QString& trustedComment)
{
    Ready();
    // The trusted comment becomes a line of its own, and a line end in it would break the
    // four-line layout VerifyContent requires.
    if (trustedComment.contains(u'\n') || trustedComment.contains(u'\r'))
        throw Exception(QStringLiteral("a trusted comment is one line"));
    const QByteArray hash = Prehash(content);
    unsigned char signature[crypto_sign_BYTES];
    // Signs the 64-byte BLAKE2b of the content, which is why the signature is tagged "ED".
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(hash.constData()),
                         size_t(hash.size()), key.Key.data());
    // The global signature binds the trusted comment to the file's.
    const QByteArray comment = trustedComment.toUtf8();
    // The global signature covers the 64-byte file signature followed by the comment's UTF-8
    // bytes.
    QByteArray bound(reinterpret_cast<const char*>(signature), sizeof signature);
    bound += comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(bound.constData()),
                         size_t(bound.size()), key.Key.data());
    QByteArray sig;
    sig.append(kHashedAlgorithm, 2).append(reinterpret_cast<const char*>(key.KeyId.data()), 8)
        .append(reinterpret_cast<const char*>(signature), sizeof signature);
    // Four lines: an untrusted comment, the base64 of tag, id and signature, the trusted comment,
    // and the base64 of the global signature.
    return CommentLine(kUntrusted, QStringLiteral("signature from minisign secret key")) + sig.toBase64() + '\n' +
           kTrusted + comment + '\n' +
           QByteArray(reinterpret_cast<const char*>(global), sizeof global).toBase64() + '\n';
}

// Returns an empty string when the content and its trusted comment both verify, and otherwise the
// reason; `trustedComment` is set only on success.
QString VerifyContent(const TMinisignPublicKey& key, const QByteArray& content, const QByteArray& signature,
                      QString* trustedComment)
{
    Ready();
    const QList<QByteArray> lines = Lines(signature);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrusted) || !lines[2].startsWith(kTrusted))
        return QStringLiteral("not a minisign signature");
    const auto sigRead = QByteArray::fromBase64Encoding(lines[1], QByteArray::AbortOnBase64DecodingErrors);
    const auto globalRead = QByteArray::fromBase64Encoding(lines[3], QByteArray::AbortOnBase64DecodingErrors);
    if (!sigRead || size_t(sigRead.decoded.size()) != kSignatureBytes || !globalRead ||
        size_t(globalRead.decoded.size()) != crypto_sign_BYTES)
        return QStringLiteral("not a minisign signature");
    const QByteArray* sig = &sigRead.decoded;
    const QByteArray* global = &globalRead.decoded;
    // "ED" signatures cover the BLAKE2b prehash, while "Ed" signatures cover the raw content.
    const bool hashed = std::memcmp(sig->constData(), kHashedAlgorithm, 2) == 0;
    if (!hashed && std::memcmp(sig->constData(), kKeyAlgorithm, 2) != 0)
        return QStringLiteral("not an Ed25519 signature");
    // The key id is compared before any signature check, so a signature from another key is
    // reported with both ids.
    if (std::memcmp(sig->constData() + 2, key.KeyId.data(), key.KeyId.size()) != 0) {
        TMinisignKeyId other;
        std::memcpy(other.data(), sig->constData() + 2, other.size());
        return QStringLiteral("signed with key %1, not with key %2").arg(KeyIdText(other), KeyIdText(key.KeyId));
    }
    const auto* fileSignature = reinterpret_cast<const unsigned char*>(sig->constData() + 10);
    const QByteArray message = hashed ? Prehash(content) : content;
    if (crypto_sign_verify_detached(fileSignature, reinterpret_cast<const unsigned char*>(message.constData()),
                                    size_t(message.size()), key.Key.data()) != 0)
        return kSignatureMismatch;
    // The comment is taken as the bytes after the prefix, exactly as they stand in the file, and
    // bound the same way SignContent bound it.
    const QByteArray comment = lines[2].mid(kTrusted.size());
    QByteArray bound(sig->constData() + 10, crypto_sign_BYTES);
    bound += comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->constData()),
                                    reinterpret_cast<const unsigned char*>(bound.constData()), size_t(bound.size()),
                                    key.Key.data()) != 0)
        return QStringLiteral("the trusted comment does not match the signature");
    if (trustedComment)
        *trustedComment = QString::fromUtf8(comment);
    return {};
}
