// The journal of the audit (see JournalUnit.h).
#include "JournalUnit.h"

#include "common/Sha256Unit.h"
#include "db/OdbcConnectionUnit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The last line of the open file `fd` (without its line end); empty when it has none.
QByteArray LastLine(int fd)
{
    // Reads backwards in 4096-byte steps, putting each piece in front of what was read so far,
    // until a line end appears before the last line. Example: the 5-byte file "a\nbb\n" is read in
    // one step; the trailing LF is dropped, giving "a\nbb", and the part after the LF at index 1
    // is "bb".
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0)
        return {};
    QByteArray tail;
    off_t at = size;
    constexpr off_t kStep = 4096;
    while (at > 0) {
        const off_t from = std::max<off_t>(0, at - kStep);
        QByteArray piece(int(at - from), '\0');
        if (::pread(fd, piece.data(), size_t(piece.size()), from) != ssize_t(piece.size()))
            return {};
        tail.prepend(piece);
        at = from;
        QByteArray body = tail;
        // Trailing line ends are dropped first, so a file ending in "\n" gives its last entry, not
        // an empty line.
        while (body.endsWith('\n'))
            body.chop(1);
        const qsizetype nl = body.lastIndexOf('\n');
        if (nl >= 0)
            return body.mid(nl + 1);
        // Once the whole file has been read without finding a line end, the file is a single line.
        if (at == 0)
            return body;
    }
    return {};
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

QString TJournal::DefaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("auditor/journal.jsonl"));
}

std::function<void(const QString& reason)>& JournalFailureHook()
{
    // A single hook for the whole process, empty until the shell sets one.
    static std::function<void(const QString&)> hook;
    return hook;
}

void JournalNote(const QString& action, const QJsonObject& fields)
{
    static bool said = false;
    QString error;
    // std::exchange turns `said` true on the first failure and returns its old value, so only the
    // first failure reaches the hook; later failures, and every success, return here. A first
    // failure that happens before a hook is set still uses up the one report.
    if (TJournal().Append(action, fields, &error) || std::exchange(said, true))
        return;
    if (JournalFailureHook())
        JournalFailureHook()(error);
}

QJsonObject JournalConnectionFields(const QString& dataSource, const TOdbcConnection& connection, const QString& user)
{
    QJsonObject o;
    o[QStringLiteral("data_source")] = dataSource;
    o[QStringLiteral("server")] = connection.InfoText(SQL_SERVER_NAME);
    o[QStringLiteral("database")] = connection.InfoText(SQL_DATABASE_NAME);
    // An explicit `user` wins; an empty one falls back to the name the driver reports.
    o[QStringLiteral("user")] = user.isEmpty() ? connection.InfoText(SQL_USER_NAME) : user;
    o[QStringLiteral("dbms")] = connection.InfoText(SQL_DBMS_NAME);
    o[QStringLiteral("driver")] = connection.InfoText(SQL_DRIVER_NAME);
    return o;
}

QString JournalFileSha(const QString& path) { return FileSha256(path); }

QByteArray JournalLineSha(const QByteArray& line)
{
    // Lowercase hex of the SHA-256, 64 characters, the same length as kJournalStart.
    return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> TJournal::Append(const QString& action, QJsonObject fields, QString* error) const
{
    const auto fail = [error](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!QDir().mkpath(QFileInfo(FPath).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(FPath));
    const QByteArray name = QFile::encodeName(FPath);
    // With O_APPEND every write lands at the current end even when another process has appended
    // meanwhile. O_NOFOLLOW refuses a symbolic link at the path. Mode 0600 applies only when the
    // file is created here.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(FPath, ErrnoText()));
    // Closes the descriptor on every return below, and closing it also releases the flock.
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); } // also lets go of the lock
    } closer{fd};
    // The lock is held from reading the last line to writing the new one, so two appenders cannot
    // both chain to the same previous entry.
    if (::flock(fd, LOCK_EX) != 0)
        return fail(QStringLiteral("cannot lock %1: %2").arg(FPath, ErrnoText()));
    const QByteArray last = LastLine(fd);
    fields[QStringLiteral("action")] = action;
    fields[QStringLiteral("time")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    fields[QStringLiteral("program")] = QCoreApplication::applicationName();
    // "prev" is the hash of the last line without its line end, or kJournalStart when the file has
    // no line yet.
    fields[QStringLiteral("prev")] = QString::fromLatin1(last.isEmpty() ? kJournalStart : JournalLineSha(last));
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    // A file that does not end with a line end (a write cut short) gets one first: the broken
    // line stays for the check to find, the new entry on a line of its own.
    QByteArray out;
    // The last byte is read only to decide whether a line end must come before the new entry.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    char lastByte = '\n';
    if (size > 0 && ::pread(fd, &lastByte, 1, size - 1) == 1 && lastByte != '\n')
        out += '\n';
    out += line + '\n';
    qsizetype written = 0;
    // Loops until every byte is written, retrying writes interrupted by a signal and writes that
    // stop partway; a write of zero bytes counts as a failure so the loop cannot spin.
    while (written < out.size()) {
        const ssize_t n = ::write(fd, out.constData() + written, size_t(out.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("cannot write %1: %2").arg(FPath, ErrnoText()));
        written += n;
    }
    // Only the exporter's journals set Durable; otherwise the data stays in the system's cache
    // when Append returns.
    if (Durable)
        ::fdatasync(fd);
    // The hash of the line without its line end, which is what the next entry's "prev" will hold.
    return JournalLineSha(line);
}

// Hashes every line, without its line end, until one equals `first`; that line and all lines after
// it are returned, and the lines before it are skipped.
std::vector<QByteArray> JournalLinesFrom(const QString& path, const QByteArray& first)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<QByteArray> lines;
    bool found = false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (!found && JournalLineSha(line) == first)
            found = true;
        if (found)
            lines.push_back(line);
    }
    return lines;
}

QStringList VerifyJournal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString())};
    QStringList problems;
    // The first line must name kJournalStart as its "prev"; after that, each line must name the
    // hash of the line before it.
    QByteArray previous = kJournalStart;
    qint64 number = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        ++number;
        // A line without a line end is reported, yet it is still parsed and still chained to the
        // line after it.
        if (!line.endsWith('\n'))
            problems << QStringLiteral("line %1: has no line end (cut short?)").arg(number);
        else
            line.chop(1);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // A line that is not a JSON object is reported, but its hash still becomes `previous`, so
        // one damaged line does not also mark every line after it.
        if (!doc.isObject()) {
            problems << QStringLiteral("line %1: not a JSON object: %2").arg(number).arg(error.errorString());
        } else {
            const QByteArray prev = doc.object().value(QStringLiteral("prev")).toString().toLatin1();
            if (prev != previous)
                problems << (number == 1 ? QStringLiteral("line 1: is not the journal's first entry (entries before it "
                                                          "were removed)")
                                         : QStringLiteral("line %1: does not follow line %2: an entry was removed or "
                                                          "changed")
                                               .arg(number)
                                               .arg(number - 1));
        }
        // Hashed exactly as Append hashed it: the raw line bytes, without the line end.
        previous = JournalLineSha(line);
    }
    return problems;
}
