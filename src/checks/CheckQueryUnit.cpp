// The statements of a check as they are run (see CheckQueryUnit.h).
#include "CheckQueryUnit.h"

#include "CheckComputeUnit.h"
#include "CheckSqlUnit.h"

// Keeps a reference to the repository, which must outlive this object, and the day passed as today
// for every statement it builds.
TCheckQuery::TCheckQuery(const TRepository& repository, QDate today) : FRepository(repository), FToday(today) {}

QString TCheckQuery::InputsSql(const TCheckDef& def, const TReportFilters& filters, const TCheckParams& params) const
{
    // A check with no computation has no input statement, so the result is empty text.
    if (!def.Computation)
        return {};
    return def.Computation->InputsSql(TCheckSql(FRepository, filters, params, FToday));
}

QString TCheckQuery::FindingsSql(const TCheckDef& def, const TReportFilters& filters,
                                 const TCheckParams& params) const
{
    TCheckSql sql(FRepository, filters, params, FToday);
    // The pointer to the current computed findings is handed to the builder before it writes the
    // statement.
    sql.SetComputed(FComputed.get());
    return def.Build(sql);
}

QString TCheckQuery::Source(const TCheckDef& def, const TReportFilters& filters, const TCheckParams& params) const
{
    // Wrapping the findings as derived table f lets the grid, totals and overview statements
    // select from them as from a view.
    return u'(' + FindingsSql(def, filters, params) + QStringLiteral(") f");
}

void TCheckQuery::FillQuery(const TCheckDef& def, const TReportFilters& filters, const TCheckParams& params,
                            QString& pageSql, QString& countSql) const
{
    const QString find = FRepository.FindTerm(def.Grid, filters.FindText);
    // The find term gets its WHERE only when the find text yields one.
    FRepository.FillQueryFrom(def.Grid, Source(def, filters, params),
                              find.isEmpty() ? QString() : QStringLiteral("WHERE ") + find, pageSql, countSql,
                              filters);
}

QString TCheckQuery::TotalsSql(const TCheckDef& def, const TReportFilters& filters, const TCheckParams& params) const
{
    const QString find = FRepository.FindTerm(def.Grid, filters.FindText);
    return FRepository.TotalsQueryFrom(def.Grid, Source(def, filters, params),
                                       find.isEmpty() ? QString() : QStringLiteral("WHERE ") + find);
}

QString TCheckQuery::OverviewSql(const TCheckDef& def, const TReportFilters& filters,
                                 const TCheckParams& params) const
{
    QString sums;
    // Only the amount column is summed, through a copy of the grid whose column list points at
    // that one column. For item-inactive, index 10 sums CostSum; with -1 the statement is just the
    // count.
    if (def.AmountColumn >= 0) {
        TReportDef amountOnly = def.Grid;
        amountOnly.Columns = &def.Grid.Columns[def.AmountColumn];
        amountOnly.ColumnCount = 1;
        sums = QStringLiteral(", ") + FRepository.TotalsSelectList(amountOnly);
    }
    return QStringLiteral("SELECT count(*)") + sums + QStringLiteral(" FROM ") + Source(def, filters, params);
}
