// The exporter against the report windows: its table of reports is theirs (caption and
// offered filters), and for the same filters it writes the very file a report window's
// export writes, on both engines.
#include "TestSupport.h"
#include "WorkbookReadBack.h"
#include "export/ExportExcelUnit.h"
#include "export/ExportTextUnit.h"
#include "reports/ActivityTypesUnit.h"
#include "reports/ItemsUnit.h"
#include "reports/PartnersUnit.h"
#include "reports/PayTypesUnit.h"
#include "reports/PaymentsUnit.h"
#include "reports/ReportListUnit.h"
#include "reports/ReversedSalesUnit.h"
#include "reports/RevokedSalesUnit.h"
#include "reports/SalesDetailUnit.h"
#include "reports/SalesSummaryUnit.h"
#include "reports/StoresUnit.h"
#include "reports/UsersLogUnit.h"
#include "reports/UsersUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Builds the report window for `kind` with no parent, on the given model and repository, and
// returns it owned by the caller. `WA_DeleteOnClose` is switched off so that `close()` does not
// delete a widget the `unique_ptr` still owns.
std::unique_ptr<TAbsReportBaseForm> OpenWindow(TReportKind kind, const TSqlDBModel* model, TRepository* repository)
{
    std::unique_ptr<TAbsReportBaseForm> w;
    switch (kind) {
    case rkSalesSummary: w = std::make_unique<TSalesSummaryForm>(nullptr, model, repository); break;
    case rkSalesDetail: w = std::make_unique<TSalesDetailForm>(nullptr, model, repository); break;
    case rkPayments: w = std::make_unique<TPaymentsForm>(nullptr, model, repository); break;
    case rkReversedSales: w = std::make_unique<TReversedSalesForm>(nullptr, model, repository); break;
    case rkRevokedSales: w = std::make_unique<TRevokedSalesForm>(nullptr, model, repository); break;
    case rkItems: w = std::make_unique<TItemsForm>(nullptr, model, repository); break;
    case rkPartners: w = std::make_unique<TPartnersForm>(nullptr, model, repository); break;
    case rkActivityTypes: w = std::make_unique<TActivityTypesForm>(nullptr, model, repository); break;
    case rkPayTypes: w = std::make_unique<TPayTypesForm>(nullptr, model, repository); break;
    case rkStores: w = std::make_unique<TStoresForm>(nullptr, model, repository); break;
    case rkUsers: w = std::make_unique<TUsersForm>(nullptr, model, repository); break;
    case rkUsersLog: w = std::make_unique<TUsersLogForm>(nullptr, model, repository); break;
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
}

// A file that cannot be opened reads as an empty array, so a missing file fails the later count
// and content checks rather than throwing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Scans the "filters" array of `ExpectedNumbers()` and returns the first object whose "name"
// equals `name`. With no match it records a non-fatal failure and returns an empty object, whose
// fields then read as 0 or empty: no lookup filter is set, and a report with a period fails on its
// empty dates.
QJsonObject FilterRecord(const QString& name)
{
    for (const QJsonValue v : ExpectedNumbers()[QStringLiteral("filters")].toArray())
        if (v[QStringLiteral("name")].toString() == name)
            return v.toObject();
    ADD_FAILURE() << "no filter record " << name.toStdString();
    return {};
}

// Each entry of the report list, opened on SQLite, must carry the list's caption as its window
// title and offer exactly the list's filter flags.
TEST(ExporterReports, AreTheReportWindows)
{
    TSqlDBModel model = TestModel(dbSqlite);
    TRepository repository(dbSqlite);
    for (const TReportListItem& r : ReportList()) {
        SCOPED_TRACE(r.Key);
        const auto window = OpenWindow(r.Kind, &model, &repository);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf16(r.Title));
        EXPECT_EQ(window->ReportUIFilters(), r.Filters);
    }
}

