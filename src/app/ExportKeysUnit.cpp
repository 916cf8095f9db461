// The exporter's key pair and signing key (see ExportKeysUnit.h).
#include "ExportKeysUnit.h"

#include "app/ExportKeyOptionsUnit.h"
#include "app/TempOutputUnit.h"
#include "db/Exception.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes a new file (never one that exists, nor through a link) with `mode`.
void WriteNewFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails if the path exists, and O_NOFOLLOW fails if the final component is a symbolic
    // link. The process umask still applies to `mode`.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw Exception(QStringLiteral("cannot write \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // On an error or a zero-byte write, errno is saved before close and unlink can change it,
        // and the partial file is removed.
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(name.constData());
            throw Exception(QStringLiteral("cannot write \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        written += n;
    }
    ::fsync(fd);
    ::close(fd);
}

// Replaces each Other_Control character, such as a newline or tab, with a space so the comment
// stays on one line.
QString OneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace

QString WriteKeyPair(const TRequest& r, mode_t umaskValue)
{
    const QString publicFile = PublicKeyFileOf(r.KeyFile);
    // Both paths are checked before any key is made, so an existing file leaves both untouched.
    // isSymLink catches dangling links, which exists() reports as absent.
    for (const QString& path : {r.KeyFile, publicFile})
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            throw Exception(QStringLiteral("\"%1\" exists already; a key pair goes into new files").arg(path));
    const TMinisignKeyFiles files = MakeKeyPair(r.KeyPassword);
    WriteNewFile(r.KeyFile, files.Secret, 0600);
    try {
        // With umask 022 this gives 0644.
        WriteNewFile(publicFile, files.Public, 0666 & ~umaskValue);
    } catch (...) {
        // If the public file cannot be written, the secret file is removed so no half pair is
        // left.
        QFile::remove(r.KeyFile);
        throw;
    }
    return publicFile;
}

TMinisignSecretKey OpenSignKey(const TRequest& r)
{
    QFile file(r.SignKey);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read the secret key \"%1\": %2").arg(r.SignKey, file.errorString()));
    // At most 64 KiB is read.
    const QByteArray text = file.read(64 * 1024);
    try {
        return OpenSecretKey(text, r.KeyPassword);
    } catch (const Exception& e) {
        // The key's path is prefixed to the opening error.
        throw Exception(QStringLiteral("%1: %2").arg(r.SignKey, e.Message()));
    }
}

QString BundleTrustedComment(const QString& dataSource, const QString& server, const QString& database,
                             const QString& made)
{
    // An empty server or database is shown as "-".
    return OneLine(QStringLiteral("data source %1, server %2, database %3; made %4 by auditor-export %5")
                       .arg(dataSource, server.isEmpty() ? QStringLiteral("-") : server,
                            database.isEmpty() ? QStringLiteral("-") : database, made,
                            QStringLiteral(AUDITOR_VERSION)));
}
