// Checking an evidence bundle (see BundleVerifyUnit.h).
#include "BundleVerifyUnit.h"

#include "common/Sha256Unit.h"
#include "evidence/ExportRecordsUnit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <map>

namespace {

// The list of checksums; it and its signature are the only entries of the folder that VerifyBundle
// does not require to be listed in it.
const QString kSums = QStringLiteral("SHA256SUMS");
const QString kSignature = QStringLiteral("SHA256SUMS.minisig");
const QString kManifest = QStringLiteral("manifest.json");

// The SHA-256 of a file as sha256sum writes it; empty with `problem` when it cannot be read.
QString Sha256Of(const QString& path, QString& problem)
{
    QString error;
    const QString sha = FileSha256(path, &error);
    // FileSha256 gives an empty string on failure, so emptiness is also what callers test, and its
    // error text is passed on in problem.
    if (sha.isEmpty())
        problem = QStringLiteral("cannot be read: %1").arg(error);
    return sha;
}

QByteArray ReadAll(const QString& path, bool& read)
{
    QFile file(path);
    // read tells a file that could not be opened from one that is simply empty, since both give an
    // empty array.
    read = file.open(QIODevice::ReadOnly);
    return read ? file.readAll() : QByteArray();
}

// The files SHA256SUMS lists, with their checksums; what is wrong with it goes to `problems`.
std::map<QString, QString> ListedSums(const QByteArray& sums, QStringList& problems)
{
    std::map<QString, QString> listed;
    // A line is 64 lowercase hex digits, one space, then a space or an asterisk, then the name:
    // for "<64 digits> *payments.csv", group 1 is the checksum and group 2 is payments.csv;
    // uppercase hex does not match.
    static const QRegularExpression form(QStringLiteral("^([0-9a-f]{64}) [ *](.+)$"));
    const QList<QByteArray> lines = sums.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Text ending in a newline splits into one empty last piece (e.g. "a\nb\n" gives three
        // pieces), and only that piece is skipped; an empty line elsewhere is reported as
        // malformed.
        if (lines[i].isEmpty() && i == lines.size() - 1)
            break;
        const QRegularExpressionMatch m = form.match(QString::fromUtf8(lines[i]));
        const QString name = m.hasMatch() ? m.captured(2) : QString();
        // A name with a slash, or "." or "..", is not a file directly in the folder, so it is
        // rejected like a malformed line.
        if (!m.hasMatch() || name.contains(u'/') || name == u"." || name == u"..") {
            problems << QStringLiteral("%1: line %2 is not \"checksum  file of the folder\"").arg(kSums).arg(i + 1);
            continue;
        }
        // A duplicate is reported, but the later checksum replaces the earlier one, so the file is
        // compared against its last line only.
        if (listed.count(name))
            problems << QStringLiteral("%1: lists %2 twice").arg(kSums, name);
        listed[name] = m.captured(1);
    }
    return listed;
}

// Each report's and check's entry of the manifest against its file.
void CheckManifest(const QDir& dir, const std::map<QString, QString>& listed, QStringList& problems)
{
    QFile file(dir.filePath(kManifest));
    if (!file.open(QIODevice::ReadOnly))
        return; // said with the files
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        problems << QStringLiteral("%1: not a JSON object: %2").arg(kManifest, error.errorString());
        return;
    }
    const QJsonObject manifest = doc.object();
    // Both sections are checked the same way, each with the key holding its record count; only a
    // missing "reports" is a problem, and "checks" may be absent.
    for (const auto& [section, countKey] : {std::pair{QStringLiteral("reports"), QStringLiteral("rows")},
                                            std::pair{QStringLiteral("checks"), QStringLiteral("findings")}}) {
        if (!manifest.contains(section)) {
            if (section == u"reports")
                problems << QStringLiteral("%1: has no \"%2\" list").arg(kManifest, section);
            continue;
        }
        // A value that is not an array gives no entries, and an entry that is not an object gives
        // an empty file name, which is reported below.
        for (const QJsonValue& value : manifest.value(section).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString name = entry.value(QStringLiteral("file")).toString();
            if (name.isEmpty() || name.contains(u'/')) {
                problems << QStringLiteral("%1: an entry of \"%2\" names no file of the folder").arg(kManifest, section);
                continue;
            }
            // An entry whose file is not in the list is reported once and not checked further.
            const auto sum = listed.find(name);
            if (sum == listed.end()) {
                problems << QStringLiteral("%1: in %2 but not in %3").arg(name, kManifest, kSums);
                continue;
            }
            if (!QFileInfo::exists(dir.filePath(name)))
                continue; // said with the files
            if (entry.value(QStringLiteral("sha256")).toString() != sum->second)
                problems << QStringLiteral("%1: its SHA-256 in %2 is not that of %3").arg(name, kManifest, kSums);
            // A count that is missing or not an integer reads as -1, which never equals a count
            // CountExportRecords gives without error, so it shows as a mismatch.
            const qint64 said = entry.value(countKey).toInteger(-1);
            QString problem;
            const qint64 counted = CountExportRecords(dir.filePath(name), problem);
            if (counted < 0)
                problems << QStringLiteral("%1: %2").arg(name, problem);
            else if (said != counted)
                problems << QStringLiteral("%1: %2 records, %3 says %4").arg(name).arg(counted).arg(kManifest).arg(said);
        }
    }
}

} // namespace

