// The evidence bundle of auditor-export --all (see ExportBundleUnit.h).
#include "app/ExportBundleUnit.h"

#include "app/ExportCheckUnit.h"
#include "app/ExportJournalUnit.h"
#include "app/ExportKeysUnit.h"
#include "evidence/JournalUnit.h"
#include "app/ExportRunUnit.h"
#include "app/FilterNumberCheckUnit.h"
#include "app/ServerWaitUnit.h"
#include "app/TempOutputUnit.h"
#include "common/Sha256Unit.h"
#include "db/DbEngineUnit.h"
#include "db/Exception.h"
#include "db/OdbcConnectionUnit.h"
#include "reports/ReportSortUnit.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An empty sum from FileSha256 counts as a read failure. It becomes an Exception holding the path
// and FileSha256's error text, so no checksum line is ever built from an empty sum.
QString Sha256Of(const QString& path)
{
    QString error;
    const QString sha = FileSha256(path, &error);
    if (sha.isEmpty())
        throw Exception(QStringLiteral("cannot read \"%1\" back: %2").arg(path, error));
    return sha;
}

// Writes all of `bytes` or throws. A failed open, a short write or a failed flush each raise an
// Exception with the path and QFile's error text. WriteOnly replaces an existing file's content.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString()));
    file.close();
}

