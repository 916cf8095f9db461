// bench_check_window: the overview of the checks and the check windows as a user drives them,
// on the whole period of the data: how long they take, the longest time the window's thread
// goes without handling events, the memory the process holds, and how soon a cancel is
// honoured.
//
// Usage: bench_check_window --dsn DSN --driver DESCRIPTION [options]
//   --user U --password P   login (PostgreSQL)
//   --check KEY             a check whose window is opened and run (repeatable; default
//                           unp-gaps and sale-lines, the heaviest of their groups)
//   --cancel-after S        seconds after the start of a run at which it is given up
//                           (default 3)
//   --no-overview           only the check windows
//
// One line per case:
//   RESULT case=overview seconds=... stall_s=... busy_s=... checks=N findings=F rss_kb=...
//   RESULT case=overview-cancel cancel_s=... stall_s=... busy_s=... rss_kb=...
//   RESULT case=window:KEY seconds=... stall_s=... busy_s=... records=N rss_kb=...
//   RESULT case=window-cancel:KEY cancel_s=... stall_s=... busy_s=... rss_kb=...
// and at the end
//   RESULT case=process rss_peak_kb=...
// seconds: from the click (Провери, Справка) to the end of the run (every line done; the first
// page attached). cancel_s: from the click of Отказ (Esc) to the moment the statement let go
// and the window takes a new run again. stall_s: the longest time the window's thread went
// without handling events over the case; busy_s: the most processor time it spent at one such
// stretch (its own work; the rest of a stall it waited to be run). AUDITOR_STALL_TRACE set:
// the thread's stack during every stall on standard error. rss_kb: the resident set after the case;
// rss_peak_kb: the process's peak (VmHWM). The windows are on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Exit code 2: a window failed or showed an error.

#include "BenchSupport.h"
#include "WindowBenchSupport.h"
#include "checks/CheckCatalogueUnit.h"
#include "checks/CheckFormUnit.h"
#include "checks/CheckOverviewUnit.h"
#include "db/Exception.h"
#include "db/SqlDataManagerUnit.h"
#include "db/SqlDbModelUnit.h"
#include "reports/DateFieldUnit.h"
#include "reports/RepositoryUnit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr unsigned kCaseTimeoutSeconds = 3600;

[[noreturn]] void Fail(const QString& message) { FailRun("bench_check_window", message); }

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: bench_check_window --dsn DSN --driver DESCRIPTION [--user U --password P]\n"
                         "                          [--check KEY]... [--cancel-after S] [--no-overview]\n");
    std::exit(1);
}

// Handles events until `done`, the case's longest stall noted by `probe`.
void WaitFor(const std::function<bool()>& done)
{
    alarm(kCaseTimeoutSeconds);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    alarm(0);
}

