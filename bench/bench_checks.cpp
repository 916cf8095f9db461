// bench_checks: the statements of the audit checks, run through the program's own data
// layer (data manager, TQuery) as the check windows and the overview run them; the runner
// and its options are StatementBench.h's.
//
// Three statements a check, on the whole data with the default parameters, the day of the
// check fixed so that every run reads the same: KEY.overview, the overview's count and
// amount; KEY.count and KEY.page, the count and first page of 500 findings its window runs.
// A check computed in the program has a fourth before them, KEY.inputs: the aggregates it
// reads (the rest is the program's computation, and findings given back as literal rows). A
// sample's findings are sales chosen by figures computed from those inputs: the benchmark
// fixes them (25 positions; a start and an interval), so that its page numbers or cumulates
// every sale as a run does.

#include "StatementBench.h"
#include "checks/CheckCatalogueUnit.h"
#include "checks/CheckComputeUnit.h"
#include "checks/CheckQueryUnit.h"
#include "reports/RepositoryUnit.h"

#include <QDate>

namespace {

constexpr int kPageSize = 500; // the window's default page size
const QDate kCheckDay(2027, 1, 15);

// What a sample's statement is made from, fixed: positions for sample-random, a start and an
// interval (1 stotinka, 100,000 лв.) for sample-mus; nothing for the other computed checks,
// whose findings come to a few literal rows.
std::shared_ptr<const TComputedFindings> FixedFindings(const TCheckDef& def)
{
    auto computed = std::make_shared<TComputedFindings>();
    if (QLatin1StringView(def.Key) == QLatin1StringView("sample-random"))
        for (qint64 k = 0; k < 25; ++k)
            computed->Rows.push_back({1 + k * 39999});
    if (QLatin1StringView(def.Key) == QLatin1StringView("sample-mus"))
        computed->Figures = {1, 10'000'000};
    return computed;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<TBenchStatement> table;
    for (const TCheckDef& def : CheckList()) {
        const QString key = QString::fromLatin1(def.Key);
        const auto statement = [&def](bool overview, bool count) {
            return [&def, overview, count](TDbType dialect, int) {
                const TRepository repository(dialect);
                TCheckQuery query(repository, kCheckDay);
                if (def.Computation)
                    query.SetComputed(FixedFindings(def));
                TReportFilters filters;
                filters.RecordsPerPage = kPageSize;
                if (overview)
                    return query.OverviewSql(def, filters, TCheckParams{});
                QString page, countSql;
                query.FillQuery(def, filters, TCheckParams{}, page, countSql);
                return count ? countSql : page;
            };
        };
        if (def.Computation)
            table.push_back({key + QStringLiteral(".inputs"), false, [&def](TDbType dialect, int) {
                                 const TRepository repository(dialect);
                                 return TCheckQuery(repository, kCheckDay)
                                     .InputsSql(def, TReportFilters{}, TCheckParams{});
                             }});
        table.push_back({key + QStringLiteral(".overview"), false, statement(true, false)});
        table.push_back({key + QStringLiteral(".count"), true, statement(false, true)});
        table.push_back({key + QStringLiteral(".page"), false, statement(false, false)});
    }
    return RunStatementBench(argc, argv, "bench_checks", table);
}
