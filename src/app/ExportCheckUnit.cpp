// A check's findings as auditor-export writes them (see ExportCheckUnit.h).
#include "app/ExportCheckUnit.h"

#include "checks/CheckComputeUnit.h"
#include "checks/CheckQueryUnit.h"
#include "checks/CheckSqlUnit.h"
#include "checks/CheckRunWordsUnit.h"

// The seed is fixed here, before the job is built, so the statements and the lines captured below
// all carry the same seed; a seed given on the command line is kept as it is.
TExportJob CheckExportJob(TSqlDataManager& manager, const TRepository& repository, const TCheckDef& def,
                          const TReportFilters& filters, TCheckParams params, QDate today)
{
    // A sample without a seed takes one at random, said in the export's lines.
    if ((def.Params & cpSeed) && params.Seed == 0)
        params.Seed = TCheckParams::RandomSeed();
    TExportJob job;
    job.Title = QString::fromUtf16(def.Title);
    TCheckQuery query(repository, today);
    // Only a computed check reads its inputs now, on the connection of `manager`. Its findings go
    // to the query, so the count and the page statements that FillQuery makes run over those rows.
    if (def.Computation)
        query.SetComputed(ComputeFindings(def, TCheckSql(repository, filters, params, today), manager));
    query.FillQuery(def, filters, params, job.Sql, job.CountSql);
    job.Filters = filters;
    job.ComputedTypes = ComputedColumnTypes(def.Grid);
    // Both lambdas hold `def` by reference and copy the filters and the parameters, seed included,
    // so `def` must outlive the job.
    job.SubjectWords = [&def, filters, params](const TLookupName& nameOf) {
        return CheckRunWords(def, filters, params, nameOf);
    };
    job.Conditions = [&def, filters, params](const TLookupName& nameOf) {
        return CheckExportConditions(def, filters, params, nameOf);
    };
    return job;
}

QString BundleCheckFileName(const TCheckDef& def, TExportKind kind)
{
    // For example, key "unp-gaps" gives "check-unp-gaps.xlsx" for ekExcel; every other kind gives
    // the .csv name.
    return QStringLiteral("check-") + QLatin1String(def.Key) +
           (kind == ekExcel ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}

