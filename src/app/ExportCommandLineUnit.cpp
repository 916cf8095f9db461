// The command line of auditor-export (see ExportCommandLineUnit.h).
#include "app/ExportCommandLineUnit.h"
#include "app/ExportKeyOptionsUnit.h"

#include "db/DbEngineUnit.h"
#include "reports/ReportSortUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

// The usage text. Its option names and defaults repeat those read below and those listed as
// refused by --list and --list checks, so an option that is added or renamed needs each of these
// places changed.
const char* const kUsage =
    "usage: auditor-export --dsn NAME [--user U] [--password P] --report KEY --format csv|xlsx|pdf\n"
    "                      [--from YYYY-MM-DD --to YYYY-MM-DD] [--store N] [--fiscal-device N]\n"
    "                      [--operator N] [--find TEXT] [--sort COLUMN [--descending]]\n"
    "                      [--page N] [--page-size S] --output PATH|-\n"
    "                      [--timeout SECONDS] [--quiet]\n"
    "       auditor-export --print-sql (--dsn NAME | --engine sqlanywhere|sqlite|postgres)\n"
    "                      --report KEY [filters] [--find TEXT] [--sort COLUMN [--descending]]\n"
    "                      [--page N] [--page-size S]\n"
    "       auditor-export --all --dsn NAME [--user U ...] --output-dir DIR [--format csv|xlsx]\n"
    "                      [--from YYYY-MM-DD --to YYYY-MM-DD] [--store N] [--fiscal-device N]\n"
    "                      [--operator N] [--find TEXT] [--sort COLUMN [--descending]]\n"
    "                      [--timeout SECONDS] [--quiet]\n"
    "       auditor-export --list stores|fiscal-devices|operators --dsn NAME [--user U ...]\n"
    "                      [--timeout SECONDS]\n"
    "       auditor-export --check KEY ... (as --report KEY) [check parameters]\n"
    "       auditor-export --list checks\n"
    "       auditor-export --keygen --key-file FILE [--key-password-file FILE|-]\n"
    "       auditor-export --all ... --sign-key FILE [--key-password-file FILE|-]\n"
    "       auditor-export --verify DIR [--public-key FILE]\n"
    "       auditor-export --verify-journal [FILE]\n"
    "       auditor-export --help | --version\n"
    "\n"
    "Runs one report of the audit database behind the ODBC data source NAME and writes its\n"
    "rows to PATH as the report window's export does: csv is TAB-separated Windows-1251 text\n"
    "with CR LF line ends and the column captions on the first line; xlsx is a workbook with\n"
    "the captions in bold on its first row. The whole filtered result is written, or with\n"
    "--page N (one-based, default 1) and/or --page-size S (default 500, as in the report\n"
    "window) only that page.\n"
    "pdf is a document of A4 landscape pages, each headed by the title, the data source and\n"
    "filters, the time, the user and \"Страница N от M\", with the column titles; the columns\n"
    "fit the page (a smaller font, then wrapped cells), nothing is cut. It needs no display.\n"
    "PATH is replaced only when the export succeeds; a failed run leaves it as it was. It must\n"
    "be a regular file or a new name: a folder, a FIFO, a device or a socket (or a symbolic\n"
    "link to one), and the data source's own database file, are refused (exit status 2)\n"
    "before anything is read. \"--output -\" writes the CSV to standard output as it goes\n"
    "(a workbook needs a file); a run that fails part way has then written part of it.\n"
    "An extension of PATH that names the other format is refused (exit status 2): .csv, .txt\n"
    "and .tsv go with csv, .xlsx and .xls with xlsx, in either case; any other extension, or\n"
    "none, is taken as it is.\n"
    "The temporary file of a run that was killed (.NAME.PID.XXXXXX.part beside PATH, NAME\n"
    "its file name) is removed by the next run into the same folder once its process is gone.\n"
    "\n"
    "Reports (KEY) and the filters each one offers:\n"
    "  sales-summary, sales-detail, payments, reversed-sales, revoked-sales\n"
    "                     period, store, fiscal device, operator\n"
    "  users-log          period\n"
    "  items, partners, operation-types, payment-types, stores, users\n"
    "                     none\n"
    "\n"
    "Filters:\n"
    "  --from D --to D      the period, first and last day inclusive (both or neither)\n"
    "  --store N            store number (0 = every store, the default)\n"
    "  --fiscal-device N    fiscal device number (0 = every device)\n"
    "  --operator N         operator (user) number (0 = every operator)\n"
    "A filter the report does not offer is refused. A number that is not in its list (see\n"
    "--list) finds no records: that is said in one line on standard error, and the export\n"
    "goes on.\n"
    "\n"
    "Order and find, as a click on a column title and the find field (Ctrl+F) of the report\n"
    "window:\n"
    "  --sort COLUMN        the rows in the order of the report's COLUMN: its name in the\n"
    "                       report's view (as --print-sql shows it, in any case) or its\n"
    "                       number, 1 for the first; ties keep the report's own order\n"
    "  --descending         with --sort: from the greatest down\n"
    "  --find TEXT          only the records whose text columns hold TEXT, as it is (no\n"
    "                       wildcards) and with Latin and Cyrillic letters in either case\n"
    "A COLUMN the report does not have is refused (exit status 2). With --all, --find goes to\n"
    "every report and --sort takes a name only: the reports with such a column are sorted by\n"
    "it, the others keep their order; the manifest's filters name both.\n"
    "\n"
    "Connection: the data source's registered driver decides the engine (SQLite3 and\n"
    "PostgreSQL Unicode; any other driver is taken for SQL Anywhere). --user and --password\n"
    "are the database login; without them the data source's own settings apply. Instead of\n"
    "--password, --password-file FILE reads the password from the first line of FILE (\"-\":\n"
    "standard input), and without either the environment variable AUDITOR_PASSWORD is used:\n"
    "then the password does not show in the process list.\n"
    "\n"
    "--all writes every report into the new folder DIR, as one bundle that others can check:\n"
    "DIR/KEY.csv (or .xlsx) for each report, with the filters its window offers (the others\n"
    "are ignored for it) and the bytes its own export would write; DIR/manifest.json (the\n"
    "program, the data source, its driver and server, the user, start and end time in UTC, the\n"
    "filters, and for each report its file, filters, number of records and SHA-256); and\n"
    "DIR/SHA256SUMS, so that \"sha256sum -c SHA256SUMS\" in DIR checks the bundle. Every report\n"
    "reads one state of the database (PostgreSQL: one REPEATABLE READ, READ ONLY transaction;\n"
    "SQLite: one read transaction; SQL Anywhere: snapshot isolation where the database allows\n"
    "it), named in the manifest. The bundle is written into a temporary folder beside DIR and\n"
    "renamed to DIR only when it is whole: a failed or interrupted run leaves no DIR (and the\n"
    "folder of a killed one, .DIR.part.PID.XXXXXX, goes with the next bundle beside it). A DIR\n"
    "that exists already, of whatever kind, is refused (exit status 2). --format is csv unless\n"
    "told otherwise.\n"
    "\n"
    "--timeout SECONDS limits every wait for the database: each statement (the driver gives it\n"
    "up) and, on SQLite, the wait for a database file that another program has locked. When\n"
    "the limit passes the run fails (exit status 1); should the server not even answer the\n"
    "cancel, the run ends a few seconds later all the same, its temporary output removed. On\n"
    "a terminal a wait of more than a second is said on standard error. Without --timeout\n"
    "there is no limit.\n"
    "\n"
    "Audit checks: --check KEY in place of --report KEY writes the findings of check KEY\n"
    "(one row each) as the check's window exports them: the check's title, what it looks for,\n"
    "its filters and parameters above the column captions. \"--list checks\" prints every\n"
    "check's key and title, TAB-separated, one a line. A check takes the filters its window\n"
    "offers and these parameters where it uses them (others are refused, exit status 2):\n"
    "  --tolerance AMOUNT   amounts that differ by no more than AMOUNT leva are equal\n"
    "                       (default 0.01; \"0,5\" or \"0.5\")\n"
    "  --open-minutes N     a sale open longer than N minutes is a finding (default 60)\n"
    "  --opening-hours HH:MM-HH:MM\n"
    "                       sales outside these hours are findings (not set by default;\n"
    "                       a closing time before the opening time spans midnight)\n"
    "  --reversal-activity TEXT\n"
    "                       an activity type of the users' log that is a reversal (may be\n"
    "                       given more than once; default \"Сторниране на продажба\"; an empty\n"
    "                       TEXT: none)\n"
    "  --outlier-score Z    an operator stands out where the modified z-score of his rate is\n"
    "                       above Z (default 3.5)\n"
    "  --outlier-activity TEXT\n"
    "                       an activity type of the users' log counted per day worked for\n"
    "                       each operator (may be given more than once; none by default)\n"
    "  --level P            a test whose p-value falls below P flags (default 0.01)\n"
    "  --sample-size N      sales a sample takes (default 25, at most 1000)\n"
    "  --seed S             the seed of a sample's random choice (1 to 4294967295; without\n"
    "                       it one is chosen at random, and written in the export and the\n"
    "                       manifest): the same seed takes the same sales on every engine\n"
    "Dates after the day of the run are in the future for the checks. With --all the bundle\n"
    "also holds check-KEY.csv (or .xlsx) for every check, from the same state of the database,\n"
    "with the parameters given, and the manifest a \"checks\" list (key, title, file,\n"
    "filters, parameters, number of findings, SHA-256) and the day of the checks.\n"
    "\n"
    "--list stores|fiscal-devices|operators prints the number and the name of every store,\n"
    "fiscal device or operator, TAB-separated, one a line: the numbers the filters take.\n"
    "\n"
    "--print-sql connects to nothing: it prints the count query on the first line of standard\n"
    "output and the report query on the second, exactly as they would be sent (neither text\n"
    "ever holds a line break). The engine is that of the data source's registered driver, or\n"
    "the one --engine names (--engine wins over --dsn). --format and --output are not needed.\n"
    "On PostgreSQL an export of a report first asks the server for the types of the report's\n"
    "columns and reads those that are dates, times or time stamps without zone as the\n"
    "server's own text: the report query is then sent with each of them as\n"
    "CAST(column AS varchar), under the same title and in the same order.\n"
    "A check computed in the program (the patterns and the samples: op-outliers,\n"
    "round-amounts, last-digit, first-digits, sample-random, sample-mus)\n"
    "prints the statement of its inputs on a line before them; its count and page then run\n"
    "over the rows it computes from them. On SQL Anywhere sample-mus also prints, on the line\n"
    "after its inputs', the statement of its pass over the sales in their order.\n"
    "\n"
    "Signed bundles. --keygen makes an Ed25519 key pair in minisign's formats: the secret key\n"
    "into FILE (readable by its owner alone, sealed with a password) and the public key beside\n"
    "it (FILE's .key replaced by .pub, or .pub added); neither may exist. --all --sign-key FILE\n"
    "signs the bundle's SHA256SUMS into SHA256SUMS.minisig, with the data source, the time\n"
    "and the program in its trusted comment; anyone checks it with the public key, as\n"
    "minisign -Vm SHA256SUMS -p FILE.pub does. The secret key's password is the first line of\n"
    "--key-password-file FILE (\"-\": standard input), else the environment variable\n"
    "AUDITOR_KEY_PASSWORD; it is asked for before the database is read.\n"
    "--verify DIR checks a bundle as it stands: every file's SHA-256 against SHA256SUMS, no\n"
    "file missing or added, every report's and check's SHA-256 and record count in\n"
    "manifest.json against its file, and with --public-key the signature (a signature with no\n"
    "key to check it is a problem too). It prints one line a problem, naming the file, on\n"
    "standard output, and exits 0 only when all hold.\n"
    "\n"
    "The audit's journal ($XDG_DATA_HOME/auditor/journal.jsonl, else\n"
    "~/.local/share/auditor/journal.jsonl) gets one line of JSON for each connection, export\n"
    "and bundle of auditor-export, and each connection, run and export of the program's\n"
    "windows, with its time and the SHA-256 of the line before it. A bundle holds the entries\n"
    "since its connection (journal.jsonl, in the manifest's \"journal\"). --verify-journal\n"
    "[FILE] checks that every entry follows the one before it (FILE: another journal), one\n"
    "line a broken link. A journal that cannot be written is said once; the work goes on.\n"
    "\n"
    "While it runs, the progress (\"rows / expected rows\") is shown on standard error when that\n"
    "is a terminal; when it is done, how many records went to which file (--quiet: nothing).\n"
    "Exit status: 0 done, 1 the export failed (the reason on standard error), 2 wrong usage.\n";

