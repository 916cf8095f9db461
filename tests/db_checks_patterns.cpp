// The pattern checks on scratch sales whose figures the tests choose: an operator whose sales
// come to round amounts far more often than his colleagues', one with a few round sales more
// than they (chance, not flagged), and the significance level shared by all the tests.
#include "CheckScratchFixture.h"

namespace {

// Four operators of one store, 200 sales each on 2026-03-02: whole-lev amounts for `round`
// of them (amounts like 7.00, never multiples of 5), the others with stotinki.
void FillRoundAmounts(TScratchViews& views, const QString& day, const std::map<int, int>& round)
{
    QStringList rows;
    for (const auto& [user, count] : round)
        for (int i = 0; i < 200; ++i) {
            const int lev = 6 + i % 3 + (i % 5 == 4 ? 1 : 0); // 6..9, no multiple of 5 but 10 never reached
            const QString amount = i < count ? QStringLiteral("%1.00").arg(lev == 5 ? 6 : lev)
                                             : QStringLiteral("%1.%2").arg(lev).arg(10 + i % 80);
            rows << QStringLiteral("(1, 'Обект', %1, 1, %2, %3)").arg(user).arg(day, amount);
        }
    views.Sql(QStringLiteral("insert into SalesSummaryAudit values ") + rows.join(u','));
}

} // namespace

TEST_P(ChecksOnScratch, RoundAmountsOfOneOperatorStandOut)
{
    const auto db = Db();
    TScratchViews views(*db, {QStringLiteral("create table SalesSummaryAudit (StoreN integer, StoreName varchar(30), "
                                             "UserN integer, FiscalDeviceN integer, EndDocDate date, "
                                             "TotalSumWithVAT numeric(12,2))"),
                              QStringLiteral("create table UsersAudit (UserID integer, UserName varchar(30))")});
    views.Sql(QStringLiteral("insert into UsersAudit values (1, 'Иван'), (2, 'Петър'), (3, 'Мария'), (4, 'Елена')"));
    // 2–3 % whole leva for three, 7 % for the fourth: chance could give him that many once in
    // a few thousand runs, which is under the default level shared by the 12 tests.
    FillRoundAmounts(views, Day("2026-03-02"), {{1, 4}, {2, 4}, {3, 6}, {4, 14}});
    const TCheckDef& def = Check("round-amounts");
    const std::vector<TRow> found = Findings(*db, def);
    EXPECT_EQ(Keys(def, found), QStringList{QStringLiteral("Обект|4|Цели левове")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].value(QStringLiteral("RoundSales")), QStringLiteral("14"));
    EXPECT_EQ(found[0].value(QStringLiteral("Sales")), QStringLiteral("200"));
    EXPECT_EQ(found[0].value(QStringLiteral("UserName")), QStringLiteral("Елена"));
    // The level is shared by the 12 tests (4 operators, 3 kinds of round amount): a level
    // whose twelfth lies just under the finding's chance flags nothing, just over it flags it.
    const double chance = found[0].value(QStringLiteral("Chance")).toDouble();
    ASSERT_GT(chance, 0);
    for (const auto& [factor, flagged] : {std::pair{0.9, false}, std::pair{1.1, true}}) {
        TCheckParams params;
        params.Level = chance * 12 * factor;
        EXPECT_EQ(Findings(*db, def, {}, params).size(), flagged ? 1u : 0u) << factor;
    }
    // The operator filter shows his findings only; the others are still what he is measured by.
    TReportFilters other;
    other.UserN = 3;
    EXPECT_TRUE(Findings(*db, def, other).empty());
    TReportFilters his;
    his.UserN = 4;
    EXPECT_EQ(Findings(*db, def, his).size(), 1u);
}