// Problems are gathered rather than stopping at the first; only a missing folder or an unreadable
// SHA256SUMS ends the check at once, since nothing else can then be compared.
QStringList VerifyBundle(const QString& folder, const TMinisignPublicKey* key, QString* signedBy)
{
    QStringList problems;
    const QDir dir(folder);
    if (!dir.exists())
        return {QStringLiteral("%1: no such folder").arg(folder)};
    bool read = false;
    const QByteArray sums = ReadAll(dir.filePath(kSums), read);
    if (!read)
        return {QStringLiteral("%1: missing: the bundle cannot be checked without it").arg(kSums)};
    const std::map<QString, QString> listed = ListedSums(sums, problems);

    // Every file listed there and no other (but the list and its signature).
    QSet<QString> present;
    // Hidden and system entries are included so that none escapes the check; a listed directory or
    // symlink is reported as not a plain file and still goes through the checksum step below.
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        present.insert(info.fileName());
        if (info.fileName() == kSums || info.fileName() == kSignature)
            continue;
        if (!listed.count(info.fileName()))
            problems << QStringLiteral("%1: added: not in %2").arg(info.fileName(), kSums);
        else if (!info.isFile() || info.isSymLink())
            problems << QStringLiteral("%1: not a plain file").arg(info.fileName());
    }
    // Files are checked in name order, the order the std::map keeps.
    for (const auto& [name, sum] : listed) {
        if (!present.contains(name)) {
            problems << QStringLiteral("%1: missing").arg(name);
            continue;
        }
        QString problem;
        const QString actual = Sha256Of(dir.filePath(name), problem);
        if (actual.isEmpty())
            problems << QStringLiteral("%1: %2").arg(name, problem);
        else if (actual != sum)
            problems << QStringLiteral("%1: changed: its SHA-256 is not the one in %2").arg(name, kSums);
    }
    // Without this, the manifest's checksums and counts would be compared from a file the list
    // does not cover.
    if (!listed.count(kManifest))
        problems << QStringLiteral("%1: not in %2").arg(kManifest, kSums);
    CheckManifest(dir, listed, problems);

    // The signature of the list.
    if (present.contains(kSignature)) {
        // A signature with no key is reported rather than passed over, so a bundle whose signature
        // went unchecked never comes back with an empty list.
        if (!key) {
            problems << QStringLiteral("%1: not checked: give the signer's public key (--public-key)").arg(kSignature);
        } else {
            // The signature is checked over the bytes of SHA256SUMS read at the start, the same
            // bytes the listed checksums were parsed from.
            const QByteArray signature = ReadAll(dir.filePath(kSignature), read);
            QString comment;
            const QString problem = VerifyContent(*key, sums, signature, &comment);
            // A mismatch gets its own explanation; any other non-empty result is passed on as
            // VerifyContent gave it, and only an empty result hands the signature's comment back.
            if (problem == kSignatureMismatch)
                problems << QStringLiteral("%1: does not match %2: the list or its signature was changed after it was "
                                           "signed")
                                .arg(kSignature, kSums);
            else if (!problem.isEmpty())
                problems << QStringLiteral("%1: %2").arg(kSignature, problem);
            else if (signedBy)
                *signedBy = comment;
        }
    } else if (key) {
        // With a key given, a bundle with no signature is reported.
        problems << QStringLiteral("%1: missing: the bundle is not signed").arg(kSignature);
    }
    return problems;
}