// Handles events for `seconds`.
void Idle(double seconds)
{
    const double until = Now() + seconds;
    while (Now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString dsn, driver, user, password;
    QStringList keys;
    double cancelAfter = 3;
    bool overview = true;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                Usage();
            return args[++i];
        };
        if (a == QLatin1String("--dsn")) dsn = value();
        else if (a == QLatin1String("--driver")) driver = value();
        else if (a == QLatin1String("--user")) user = value();
        else if (a == QLatin1String("--password")) password = value();
        else if (a == QLatin1String("--check")) keys << value();
        else if (a == QLatin1String("--cancel-after")) cancelAfter = value().toDouble();
        else if (a == QLatin1String("--no-overview")) overview = false;
        else Usage();
    }
    if (dsn.isEmpty() || driver.isEmpty())
        Usage();
    if (keys.isEmpty())
        keys = {QStringLiteral("unp-gaps"), QStringLiteral("sale-lines")};

    const TWindowBenchGuard guard("bench_check_window");

    TSqlDBModel model(dsn, driver);
    model.UserName = user;
    model.Password = password;
    if (model.DbType() != dbSqlite && model.DbType() != dbPostgres)
        Fail(QStringLiteral("unsupported driver ") + driver);
    TRepository repository(model.DbType());

    // The whole period of the data (read before any clock runs).
    QDate from, to;
    try {
        std::unique_ptr<TSqlDataManager> manager = TSqlDataModule::CreateManager(&model);
        manager->FastSql(QStringLiteral("SELECT min(EndDocDate) AS a, max(EndDocDate) AS b FROM SalesSummaryAudit"));
        from = QDate::fromString(manager->FastSQLField(QStringLiteral("a")).toString().left(10), Qt::ISODate);
        to = QDate::fromString(manager->FastSQLField(QStringLiteral("b")).toString().left(10), Qt::ISODate);
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    if (!from.isValid() || !to.isValid())
        Fail(QStringLiteral("the data holds no period"));
    TReportFilters whole;
    whole.FromDate = DateToDays(from);
    whole.ToDate = DateToDays(to);
    whole.RecordsPerPage = 500;

    TStallProbe stall;
    if (overview) {
        std::unique_ptr<TCheckOverviewForm> form;
        try {
            form = std::make_unique<TCheckOverviewForm>(nullptr, &model, &repository);
        } catch (const Exception& e) {
            Fail(e.Message());
        }
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1280, 800);
        form->show();
        form->FromDateField->setDate(from);
        form->ToDateField->setDate(to);
        Idle(0.5);

        // The whole run.
        stall.Restart();
        double t0 = Now();
        form->RunButton->click();
        WaitFor([&] { return !form->Running(); });
        const double seconds = Now() - t0;
        qint64 findings = 0;
        int failed = 0;
        for (const TCheckOverviewForm::TLine& line : form->Lines()) {
            findings += line.Count;
            if (line.State != TCheckOverviewForm::TLine::TState::Done) {
                ++failed;
                std::fprintf(stderr, "bench_check_window: %s: %s\n", line.Def->Key, line.Note.toUtf8().constData());
            }
        }
        if (failed)
            Fail(QStringLiteral("%1 checks did not finish").arg(failed));
        std::printf("RESULT case=overview seconds=%.6f stall_s=%.6f busy_s=%.6f checks=%zu findings=%lld rss_kb=%ld\n",
                    seconds, stall.Longest(), stall.LongestBusy(), form->Lines().size(), static_cast<long long>(findings), StatusField("VmRSS"));
        std::fflush(stdout);

        // A run given up: from Отказ until the window takes a new run.
        stall.Restart();
        form->RunButton->click();
        Idle(cancelAfter);
        t0 = Now();
        form->CancelButton->click();
        WaitFor([&] { return !form->Running() && form->RunButton->isEnabled(); });
        std::printf("RESULT case=overview-cancel cancel_s=%.6f stall_s=%.6f busy_s=%.6f rss_kb=%ld\n", Now() - t0,
                    stall.Longest(), stall.LongestBusy(),
                    StatusField("VmRSS"));
        std::fflush(stdout);
        form->close();
    }

    for (const QString& key : std::as_const(keys)) {
        const TCheckDef* def = FindCheckByKey(key);
        if (!def)
            Fail(QStringLiteral("no check ") + key);
        std::unique_ptr<TCheckForm> form;
        try {
            form = std::make_unique<TCheckForm>(nullptr, &model, &repository, *def, whole);
        } catch (const Exception& e) {
            Fail(e.Message());
        }
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1280, 800);
        form->show();
        Idle(0.5); // shown and painted before the clock runs
        const QByteArray k = key.toUtf8();

        stall.Restart();
        double t0 = Now();
        form->ReportButtonClick();
        WaitFor([&] { return !form->PageLoading(); });
        const double seconds = Now() - t0;
        if (form->LoadingState() != TLoadingState::lsLoaded)
            Fail(QStringLiteral("the window of %1 did not load").arg(key));
        std::printf("RESULT case=window:%s seconds=%.6f stall_s=%.6f busy_s=%.6f records=%d rss_kb=%ld\n",
                    k.constData(), seconds, stall.Longest(), stall.LongestBusy(), form->CurrentRecCount(), StatusField("VmRSS"));
        std::fflush(stdout);

        stall.Restart();
        form->ReportButtonClick();
        Idle(std::min(cancelAfter, seconds / 2));
        t0 = Now();
        form->CancelPageLoad();
        WaitFor([&] {
            return !form->PageLoading() && !form->LoadingPageQuery().Executing() && form->ReportButton->isEnabled();
        });
        std::printf("RESULT case=window-cancel:%s cancel_s=%.6f stall_s=%.6f busy_s=%.6f rss_kb=%ld\n", k.constData(),
                    Now() - t0, stall.Longest(), stall.LongestBusy(), StatusField("VmRSS"));
        std::fflush(stdout);
        form->close();
    }
    std::printf("RESULT case=process rss_peak_kb=%ld\n", StatusField("VmHWM"));
    return 0;
}