// Runs a report window's own export commands without a user. `TExportForm` is left to the
// `OnShowing` hook, which waits for its OK button, keeps the result text in `outcome` and closes
// it. `TearDown` undoes both hooks and fails on any dialog that was left unanswered.
class ExporterAndWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The export's progress form is not one of the dialogs to answer, so it is left out of
        // `dialogs.seen`; the hook below closes it.
        dialogs.ignore = [](QWidget* w) { return dynamic_cast<TExportForm*>(w) != nullptr; };
        // The timer is a child of the form, so it dies with it. The connection uses `&f` as its
        // context, so the captured reference is not used after the form is gone.
        TExportForm::OnShowing = [this](TExportForm& f) {
            auto* poll = new QTimer(&f);
            QObject::connect(poll, &QTimer::timeout, &f, [this, &f] {
                // A visible OK button is taken as the end of the export; `lblInfo` then holds the
                // text that the checks compare.
                if (f.btnOk->isVisible()) {
                    outcome = f.lblInfo->text();
                    f.btnOk->click();
                }
            });
            poll->start(10);
        };
        // The real opener is kept so that `WindowWorkbook` and `TearDown` can put it back after
        // stubbing it.
        desktopOpener = TExportExcelStrategy::OpenWorkbook;
    }
    void TearDown() override
    {
        TExportForm::OnShowing = nullptr;
        TExportExcelStrategy::OpenWorkbook = desktopOpener;
        // `WindowCsv` clears the save dialog it answered, so any entry left here is a dialog that
        // the test did not expect, listed in the failure message.
        EXPECT_TRUE(dialogs.seen.isEmpty()) << dialogs.seen.join(QLatin1String(" | ")).toStdString();
    }
    // The window's export of the result of its latest run, saved where the save dialog
    // offers it: `folder`, named after the window. Returns the file's path.
    QString WindowCsv(TAbsReportBaseForm& window, const QString& folder)
    {
        // The save dialog opens in `folder` and is accepted as offered, so the file keeps its
        // proposed name, the window title plus ".csv". The returned path relies on that name.
        TExportTextStrategy::LastExportDir = folder;
        dialogs.answer = [](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(fd);
            static_cast<QDialog*>(fd)->accept();
        };
        outcome.clear();
        // `sendEvent` delivers the request synchronously, so the check of `outcome` right after it
        // relies on the export, with its dialogs, being over by the time it returns.
        QEvent request(WM_EXPORT_CSV);
        QCoreApplication::sendEvent(&window, &request);
        EXPECT_EQ(outcome, QStringLiteral("Data was exported succesfully!"));
        // The accepted save dialog is dropped from `seen` so that `TearDown`'s empty check catches
        // only unexpected dialogs.
        dialogs.seen.clear();
        return QDir(folder).filePath(window.windowTitle() + QStringLiteral(".csv"));
    }
    // The window's spreadsheet, as it would be opened for the user.
    QString WindowWorkbook(TAbsReportBaseForm& window)
    {
        QString opened;
        // The stub records the path the window would open and reports success, so nothing is
        // launched on the desktop. The real opener is restored right after the export.
        TExportExcelStrategy::OpenWorkbook = [&opened](const QString& path) {
            opened = path;
            return true;
        };
        outcome.clear();
        QEvent request(WM_EXPORT_EXCEL);
        QCoreApplication::sendEvent(&window, &request);
        TExportExcelStrategy::OpenWorkbook = desktopOpener;
        EXPECT_EQ(outcome, QStringLiteral("Data was exported succesfully!"));
        // If the export never asked to open a workbook, `opened` is still empty, and the caller's
        // check fails.
        return opened;
    }

    DialogAnswerer dialogs;
    // Holds one folder per case, all removed with the fixture.
    QTemporaryDir dir;
    QString outcome;
    std::function<bool(const QString&)> desktopOpener;
};

