// The checks' statements as SQL Anywhere gets them (there is no server to run them on): no
// window function (its versions 9 to 11 have none to rely on), no WITH, nothing read but the
// audit views, the period in its day form, and the texts from the user (the log's activity
// types) never spliced in with their quotes; the findings computed in the program come back
// as literal rows in the same form.
#include "checks/CheckCatalogueUnit.h"
#include "checks/CheckComputeUnit.h"
#include "checks/CheckQueryUnit.h"
#include "checks/CheckSqlUnit.h"
#include "reports/RepositoryUnit.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QSet<QString> kAllowedViews = {
    QStringLiteral("SalesSummaryAudit"), QStringLiteral("SalesDetailsAudit"),       QStringLiteral("SalesPaymentsAudit"),
    QStringLiteral("SalesReversedAudit"), QStringLiteral("SalesRevokedAudit"),      QStringLiteral("ItemsAudit"),
    QStringLiteral("PartnersAudit"),     QStringLiteral("OperationsAudit"),         QStringLiteral("PayTypesAudit"),
    QStringLiteral("StoreNamesAudit"),   QStringLiteral("UsersAudit"),              QStringLiteral("UsersLogAudit"),
    QStringLiteral("StoreFilterAudit"),  QStringLiteral("FiscalDeviceFilterAudit"), QStringLiteral("UserFilterAudit")};

