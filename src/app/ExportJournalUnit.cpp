// The exporter's entries in the audit's journal (see ExportJournalUnit.h).
#include "ExportJournalUnit.h"

#include "app/ExportRunUnit.h"
#include "evidence/JournalUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// Appends one entry to a fresh durable journal. On failure it warns on standard error only the
// first time in the process and lets the caller go on. When `sha` is given, it receives the result
// even when nothing was written, so the caller then sees an empty optional.
void Append(const QString& action, const QJsonObject& fields, std::optional<QByteArray>* sha = nullptr)
{
    static bool said = false;
    QString error;
    TJournal journal;
    journal.Durable = true;
    const std::optional<QByteArray> written = journal.Append(action, fields, &error);
    if (sha)
        *sha = written;
    // std::exchange returns the flag's old value and sets it to true, so only the first failed
    // write prints the warning.
    if (!written && !std::exchange(said, true))
        TProgressLine::SayAside(QStringLiteral("the journal is not written (%1); the work goes on").arg(error));
}

QString KindName(TExportKind kind)
{
    // Excel gives "xlsx" and PDF gives "pdf"; every other kind, ekTextFile included, is named
    // "csv".
    return kind == ekExcel ? QStringLiteral("xlsx") : kind == ekPdf ? QStringLiteral("pdf") : QStringLiteral("csv");
}

} // namespace

std::optional<QByteArray> JournalConnection(TSqlDataManager& manager, const TRequest& r)
{
    std::optional<QByteArray> sha;
    Append(QStringLiteral("connect"), JournalConnectionFields(r.Dsn, manager.Connection(), r.User), &sha);
    return sha;
}

void JournalExport(const TRequest& r, const QString& file, qint64 records, const QString& sha256)
{
    // The filters in words, numbers for names (the journal reads no lookup), and a check's
    // parameters.
    const TReportDef& def = r.Check ? r.Check->Grid : ReportDef(r.Report->Kind);
    // The lambda resolves no lookup, returning an empty name for each, so filters are written with
    // their numbers.
    QStringList words = RunFilterWords(def, r.Filters, [](TLookupKind, int) { return QString(); });
    if (r.Check)
        words += r.CheckParams.Words(r.Check->Params);
    QJsonObject o;
    // With no check, r.Report must be set, since its Kind and Key are read.
    o[r.Check ? QStringLiteral("check") : QStringLiteral("report")] = QLatin1String(r.Check ? r.Check->Key : r.Report->Key);
    o[QStringLiteral("filters")] = QJsonArray::fromStringList(words);
    o[QStringLiteral("format")] = KindName(r.Kind);
    // Stored as a JSON double, which holds counts exactly up to 2^53.
    o[QStringLiteral("records")] = double(records);
    // Standard output has no file to hash, so the entry gets "-" and no sha256 field.
    if (file == kStandardOutput) {
        o[QStringLiteral("file")] = QStringLiteral("-");
    } else {
        o[QStringLiteral("file")] = QFileInfo(file).absoluteFilePath();
        // An empty `sha256` means the exporter did not hash as it wrote, so the finished file is
        // read and hashed here.
        o[QStringLiteral("sha256")] = sha256.isEmpty() ? JournalFileSha(file) : sha256;
    }
    Append(QStringLiteral("export"), o);
}

void JournalBundle(const TRequest& r, int reports, int checks, qint64 records)
{
    QJsonObject o;
    o[QStringLiteral("folder")] = QFileInfo(r.OutputDir).absoluteFilePath();
    // The bundle is identified by the hash of the manifest.json in its output folder.
    o[QStringLiteral("manifest_sha256")] = JournalFileSha(QDir(r.OutputDir).filePath(QStringLiteral("manifest.json")));
    o[QStringLiteral("format")] = KindName(r.Kind);
    o[QStringLiteral("reports")] = reports;
    o[QStringLiteral("checks")] = checks;
    o[QStringLiteral("records")] = double(records);
    Append(QStringLiteral("bundle"), o);
}