// The current UTC time as ISO 8601 text, used for the manifest's "started" and "finished" stamps.
QString UtcNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// Returns an ISO date through DaysToDate when `given`, or JSON null otherwise. An unasked period
// therefore shows as null, not as the date that day 0 converts to.
QJsonValue DayOrNull(double days, bool given)
{
    return given ? QJsonValue(DaysToDate(days).toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// The filters as the manifest names them: those of `offered`; a period not asked for is null.
// The order (`sortColumn`, the view column; empty for the report's own) and the find text
// are named only when set.
QJsonObject FiltersJson(const TReportFilters& f, bool hasPeriod, TReportUIFilters offered, const QString& sortColumn)
{
    QJsonObject o;
    // The two period keys appear together, and only when a period is offered. Each is a date or
    // null depending on `hasPeriod`.
    if (offered & rfPeriod) {
        o[QStringLiteral("from")] = DayOrNull(f.FromDate, hasPeriod);
        o[QStringLiteral("to")] = DayOrNull(f.ToDate, hasPeriod);
    }
    if (offered & rfStore)
        o[QStringLiteral("store")] = f.StoreN;
    if (offered & rfFP)
        o[QStringLiteral("fiscal_device")] = f.FiscalDeviceN;
    if (offered & rfUser)
        o[QStringLiteral("operator")] = f.UserN;
    if (!sortColumn.isEmpty())
        o[QStringLiteral("sort")] = QJsonObject{{QStringLiteral("column"), sortColumn},
                                                {QStringLiteral("descending"), f.SortDescending}};
    if (!f.FindText.isEmpty())
        o[QStringLiteral("find")] = f.FindText;
    return o;
}

// A check's parameters as the manifest names them: those it takes.
QJsonObject ParamsJson(const TCheckParams& p, TCheckParamSet taken)
{
    QJsonObject o;
    // Each parameter is named only when its bit is in `taken`, so a check's entry lists just the
    // settings that check uses.
    if (taken & cpTolerance)
        o[QStringLiteral("tolerance")] = TCheckParams::ToleranceText(p.ToleranceCents);
    if (taken & cpOpenMinutes)
        o[QStringLiteral("open_minutes")] = p.OpenMinutes;
    // Opening hours are written as "HH:mm-HH:mm" (for example 08:00-20:00), or as null when
    // HasOpeningHours reports none.
    if (taken & cpOpeningHours)
        o[QStringLiteral("opening_hours")] =
            p.HasOpeningHours() ? QJsonValue(p.OpensAt.toString(QStringLiteral("HH:mm")) + u'-' +
                                             p.ClosesAt.toString(QStringLiteral("HH:mm")))
                                : QJsonValue(QJsonValue::Null);
    if (taken & cpReversalActivities)
        o[QStringLiteral("reversal_activities")] = QJsonArray::fromStringList(p.ReversalActivities);
    if (taken & cpOutlierScore)
        o[QStringLiteral("outlier_score")] = TCheckParams::ScoreText(p.OutlierScore);
    if (taken & cpOutlierActivities)
        o[QStringLiteral("outlier_activities")] = QJsonArray::fromStringList(p.OutlierActivities);
    if (taken & cpLevel)
        o[QStringLiteral("level")] = TCheckParams::ScoreText(p.Level);
    if (taken & cpSampleSize)
        o[QStringLiteral("sample_size")] = p.SampleSize;
    if (taken & cpSeed)
        o[QStringLiteral("seed")] = qint64(p.Seed);
    return o;
}

} // namespace

// The key plus ".xlsx" for ekExcel, or ".csv" for any other kind. For example, key "sales" with
// ekExcel gives "sales.xlsx".
QString BundleFileName(const TReportListItem& report, TExportKind kind)
{
    return QLatin1String(report.Key) + (kind == ekExcel ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}

TReportFilters BundleFilters(const TReportListItem& report, const TReportFilters& asked)
{
    return OfferedFilters(report.Filters, asked);
}

// Starts from a copy of `asked` and zeroes each filter missing from `offered`. A report without a
// store filter therefore runs and is recorded with StoreN 0, whatever was asked. Both paging
// fields are set to 0 for every caller.
TReportFilters OfferedFilters(TReportUIFilters offered, const TReportFilters& asked)
{
    TReportFilters f = asked;
    if (!(offered & rfPeriod))
        f.FromDate = f.ToDate = 0;
    if (!(offered & rfStore))
        f.StoreN = 0;
    if (!(offered & rfFP))
        f.FiscalDeviceN = 0;
    if (!(offered & rfUser))
        f.UserN = 0;
    f.PageNumber = 0;
    f.RecordsPerPage = 0;
    return f;
}

// Writes every report and every check into a temporary folder, all read inside one snapshot. It
// then writes the journal extract, manifest.json, SHA256SUMS and, given `signKey`, a signature.
// Only then is the folder committed to `target` with `umaskValue`. Any exception before Commit
// leaves without committing.
TBundleOutcome WriteBundle(const TRequest& r, mode_t umaskValue, const TMinisignSecretKey* signKey)
{
    const QString target = QFileInfo(r.OutputDir).absoluteFilePath();
    TSqlDBModel model;
    // ModelOf fails only when no data source has the requested name, and that is what the message
    // states.
    if (!ModelOf(r, model))
        throw Exception(QStringLiteral("no ODBC data source is named \"%1\"").arg(r.Dsn));

    RemoveStaleTempOutput(target, true);
    TTempFolder folder(target);
    TSqlDataModule dataModule;
    QString error;
    const std::unique_ptr<TSqlDataManager> manager = Connected(model, r.Timeout, error);
    // Connected returns null on failure and fills `error`, which is rethrown as it is.
    if (!manager)
        throw Exception(error);
    const std::unique_ptr<TRepository> repository = TRepository::CreateRepository(*manager);
    const TOdbcConnection& connection = manager->Connection();
    // The journal's entries from this connection on go into the bundle.
    const std::optional<QByteArray> connected = JournalConnection(*manager, r);

    // Stamped before the snapshot begins, so "started" is never later than the first read.
    const QString started = UtcNow();
    // Expect is called before each step that can wait on the server: beginning the snapshot, the
    // driver info queries and ending it. Idle is called after the end.
    TServerWaitWatch::Expect();
    // The isolation text that BeginReadSnapshot returns is kept for the manifest's data source.
    const QString isolation = manager->BeginReadSnapshot();
    // Ended before the folder is put in place, so that nothing waits for the database after;
    // on a failure, when the folder goes.
    struct TSnapshotEnd {
        TSqlDataManager& Manager;
        bool Ended = false;
        void End()
        {
            // std::exchange makes End run EndReadSnapshot at most once, although both the explicit
            // call before "finished" and the destructor reach it.
            if (std::exchange(Ended, true))
                return;
            TServerWaitWatch::Expect();
            Manager.EndReadSnapshot();
            TServerWaitWatch::Idle();
        }
        // On any exception thrown before the explicit End, unwinding still ends the snapshot here.
        ~TSnapshotEnd() { End(); }
    } snapshotEnd{*manager};

    TBundleOutcome outcome;
    // Notices start with UnknownFilterNumbers' findings for the filters as asked, before any file
    // is written.
    outcome.Notices << UnknownFilterNumbers(*manager, r.Filters);
    QJsonArray reports;
    QByteArray sums;
    const auto reportList = ReportList();
    const auto checkList = CheckList();
    // Counts only reports and checks, the N of each "[i/N]" progress prefix. The journal, manifest
    // and sums are not counted.
    const qsizetype fileCount = reportList.size() + checkList.size();
    int index = 0;
    // One file of the bundle: written by `exportTo`, checked against its count, synced and
    // summed. Its SHA-256 is returned.
    const auto writeFile = [&](const QString& key, const QString& name,
                               const std::function<TExportOutcome(const QString&, const QString&, TProgressLine&)>& exportTo,
                               qint64& rows) {
        // `index` is shared by both loops, so checks continue the report numbering. With 10
        // reports and 5 checks, the first check shows [11/15].
        ++index;
        TProgressLine progress;
        progress.SetPrefix(QStringLiteral("[%1/%2] %3: ").arg(index).arg(fileCount).arg(key));
        TExportOutcome written;
        try {
            // The exporter writes into the temporary folder and gets the path under OutputDir only
            // for display.
            written = exportTo(folder.FilePath(name), QDir(r.OutputDir).filePath(name), progress);
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(QStringLiteral("%1: %2").arg(key, e.Message()), e.SqlState(), e.NativeError());
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("%1: %2").arg(key, e.Message()));
        }
        progress.End();
        // In one state of the database the count and the records written agree.
        if (written.Written != written.Expected)
            throw Exception(QStringLiteral("%1: the count gave %2 records but %3 were written: the database did "
                                           "not keep one state while it was read")
                                .arg(key)
                                .arg(written.Expected)
                                .arg(written.Written));
        if (!written.Notice.isEmpty())
            outcome.Notices << QStringLiteral("%1: %2").arg(key, written.Notice);
        SyncToDisk(QFile::encodeName(folder.FilePath(name)));
        const QString sha = Sha256Of(folder.FilePath(name));
        // Each line is "<sha>  <name>", the two-space layout that sha256sum reads with -c.
        sums += sha.toLatin1() + "  " + QFile::encodeName(name) + '\n';
        rows = written.Written;
        outcome.Records += written.Written;
        // The optional callback receives each file's key, for reports and checks alike, once its
        // sum is taken.
        if (BundleReportWritten())
            BundleReportWritten()(key);
        return sha;
    };
    // --sort names a view column: the grids that have it are sorted by it.
    const auto sortedBy = [&r](const TReportDef& def, TReportFilters& filters) {
        // Without --sort the column is -1. Otherwise FindColumn looks it up in this grid. A
        // negative result leaves the grid unsorted and returns an empty name, which keeps "sort"
        // out of its filters.
        filters.SortColumn = r.BundleSort.isEmpty() ? -1 : TReportSort::FindColumn(def, r.BundleSort);
        return filters.SortColumn >= 0 ? QString::fromUtf16(def.Columns[filters.SortColumn].Column) : QString();
    };
    for (const TReportListItem& report : reportList) {
        const QString key = QLatin1String(report.Key);
        const QString name = BundleFileName(report, r.Kind);
        // The asked filters, narrowed to those this report offers. These narrowed filters are both
        // run and recorded.
        TReportFilters filters = BundleFilters(report, r.Filters);
        const QString sortColumn = sortedBy(ReportDef(report.Kind), filters);
        qint64 rows = 0;
        const QString sha = writeFile(key, name, [&](const QString& file, const QString& shown, TProgressLine& progress) {
            return ExportReportToFile(*manager, *repository, report, filters, r.Kind, file, shown, progress.Follower());
        }, rows);
        QJsonObject entry;
        entry[QStringLiteral("key")] = key;
        entry[QStringLiteral("title")] = QString::fromUtf16(report.Title);
        entry[QStringLiteral("file")] = name;
        entry[QStringLiteral("filters")] = FiltersJson(filters, r.HasPeriod, report.Filters, sortColumn);
        // The row count is taken from the written records, after they matched the count.
        entry[QStringLiteral("rows")] = double(rows);
        entry[QStringLiteral("sha256")] = sha;
        reports.append(entry);
        ++outcome.Reports;
    }
    // Every check's findings, from the same state of the database; the samples' seed, when
    // none is given, chosen once for the bundle and written in its manifest.
    const QDate checkDay = QDate::currentDate();
    TCheckParams checkParams = r.CheckParams;
    // A seed of 0 means none was given. One random seed is then drawn for the whole bundle, so
    // every check samples with it and each check's "parameters" records it.
    if (checkParams.Seed == 0)
        checkParams.Seed = TCheckParams::RandomSeed();
    QJsonArray checks;
    for (const TCheckDef& def : checkList) {
        const QString key = QLatin1String(def.Key);
        const QString name = BundleCheckFileName(def, r.Kind);
        TReportFilters filters = OfferedFilters(def.Filters, r.Filters);
        const QString sortColumn = sortedBy(def.Grid, filters);
        qint64 rows = 0;
        const QString sha = writeFile(key, name, [&](const QString& file, const QString& shown, TProgressLine& progress) {
            // Every check gets the same `checkDay` and `checkParams`, so all findings refer to one
            // day and one seed.
            return ExportJobToFile(*manager, CheckExportJob(*manager, *repository, def, filters, checkParams, checkDay), r.Kind,
                                   file, shown, progress.Follower());
        }, rows);
        QJsonObject entry;
        entry[QStringLiteral("key")] = key;
        entry[QStringLiteral("title")] = QString::fromUtf16(def.Title);
        entry[QStringLiteral("file")] = name;
        entry[QStringLiteral("filters")] = FiltersJson(filters, r.HasPeriod, def.Filters, sortColumn);
        entry[QStringLiteral("parameters")] = ParamsJson(checkParams, def.Params);
        entry[QStringLiteral("findings")] = double(rows);
        entry[QStringLiteral("sha256")] = sha;
        checks.append(entry);
        ++outcome.Checks;
    }

    TServerWaitWatch::Expect(); // a driver may ask its server
    QJsonObject source;
    source[QStringLiteral("name")] = r.Dsn;
    source[QStringLiteral("engine")] = QLatin1String(DbEngine(model.DbType()).CommandLineName);
    // Driver and DBMS names and versions, server and database come from the connection's ODBC info
    // queries.
    source[QStringLiteral("driver")] = connection.InfoText(SQL_DRIVER_NAME);
    source[QStringLiteral("driver_version")] = connection.InfoText(SQL_DRIVER_VER);
    source[QStringLiteral("dbms")] = connection.InfoText(SQL_DBMS_NAME);
    source[QStringLiteral("dbms_version")] = connection.InfoText(SQL_DBMS_VER);
    source[QStringLiteral("server")] = connection.InfoText(SQL_SERVER_NAME);
    source[QStringLiteral("database")] = connection.InfoText(SQL_DATABASE_NAME);
    source[QStringLiteral("isolation")] = isolation;

    QJsonObject manifest;
    manifest[QStringLiteral("program")] = QStringLiteral("auditor-export");
    manifest[QStringLiteral("version")] = QStringLiteral(AUDITOR_VERSION);
    manifest[QStringLiteral("data_source")] = source;
    // The user given in the request wins. Otherwise the connection reports its user name.
    manifest[QStringLiteral("user")] = r.User.isEmpty() ? connection.InfoText(SQL_USER_NAME) : r.User;
    // Ended after the last server query (the user name) and before "finished" is stamped.
    // Everything after this point is local file work.
    snapshotEnd.End();
    manifest[QStringLiteral("started")] = started;
    manifest[QStringLiteral("finished")] = UtcNow();
    manifest[QStringLiteral("format")] = r.Kind == ekExcel ? QStringLiteral("xlsx") : QStringLiteral("csv");
    // The top-level filters are recorded as asked, with every filter kind offered. The sort is the
    // --sort text itself, even when no grid has that column.
    manifest[QStringLiteral("filters")] = FiltersJson(r.Filters, r.HasPeriod, kAllReportUIFilters, r.BundleSort);
    manifest[QStringLiteral("reports")] = reports;
    manifest[QStringLiteral("check_day")] = checkDay.toString(Qt::ISODate);
    manifest[QStringLiteral("checks")] = checks;
    // The audit's journal from the bundle's connection: with the auditor's own journal it
    // shows where the bundle stands among the audit's other work.
    if (connected) {
        QByteArray lines;
        for (const QByteArray& line : JournalLinesFrom(TJournal().Path(), *connected))
            lines += line + '\n';
        const QString name = QStringLiteral("journal.jsonl");
        WriteFile(folder.FilePath(name), lines);
        SyncToDisk(QFile::encodeName(folder.FilePath(name)));
        sums += Sha256Of(folder.FilePath(name)).toLatin1() + "  " + QFile::encodeName(name) + '\n';
        QJsonObject journal;
        journal[QStringLiteral("file")] = name;
        // Each line was appended with one '\n', so counting newlines gives the number of journal
        // entries.
        journal[QStringLiteral("entries")] = double(lines.count('\n'));
        manifest[QStringLiteral("journal")] = journal;
    }

    const QString manifestPath = folder.FilePath(QStringLiteral("manifest.json"));
    WriteFile(manifestPath, QJsonDocument(manifest).toJson(QJsonDocument::Indented));
    // The manifest is hashed after it is complete, so its sum covers the report and check sums it
    // lists. SHA256SUMS does not list itself.
    sums += Sha256Of(manifestPath).toLatin1() + "  manifest.json\n";
    WriteFile(folder.FilePath(QStringLiteral("SHA256SUMS")), sums);
    QStringList written{QStringLiteral("manifest.json"), QStringLiteral("SHA256SUMS")};
    if (signKey) {
        // The list of checksums signed: whoever holds the public key sees that no file, nor the
        // list, was changed after the auditor's key signed it, and where the data came from.
        WriteFile(folder.FilePath(QStringLiteral("SHA256SUMS.minisig")),
                  SignContent(*signKey, sums,
                              BundleTrustedComment(r.Dsn, source[QStringLiteral("server")].toString(),
                                                   source[QStringLiteral("database")].toString(),
                                                   manifest[QStringLiteral("finished")].toString())));
        written << QStringLiteral("SHA256SUMS.minisig");
    }
    // The data files and the journal were synced as they were written. This pass covers the
    // manifest, the sums and the signature.
    for (const QString& name : written)
        SyncToDisk(QFile::encodeName(folder.FilePath(name)));

    // The folder takes the target's place only after every file has been written, summed and
    // synced.
    folder.Commit(target, umaskValue);
    return outcome;
}