namespace {

// Joins every report's command-line key in ReportList's order, for the message about an unknown
// --report.
QString ReportKeys()
{
    QStringList keys;
    for (const TReportListItem& r : ReportList())
        keys << QLatin1String(r.Key);
    return keys.join(QStringLiteral(", "));
}

// Turns the filter bits into their option names in a fixed order: period, store, fiscal device,
// operator. For example, rfPeriod | rfStore gives "--from/--to, --store", and no bits give "none".
// The result goes into the refusal messages.
QString OfferedFilterNames(TReportUIFilters filters)
{
    QStringList names;
    if (filters & rfPeriod)
        names << QStringLiteral("--from/--to");
    if (filters & rfStore)
        names << QStringLiteral("--store");
    if (filters & rfFP)
        names << QStringLiteral("--fiscal-device");
    if (filters & rfUser)
        names << QStringLiteral("--operator");
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// "sqlanywhere, sqlite or postgres": the engines' command-line names.
QString EngineNames()
{
    QStringList names;
    for (const TDbEngine& e : DbEngines())
        names << QLatin1String(e.CommandLineName);
    // The last name is taken out so it can be joined with "or". Three names give "sqlanywhere,
    // sqlite or postgres"; a single engine gives just its name.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The database login: --user with --password, --password-file (FILE, or "-" for standard
// input: its first line) or the environment's AUDITOR_PASSWORD, so that the password need
// not stand in the process list.
void ReadLogin(const TArgs& args, TRequest& r)
{
    r.User = args.Value(QStringLiteral("user"));
    // The two password options exclude each other and each needs --user. The checks run before
    // anything is read, so a conflicting command line fails without opening the password file.
    const bool inline_ = args.Has(QStringLiteral("password"));
    const bool fromFile = args.Has(QStringLiteral("password-file"));
    if (inline_ && fromFile)
        throw TUsageError{QStringLiteral("--password and --password-file exclude each other")};
    if (inline_ && r.User.isEmpty())
        throw TUsageError{QStringLiteral("--password goes with --user")};
    if (fromFile && r.User.isEmpty())
        throw TUsageError{QStringLiteral("--password-file goes with --user")};
    if (inline_) {
        r.Password = args.Value(QStringLiteral("password"));
    } else if (fromFile) {
        const QString path = args.Value(QStringLiteral("password-file"));
        QFile file;
        // "-" wraps standard input in the QFile. Otherwise the comma operator sets the file name
        // before the open, so one expression gives the result for both sources.
        const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                       : (file.setFileName(path), file.open(QIODevice::ReadOnly));
        if (!opened)
            throw TUsageError{QStringLiteral("cannot read the password file \"%1\": %2").arg(path, file.errorString())};
        // Only the first line is read. All trailing CR and LF are stripped, so "secret\r\n" gives
        // "secret", while spaces are kept as part of the password. The bytes are taken as UTF-8.
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        r.Password = QString::fromUtf8(line);
    } else if (!r.User.isEmpty() && qEnvironmentVariableIsSet("AUDITOR_PASSWORD")) {
        r.Password = qEnvironmentVariable("AUDITOR_PASSWORD");
    }
}

// The file kind --format names.
TExportKind FormatKind(const QString& format)
{
    // The comparison is exact and case-sensitive, so "CSV" is refused with the usage error below.
    if (format == u"csv")
        return ekTextFile;
    if (format == u"xlsx")
        return ekExcel;
    if (format == u"pdf")
        return ekPdf;
    throw TUsageError{QStringLiteral("--format is csv, xlsx or pdf, not \"%1\"").arg(format)};
}

// The filters of --from/--to and the keyed options, as asked for; `offered` the filters of
// one report (the others are refused), or every filter for a bundle.
void ReadFilters(const TArgs& args, TRequest& r, TReportUIFilters offered, const QString& key)
{
    // The lambda builds the error and the caller throws it. The message says "check" or "report"
    // from r.Check, so r.Check must be set before this is called, as ReadRequest does. For a
    // bundle every filter is offered, so the empty key never shows.
    const auto refuse = [&](const QString& option) {
        return TUsageError{QStringLiteral("%1 \"%2\" has no %3 filter (it offers: %4)")
                               .arg(r.Check ? QStringLiteral("check") : QStringLiteral("report"), key, option,
                                    OfferedFilterNames(offered))};
    };
    const bool hasFrom = args.Has(QStringLiteral("from"));
    const bool hasTo = args.Has(QStringLiteral("to"));
    if (hasFrom || hasTo) {
        // An unoffered period is refused before the pairing check, so "--from" alone on a report
        // without a period names the missing filter rather than the missing --to.
        if (!(offered & rfPeriod))
            throw refuse(hasFrom ? QStringLiteral("--from") : QStringLiteral("--to"));
        // The query builder filters by period only when it has both ends.
        if (!hasFrom || !hasTo)
            throw TUsageError{QStringLiteral("--from and --to go together")};
        const QDate from = args.Date(QStringLiteral("from"));
        const QDate to = args.Date(QStringLiteral("to"));
        // Equal dates are accepted and mean one day; only a start after the end is refused.
        if (from > to)
            throw TUsageError{QStringLiteral("the period starts after it ends (--from %1, --to %2)")
                                  .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))};
        // The dates are stored as day numbers. HasPeriod records that a period was asked, apart
        // from the values themselves.
        r.Filters.FromDate = DateToDays(from);
        r.Filters.ToDate = DateToDays(to);
        r.HasPeriod = true;
    }
    // Each option is tied to its filter bit and to a pointer to the TReportFilters field it sets,
    // so one loop reads all three keyed filters.
    const struct {
        const char* Option;
        TReportUIFilter Filter;
        int32_t TReportFilters::*Field;
    } keyed[] = {
        {"store", rfStore, &TReportFilters::StoreN},
        {"fiscal-device", rfFP, &TReportFilters::FiscalDeviceN},
        {"operator", rfUser, &TReportFilters::UserN},
    };
    for (const auto& k : keyed) {
        const QString name = QLatin1String(k.Option);
        if (!args.Has(name))
            continue;
        if (!(offered & k.Filter))
            throw refuse(QStringLiteral("--") + name);
        // The number is not looked up in its list here. As the usage text says, an unknown number
        // just finds no records, and 0 means every store, device or operator.
        r.Filters.*k.Field = args.Number(name, 0, 0);
    }
}

// --find, and --sort with --descending: the column of the grid `def` (a report's or a
// check's, named `key`), or for a bundle (null) a view column that at least one report has.
void ReadOrderAndFind(const TArgs& args, TRequest& r, const TReportDef* def, const QString& key)
{
    // The find text is stored as given; the matching rules described in the usage text are applied
    // elsewhere.
    r.Filters.FindText = args.Value(QStringLiteral("find"));
    const bool descending = args.Has(QStringLiteral("descending"));
    // Without --sort nothing of the order changes, and a --descending on its own is a usage error
    // rather than being ignored.
    if (!args.Has(QStringLiteral("sort"))) {
        if (descending)
            throw TUsageError{QStringLiteral("--descending goes with --sort")};
        return;
    }
    const QString column = args.Required(QStringLiteral("sort"));
    r.Filters.SortDescending = descending;
    if (def) {
        // FindColumn takes the column's view name or its one-based number and returns a negative
        // value when neither matches. The error then lists every column name, for example "its
        // columns are 1 to 5: ...".
        r.Filters.SortColumn = TReportSort::FindColumn(*def, column);
        if (r.Filters.SortColumn < 0) {
            QStringList names;
            for (int i = 0; i < def->ColumnCount; ++i)
                names << QString::fromUtf16(def->Columns[i].Column);
            throw TUsageError{QStringLiteral("%1 \"%2\" has no column \"%3\"; its columns are 1 to %4: %5")
                                  .arg(r.Check ? QStringLiteral("check") : QStringLiteral("report"), key, column)
                                  .arg(def->ColumnCount)
                                  .arg(names.join(QStringLiteral(", ")))};
        }
        return;
    }
    // For a bundle, the first report in ReportList's order that has the column decides. A number
    // such as "1" matches some report and is refused there, while a number that matches no report
    // falls through to "no report has a column". BundleSort keeps the name as that report's
    // definition spells it, so the other reports can be matched by name later.
    for (const TReportListItem& each : ReportList()) {
        const int index = TReportSort::FindColumn(ReportDef(each.Kind), column);
        if (index < 0)
            continue;
        if (column.front().isDigit())
            throw TUsageError{QStringLiteral("--all --sort takes a column's name, not a number")};
        r.BundleSort = QString::fromUtf16(ReportDef(each.Kind).Columns[index].Column);
        return;
    }
    throw TUsageError{QStringLiteral("no report has a column \"%1\"").arg(column)};
}

// The checks' parameters given: each one only where `offered` takes it (a check's own, or
// every one for a bundle); `key` names the check.
void ReadCheckParams(const TArgs& args, TRequest& r, TCheckParamSet offered, const QString& key)
{
    // Each option is tied to its parameter bit. An option given outside `offered` is refused: for
    // a check with "takes no", and otherwise with "goes with --check or --all". A report passes 0,
    // so every parameter is refused there.
    const struct {
        const char* Option;
        TCheckParam Param;
    } options[] = {{"tolerance", cpTolerance},
                   {"open-minutes", cpOpenMinutes},
                   {"opening-hours", cpOpeningHours},
                   {"reversal-activity", cpReversalActivities},
                   {"outlier-score", cpOutlierScore},
                   {"outlier-activity", cpOutlierActivities},
                   {"level", cpLevel},
                   {"sample-size", cpSampleSize},
                   {"seed", cpSeed}};
    for (const auto& o : options) {
        const QString name = QLatin1String(o.Option);
        if (!args.Has(name))
            continue;
        if (!(offered & o.Param))
            throw TUsageError{r.Check ? QStringLiteral("check \"%1\" takes no --%2").arg(key, name)
                                      : QStringLiteral("--%1 goes with --check or --all").arg(name)};
        if (o.Param == cpReversalActivities || o.Param == cpOutlierActivities) {
            // Given once with an empty text: no activity type.
            QStringList names = args.Values(name);
            names.removeAll(QString());
            (o.Param == cpReversalActivities ? r.CheckParams.ReversalActivities : r.CheckParams.OutlierActivities) =
                names;
            continue;
        }
        // The other parameters are single values. Each parser returns an empty optional for text
        // it does not take, which becomes the usage error below. For example, --seed 0 is refused,
        // since seeds run from 1.
        const QString v = args.Value(name);
        switch (o.Param) {
        case cpTolerance:
            if (const auto cents = TCheckParams::ParseTolerance(v))
                r.CheckParams.ToleranceCents = *cents;
            else
                throw TUsageError{QStringLiteral("--tolerance wants an amount in leva such as 0.01, not \"%1\"").arg(v)};
            break;
        case cpOpenMinutes:
            if (const auto minutes = TCheckParams::ParseMinutes(v))
                r.CheckParams.OpenMinutes = *minutes;
            else
                throw TUsageError{QStringLiteral("--open-minutes wants a whole number of minutes from 1, not \"%1\"").arg(v)};
            break;
        case cpOpeningHours:
            if (const auto hours = TCheckParams::ParseOpeningHours(v)) {
                r.CheckParams.OpensAt = hours->first;
                r.CheckParams.ClosesAt = hours->second;
            } else {
                throw TUsageError{QStringLiteral("--opening-hours wants HH:MM-HH:MM, not \"%1\"").arg(v)};
            }
            break;
        case cpLevel:
            if (const auto level = TCheckParams::ParseLevel(v))
                r.CheckParams.Level = *level;
            else
                throw TUsageError{QStringLiteral("--level wants a number between 0 and 1 such as 0.01, not \"%1\"").arg(v)};
            break;
        case cpSampleSize:
            if (const auto size = TCheckParams::ParseSampleSize(v))
                r.CheckParams.SampleSize = *size;
            else
                throw TUsageError{QStringLiteral("--sample-size wants a whole number from 1 to %1, not \"%2\"")
                                      .arg(TCheckParams::kMaxSampleSize)
                                      .arg(v)};
            break;
        case cpSeed:
            if (const auto seed = TCheckParams::ParseSeed(v))
                r.CheckParams.Seed = *seed;
            else
                throw TUsageError{QStringLiteral("--seed wants a whole number from 1 to 4294967295, not \"%1\"").arg(v)};
            break;
        case cpOutlierScore:
            if (const auto score = TCheckParams::ParseScore(v))
                r.CheckParams.OutlierScore = *score;
            else
                throw TUsageError{QStringLiteral("--outlier-score wants a number above 0 such as 3.5, not \"%1\"").arg(v)};
            break;
        // The two list parameters were handled above, so no other bit reaches the switch.
        default: break;
        }
    }
}

// --list checks: the checks' keys and titles.
TRequest ReadListChecksRequest(const TArgs& args)
{
    // --list checks reads no database. Every connection, output, filter and parameter option is
    // refused, including --dsn and --timeout, unlike the --list of stores, devices and operators.
    RefuseKeyOptions(args, QStringLiteral("--list checks"));
    for (const char* other : {"dsn", "user", "password", "password-file", "report", "check", "print-sql", "engine",
                              "format", "output", "from", "to", "store", "fiscal-device", "operator", "page",
                              "page-size", "all", "output-dir", "find", "sort", "descending", "timeout", "tolerance",
                              "open-minutes", "opening-hours", "reversal-activity", "outlier-score",
                              "outlier-activity", "level", "sample-size", "seed"})
        if (args.Has(QLatin1String(other)))
            throw TUsageError{QStringLiteral("--list checks takes no --%1").arg(QLatin1String(other))};
    // Only ListChecks is set; every other field keeps its default.
    TRequest r;
    r.ListChecks = true;
    return r;
}

// --all: every report into a new folder.
TRequest ReadBundleRequest(const TArgs& args)
{
    TRequest r;
    r.All = true;
    // The options of a single export have no meaning for a bundle and are refused, not ignored.
    for (const char* other : {"report", "check", "list", "print-sql", "engine", "output", "page", "page-size"})
        if (args.Has(QLatin1String(other)))
            throw TUsageError{QStringLiteral("--all takes no --%1").arg(QLatin1String(other))};
    r.Dsn = args.Required(QStringLiteral("dsn"));
    ReadLogin(args, r);
    r.OutputDir = args.Required(QStringLiteral("output-dir"));
    const bool hasFormat = args.Has(QStringLiteral("format"));
    // Without --format the bundle is CSV. PDF is refused after FormatKind has accepted it, because
    // a bundle holds only csv or xlsx files.
    r.Kind = FormatKind(hasFormat ? args.Value(QStringLiteral("format")) : QStringLiteral("csv"));
    if (r.Kind == ekPdf)
        throw TUsageError{QStringLiteral("--all writes csv or xlsx files, not pdf")};
    r.Quiet = args.Has(QStringLiteral("quiet"));
    r.Timeout = args.Number(QStringLiteral("timeout"), 1, 0);
    // Every filter is offered here, so none is refused at this point. Each report later takes only
    // those its window offers, through BundleFilters.
    ReadFilters(args, r, kAllReportUIFilters, QString());
    ReadOrderAndFind(args, r, nullptr, QString());
    // A bundle takes only these four check parameters. --level, --sample-size, --seed and the
    // outlier options are refused with "goes with --check or --all", since r.Check is null.
    ReadCheckParams(args, r, cpTolerance | cpOpenMinutes | cpOpeningHours | cpReversalActivities, QString());
    ReadSignKey(args, r);
    // Page 0 with 0 records per page asks for the whole result, as a single export does without
    // --page.
    r.Filters.PageNumber = 0;
    r.Filters.RecordsPerPage = 0;
    return r;
}

// A known file name extension of --output that names another format: refused, so that no
// CSV goes into "x.xlsx" nor a workbook into "x.csv" (nor a PDF into either). Other or no
// extensions are left alone.
void CheckOutputExtension(const QString& output, TExportKind kind)
{
    // suffix() is the text after the last dot, lowered here, so "Report.XLS" counts as .xls. A
    // name without a dot gives an empty suffix, which matches no kind.
    const QString suffix = QFileInfo(output).suffix().toLower();
    static const struct {
        TExportKind Kind;
        QStringList Suffixes;
        const char* File;
        const char* Format;
    } kinds[] = {
        {ekTextFile, {QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("tsv")}, "text", "csv"},
        {ekExcel, {QStringLiteral("xlsx"), QStringLiteral("xls")}, "spreadsheet", "xlsx"},
        {ekPdf, {QStringLiteral("pdf")}, "PDF", "pdf"},
    };
    // The format's own name is looked up for the message. Every kind is in the table, so the
    // format name is always found.
    const char* format = "";
    for (const auto& k : kinds)
        if (k.Kind == kind)
            format = k.Format;
    // Only a suffix that belongs to another kind is refused. For example, "out.xls" with --format
    // csv gives "ends in .xls, the name of a spreadsheet file, but --format is csv". The message
    // shows the suffix in its original case.
    for (const auto& k : kinds)
        if (k.Kind != kind && k.Suffixes.contains(suffix))
            throw TUsageError{QStringLiteral("--output \"%1\" ends in .%2, the name of a %3 file, but --format is %4")
                                  .arg(output, QFileInfo(output).suffix(), QLatin1String(k.File), QLatin1String(format))};
}

} // namespace