// The window is given a filter record of the generator through its own pickers and lookups,
// runs the report and exports; the exporter gets the same filters as options. A window that
// offers the period always filters by it: for a record without one, `wholePeriod` sets the
// pickers to the first and last day of the data, which selects the rows of no period.
TEST_F(ExporterAndWindow, WriteTheSameFiles)
{
    // Each case names the engine, the report's key in `ReportList()`, the filter record's name in
    // the expected numbers, and whether the period spans the whole data.
    const struct {
        TDbType type;
        const char* key;
        const char* record;
        bool wholePeriod;
    } cases[] = {
        {dbSqlite, "sales-summary", "monthStore", false},
        {dbPostgres, "sales-summary", "monthStore", false},
        {dbSqlite, "sales-detail", "monthUser", false},
        {dbPostgres, "payments", "device", true},
        {dbPostgres, "users-log", "day", false},
        {dbSqlite, "items", "all", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2, %3")
                         .arg(QLatin1String(c.key), c.type == dbSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"),
                              QLatin1String(c.record))
                         .toStdString());
        // The last report whose key matches is kept; an unknown key stops the test at the
        // assertion.
        const TReportListItem* report = nullptr;
        for (const TReportListItem& r : ReportList())
            if (QLatin1String(r.Key) == QLatin1String(c.key))
                report = &r;
        ASSERT_TRUE(report);
        const QJsonObject rec = FilterRecord(QString::fromLatin1(c.record));

        TSqlDBModel model = TestModel(c.type);
        TRepository repository(c.type);
        const auto window = OpenWindow(report->Kind, &model, &repository);
        window->show();
        // The exporter's options mirror the window's connection. On PostgreSQL they add the
        // model's user and password, which the SQLite cases do not need.
        QStringList args = {"--dsn", model.DSN, "--report", QLatin1String(c.key)};
        if (c.type == dbPostgres)
            args << "--user" << model.UserName << "--password" << model.Password;
        // With `wholePeriod`, as for "payments" / "device", the pickers get `firstDate` and
        // `lastDate` of the data instead of the record's `FromDate` and `ToDate`, which it does
        // not have.
        const QString from = c.wholePeriod ? ExpectedNumbers()[QStringLiteral("firstDate")].toString()
                                           : rec[QStringLiteral("FromDate")].toString();
        const QString to = c.wholePeriod ? ExpectedNumbers()[QStringLiteral("lastDate")].toString()
                                         : rec[QStringLiteral("ToDate")].toString();
        // Only reports that offer `rfPeriod` get the pickers and `--from`/`--to`. The dates are
        // ISO strings in both places, so the window and the exporter read the same days.
        if (report->Filters & rfPeriod) {
            ASSERT_FALSE(from.isEmpty() || to.isEmpty());
            window->FromDateFilterPicker->setDate(QDate::fromString(from, Qt::ISODate));
            window->ToDateFilterPicker->setDate(QDate::fromString(to, Qt::ISODate));
            args << "--from" << from << "--to" << to;
        }
        // Maps a number in the record to the window's lookup and the exporter's option; a 0 (or an
        // absent field) means the record does not filter by it.
        const struct {
            const char* field;
            QComboBox* lookup;
            const char* option;
        } keyed[] = {{"StoreN", window->StoreFilterLookup, "--store"},
                     {"FiscalDeviceN", window->FiscalDeviceFilterLookup, "--fiscal-device"},
                     {"UserN", window->UserFilterLookup, "--operator"}};
        for (const auto& k : keyed) {
            const int n = rec[QLatin1String(k.field)].toInt();
            if (n == 0)
                continue;
            // The lookup's item data must be the number's text. A value that no item carries gives
            // -1, and the assertion reports the field and value.
            const int index = k.lookup->findData(QString::number(n));
            ASSERT_GE(index, 0) << k.field << " " << n;
            k.lookup->setCurrentIndex(index);
            args << QLatin1String(k.option) << QString::number(n);
        }
        window->ReportButtonClick();
        ASSERT_TRUE(PumpUntil([&] { return window->LoadingState() == TLoadingState::lsLoaded; }));
        // The record's counts are keyed by the report's view name, and the window must match them.
        // More than one row is required so that the comparisons cover more than a single record.
        ASSERT_EQ(window->CurrentRecCount(),
                  rec[QStringLiteral("counts")][QString::fromUtf16(ReportDef(report->Kind).View)].toInt());
        ASSERT_GT(window->CurrentRecCount(), 1);

        // The folder is named per case, for example "sales-summary-monthStore-sqlite" or "…-pg".
        // The window's CSV is named after its title, so two engines running the same report do not
        // overwrite each other's file.
        const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(QLatin1String(c.key), QLatin1String(c.record)) +
                                            (c.type == dbSqlite ? QStringLiteral("-sqlite") : QStringLiteral("-pg")));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString windowCsv = WindowCsv(*window, folder);
        const QString toolCsv = QDir(folder).filePath(QStringLiteral("tool.csv"));
        // Runs the exporter with the window's filters plus format and output, waits at most 120 s,
        // and shows its stderr when it exits non-zero.
        QProcess p;
        p.start(QStringLiteral(AUDITOR_BIN_DIR "/auditor-export"),
                args + QStringList{"--format", "csv", "--output", toolCsv});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray written = ReadAll(windowCsv);
        // One CRLF per record plus one for the header line: 12 records give 13.
        EXPECT_EQ(written.count("\r\n"), window->CurrentRecCount() + 1);
        // The two CSV files must match byte for byte.
        EXPECT_TRUE(written == ReadAll(toolCsv)) << "the two CSV files differ";

        const QString windowXlsx = WindowWorkbook(*window);
        ASSERT_FALSE(windowXlsx.isEmpty());
        const QString toolXlsx = QDir(folder).filePath(QStringLiteral("tool.xlsx"));
        p.start(QStringLiteral(AUDITOR_BIN_DIR "/auditor-export"),
                args + QStringList{"--format", "xlsx", "--output", toolXlsx});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // `ReadWorkbook` gives one entry per sheet. The window's workbook is removed once read,
        // while the exporter's stays in the case folder.
        const QJsonArray fromWindow = ReadWorkbook(windowXlsx);
        QFile::remove(windowXlsx);
        ASSERT_EQ(fromWindow.size(), 1);
        // Header row plus one row per record, then the whole content must match the exporter's.
        EXPECT_EQ(fromWindow[0][QStringLiteral("rows")].toArray().size(), window->CurrentRecCount() + 1);
        EXPECT_TRUE(fromWindow == ReadWorkbook(toolXlsx)) << "the two workbooks differ";
        // Closing does not delete the window, since `WA_DeleteOnClose` is off; the `unique_ptr`
        // frees it when the iteration ends.
        window->close();
    }
}

} // namespace