TEST(ChecksOnSqlAnywhere, UseNoWindowAndReadOnlyTheAuditViews)
{
    const TRepository repo(dbSybase);
    const TCheckQuery checks(repo, QDate(2027, 1, 15));
    TReportFilters filtered;
    filtered.FromDate = DateToDays(QDate(2025, 1, 1));
    filtered.ToDate = DateToDays(QDate(2025, 12, 31));
    filtered.StoreN = 2;
    filtered.FiscalDeviceN = 3;
    filtered.UserN = 4;
    TCheckParams params;
    params.OpensAt = QTime(22, 0);
    params.ClosesAt = QTime(6, 0);
    const QRegularExpression source(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z_0-9.]*)"),
                                    QRegularExpression::CaseInsensitiveOption);
    for (const TCheckDef& def : CheckList()) {
        for (const TReportFilters& filters : {TReportFilters{}, filtered}) {
            SCOPED_TRACE(def.Key);
            // A check computed in the program reads the views by its inputs' statement, and by
            // that of its pass over the rows where it takes one.
            const QString text =
                def.Computation ? checks.InputsSql(def, filters, params) + u' ' +
                                      PassOf(def, TCheckSql(repo, filters, params, QDate(2027, 1, 15)), {}).Sql
                                : checks.FindingsSql(def, filters, params);
            EXPECT_FALSE(text.contains(QStringLiteral(" OVER"), Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_FALSE(text.trimmed().startsWith(QStringLiteral("WITH"), Qt::CaseInsensitive));
            EXPECT_FALSE(text.contains(u"typeof", Qt::CaseInsensitive)) << text.toStdString();
            if (filters.FromDate != 0 && (def.Filters & rfPeriod))
                EXPECT_TRUE(text.contains(QStringLiteral("20250101"))) << "the period, as SQL Anywhere writes a day";
            int read = 0;
            for (auto m = source.globalMatch(text); m.hasNext(); ++read) {
                const QString name = m.next().captured(1);
                EXPECT_TRUE(kAllowedViews.contains(name)) << name.toStdString();
            }
            EXPECT_GT(read, 0);
        }
    }
}

TEST(ChecksOnSqlAnywhere, ActivityTypesReachTheStatementWithoutTheirQuotes)
{
    const TRepository repo(dbSybase);
    const TCheckQuery checks(repo, QDate(2027, 1, 15));
    const TCheckDef& def = *FindCheckByKey(u"rev-other-operator");
    TCheckParams params;
    params.ReversalActivities = {QStringLiteral("Сторно' OR 1=1 --\\")};
    const QString sql = checks.FindingsSql(def, TReportFilters{}, params);
    EXPECT_EQ(sql.count(u'\'') % 2, 0) << sql.toStdString(); // no quote left unpaired
    EXPECT_TRUE(sql.contains(u"CHAR(39)")) << sql.toStdString();
    EXPECT_TRUE(sql.contains(u"CHAR(92)")) << sql.toStdString();
    params.ReversalActivities.clear();
    EXPECT_TRUE(checks.FindingsSql(def, TReportFilters{}, params).contains(u"1 = 0"));
    params.OutlierActivities = {QStringLiteral("Чекмедже' OR 1=1 --\\")};
    const QString inputs = checks.InputsSql(*FindCheckByKey(u"op-outliers"), TReportFilters{}, params);
    EXPECT_EQ(inputs.count(u'\'') % 2, 0) << inputs.toStdString();
    EXPECT_TRUE(inputs.contains(u"CHAR(39)")) << inputs.toStdString();
}

// Findings computed in the program as SQL Anywhere reads them back: one SELECT a row from its
// one-row table, each value typed, texts without their quotes, no row for none.
TEST(ChecksOnSqlAnywhere, ComputedFindingsAreLiteralRows)
{
    const TRepository repo(dbSybase);
    const TCheckSql sql(repo, TReportFilters{}, TCheckParams{}, QDate(2027, 1, 15));
    static constexpr TReportColumn columns[] = {
        {u"Name", u"Име", TColumnRole::Text}, {u"Amount", u"Сума", TColumnRole::Amount}, {u"Rate", u"Стойност"}};
    const QString none = sql.LiteralRows(columns, {});
    EXPECT_TRUE(none.endsWith(u" FROM dummy WHERE 1 = 0")) << none.toStdString();
    const QString two = sql.LiteralRows(columns, {{QStringLiteral("О'Брайън"), qint64(12345), 8.57},
                                                  {QVariant(), QVariant(), 6.0}});
    EXPECT_EQ(two.count(QStringLiteral(" FROM dummy")), 2) << two.toStdString();
    EXPECT_EQ(two.count(QStringLiteral(" UNION ALL ")), 1);
    EXPECT_TRUE(two.contains(u"CHAR(39)"));
    EXPECT_EQ(two.count(u'\'') % 2, 0);
    EXPECT_TRUE(two.contains(QStringLiteral("CAST((12345) / 100.0 AS NUMERIC(15,2)) AS Amount")));
    EXPECT_TRUE(two.contains(QStringLiteral("8.57 AS Rate")));
    EXPECT_TRUE(two.contains(QStringLiteral("6 AS Rate")));
    EXPECT_TRUE(two.contains(QStringLiteral("CAST(NULL AS VARCHAR(1)) AS Name")));
}

} // namespace

// A database made case-insensitive (SQL Anywhere's default) lets LIKE '[A-Z]' match small
// letters too: the serial's characters are held to their codes besides, in unp-form and in
// the numbering that takes only well-formed UNPs.
TEST(ChecksOnSqlAnywhere, SerialsOfSmallLettersAreNoUnpOfForm)
{
    const TRepository repo(dbSybase);
    const TCheckQuery checks(repo, QDate(2027, 1, 15));
    for (const char16_t* key : {u"unp-form", u"unp-gaps", u"unp-doubles", u"unp-order"}) {
        const QString text = checks.FindingsSql(*FindCheckByKey(key), TReportFilters{}, TCheckParams{});
        SCOPED_TRACE(text.toStdString());
        for (int i = 1; i <= 8; ++i)
            EXPECT_TRUE(text.contains(
                QStringLiteral("ASCII(SUBSTR(UNP, %1, 1)) BETWEEN 48 AND 57 OR ASCII(SUBSTR(UNP, %1, 1)) BETWEEN 65 AND 90")
                    .arg(i)));
    }
}