TRequest ReadRequest(const TArgs& args, const QStringList& positional)
{
    TRequest r;
    // --verify-journal is decided first because it alone takes a positional FILE. Every later mode
    // refuses any positional argument.
    if (args.Has(QStringLiteral("verify-journal")))
        return ReadVerifyJournalRequest(args, positional);
    if (!positional.isEmpty())
        throw TUsageError{QStringLiteral("unexpected argument \"%1\"").arg(positional.first())};
    // The modes are tried in a fixed order: keygen, verify, list, all, then a single report or
    // check. The first one present decides which reader checks the rest of the command line.
    if (args.Has(QStringLiteral("keygen")))
        return ReadKeygenRequest(args);
    if (args.Has(QStringLiteral("verify")))
        return ReadVerifyRequest(args);
    if (args.Has(QStringLiteral("list"))) {
        RefuseKeyOptions(args, QStringLiteral("--list"));
        const QString key = args.Value(QStringLiteral("list"));
        if (key == u"checks")
            return ReadListChecksRequest(args);
        // A key that is neither "checks" nor a lookup's key is refused, and the message lists the
        // lookup keys followed by "checks".
        r.List = FindLookupByKey(key);
        if (!r.List)
            throw TUsageError{QStringLiteral("--list is one of %1, checks, not \"%2\"").arg(LookupKeys(), key)};
        // The login options and --timeout are not in this list, since a list of stores, devices or
        // operators does read the database.
        for (const char* other : {"report", "check", "print-sql", "engine", "format", "output", "from", "to", "store",
                                  "fiscal-device", "operator", "page", "page-size", "all", "output-dir", "find",
                                  "sort", "descending", "tolerance", "open-minutes", "opening-hours",
                                  "reversal-activity", "outlier-score", "outlier-activity", "level",
                                  "sample-size", "seed"})
            if (args.Has(QLatin1String(other)))
                throw TUsageError{QStringLiteral("--list takes no --%1").arg(QLatin1String(other))};
        r.Dsn = args.Required(QStringLiteral("dsn"));
        ReadLogin(args, r);
        r.Timeout = args.Number(QStringLiteral("timeout"), 1, 0);
        return r;
    }
    if (args.Has(QStringLiteral("all")))
        return ReadBundleRequest(args);
    r.PrintSql = args.Has(QStringLiteral("print-sql"));
    RefuseKeyOptions(args, args.Has(QStringLiteral("check")) ? QStringLiteral("--check") : QStringLiteral("--report"));

    QString key;
    TReportUIFilters offered = 0;
    const TReportDef* grid = nullptr;
    // The chosen report or check decides two things: the filters that ReadFilters accepts and the
    // grid that --sort is matched against. For a check this is its own findings' grid.
    if (args.Has(QStringLiteral("check"))) {
        if (args.Has(QStringLiteral("report")))
            throw TUsageError{QStringLiteral("--report and --check exclude each other")};
        key = args.Required(QStringLiteral("check"));
        r.Check = FindCheckByKey(key);
        if (!r.Check)
            throw TUsageError{QStringLiteral("unknown check \"%1\"; the checks are: %2").arg(key, CheckKeys())};
        offered = r.Check->Filters;
        grid = &r.Check->Grid;
    } else {
        key = args.Required(QStringLiteral("report"));
        r.Report = FindReportByKey(key);
        if (!r.Report)
            throw TUsageError{QStringLiteral("unknown report \"%1\"; the reports are: %2").arg(key, ReportKeys())};
        offered = r.Report->Filters;
        grid = &ReportDef(r.Report->Kind);
    }

    // --engine is accepted only with --print-sql, which connects to nothing.
    if (args.Has(QStringLiteral("engine"))) {
        if (!r.PrintSql)
            throw TUsageError{QStringLiteral("--engine goes only with --print-sql")};
        const QString e = args.Value(QStringLiteral("engine"));
        const TDbEngine* engine = FindDbEngineByCommandLineName(e);
        if (!engine)
            throw TUsageError{QStringLiteral("--engine is ") + EngineNames() + QStringLiteral(", not \"") + e +
                              QLatin1Char('"')};
        r.Engine = engine->DbType;
    }
    // --dsn is required unless --engine names the engine. With --engine, a --dsn is still read,
    // but the engine it would give is overridden.
    if (!r.Engine)
        r.Dsn = args.Required(QStringLiteral("dsn"));
    else
        r.Dsn = args.Value(QStringLiteral("dsn"));
    // The login is read even for --print-sql, so its conflicts are reported there as well.
    ReadLogin(args, r);

    // With --print-sql a --format is optional, but one that is given is still checked.
    if (!r.PrintSql || args.Has(QStringLiteral("format")))
        r.Kind = FormatKind(args.Required(QStringLiteral("format")));
    if (args.Has(QStringLiteral("output-dir")))
        throw TUsageError{QStringLiteral("--output-dir goes with --all")};
    // With --print-sql the Output stays empty, so the standard-output and extension checks below
    // do not apply to it.
    if (!r.PrintSql)
        r.Output = args.Required(QStringLiteral("output"));
    // A workbook is a zip archive, written with seeks back to its headers: it needs a file.
    if (r.Output == kStandardOutput && r.Kind == ekExcel)
        throw TUsageError{QStringLiteral("--output - (standard output) takes csv only; a workbook needs a file")};
    if (r.Output == kStandardOutput && r.Kind == ekPdf)
        throw TUsageError{QStringLiteral("--output - (standard output) takes csv only; a PDF document needs a file")};
    // The extension check is skipped for "-", which has no file name.
    if (!r.PrintSql && r.Output != kStandardOutput)
        CheckOutputExtension(r.Output, r.Kind);
    r.Quiet = args.Has(QStringLiteral("quiet"));
    r.Timeout = args.Number(QStringLiteral("timeout"), 1, 0);

    // Filters: only those the report's window offers; the others are refused.
    ReadFilters(args, r, offered, key);
    // The sort column is matched against the grid chosen above. ReadFilters has already set
    // r.Check, which the messages of both calls need.
    ReadOrderAndFind(args, r, grid, key);
    // A report offers no check parameters, so any parameter given with --report is refused.
    ReadCheckParams(args, r, r.Check ? r.Check->Params : 0, key);

    // One page, or the whole result as the window exports it.
    if (args.Has(QStringLiteral("page")) || args.Has(QStringLiteral("page-size"))) {
        // --page is one-based on the command line and stored zero-based: "--page 3" gives
        // PageNumber 2. Giving only --page-size means the first page; giving only --page uses
        // kDefaultPageSize, which the usage text gives as 500.
        r.Filters.PageNumber = args.Number(QStringLiteral("page"), 1, 1) - 1;
        r.Filters.RecordsPerPage = args.Number(QStringLiteral("page-size"), 1, kDefaultPageSize);
    } else {
        // Page 0 with 0 records per page means the whole filtered result.
        r.Filters.PageNumber = 0;
        r.Filters.RecordsPerPage = 0;
    }
    return r;
}
