// A check's pass over ordered rows on a worker thread (see CheckPassUnit.h).
#include "CheckPassUnit.h"

#include "db/Exception.h"
#include "db/QueryUnit.h"
#include "db/ResultSetUnit.h"

#include <mutex>

TCheckPassRun::TCheckPassRun(std::function<void()> onFinished) : FAsync(std::move(onFinished)) {}

TCheckPassRun::~TCheckPassRun() { FAsync.Stop(); }

void TCheckPassRun::Start(TOdbcConnection& connection, TCheckPass pass, const TComputedFindings& findings,
                          std::function<void(bool)> runMode)
{
    FAsync.Stop();
    FFindings = std::make_shared<TComputedFindings>(findings);
    FAsync.Start(std::make_unique<TRunResult>(), [&connection, pass = std::move(pass), runMode = std::move(runMode),
                                                 findings = FFindings](TRunResult& run) {
        TModeScope mode(runMode);
        // The query is shared with the cancel, which may come from a thread of its own while
        // the pass reads: it interrupts the query as long as the query is there.
        auto query = std::make_shared<TQuery>(&connection, ckForwardOnly);
        {
            std::lock_guard lock(run.Mutex);
            if (run.CancelRequested)
                throw EDatabaseError(QStringLiteral("Operation cancelled"), QStringLiteral("HY008"), 0);
            run.Interrupt = [weak = std::weak_ptr<TQuery>(query)] {
                if (const std::shared_ptr<TQuery> reading = weak.lock())
                    reading->Interrupt();
            };
        }
        RunPass(pass, *query, *findings, &run.CancelRequested);
    });
}

bool TCheckPassRun::TakeFindings(std::shared_ptr<const TComputedFindings>& findings, QString& failure)
{
    std::unique_ptr<TRunResult> run = FAsync.TakeFinished();
    if (!run)
        return false;
    findings.reset();
    failure.clear();
    if (run->Failed)
        failure = run->Error;
    else
        findings = std::move(FFindings);
    FFindings.reset();
    return true;
}
