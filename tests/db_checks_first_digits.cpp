// The first-two-digit test on scratch sales whose amounts follow Benford's law exactly (one
// amount at each of 900 even steps of the logarithm from 10 to 100 лв.), with a cluster planted
// in one store: what is flagged, its figures, the level shared by every pair and scope, the
// store filter, the amounts not counted, and the sales the evidence finds.
#include "CheckScratchFixture.h"

#include "checks/CheckSqlUnit.h"

#include <cmath>

namespace {

// 900 amounts in stotinki whose first two digits come in Benford's shares, to within one.
std::vector<qint64> BenfordAmounts()
{
    std::vector<qint64> cents;
    for (int i = 0; i < 900; ++i)
        cents.push_back(std::llround(std::pow(10.0, 1.0 + (i + 0.5) / 900) * 100));
    return cents;
}

int Pair(qint64 cents) { return QString::number(cents).left(2).toInt(); }

QString Lev(qint64 cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

struct TFirstDigitsData {
    std::vector<qint64> StoreB; // every amount of store Б counted
};

// Store А ("Обект А"): the 900 amounts and some that are not counted or count for little;
// store Б: the 900 and 15 more at 48.10–48.24 лв.
TFirstDigitsData FillFirstDigits(TScratchViews& views, const QString& day)
{
    TFirstDigitsData data;
    QStringList rows;
    const auto add = [&](int store, const QString& amount) {
        rows << QStringLiteral("(%1, '%2', %3, 1, 1, %4)")
                    .arg(store)
                    .arg(store == 1 ? QStringLiteral("Обект А") : QStringLiteral("Обект Б"))
                    .arg(rows.size() + 1)
                    .arg(day + QStringLiteral(", ") + amount);
    };
    for (const qint64 c : BenfordAmounts()) {
        add(1, Lev(c));
        add(2, Lev(c));
        data.StoreB.push_back(c);
    }
    for (int i = 0; i < 15; ++i) {
        add(2, Lev(4810 + i));
        data.StoreB.push_back(4810 + i);
    }
    // Under 10 лв., returned and missing amounts are not counted; 4,800,000 лв. counts at 48.
    for (const char* amount : {"9.99", "0.48", "-48.00", "NULL", "4800000.00"})
        add(1, QString::fromLatin1(amount));
    views.Sql(QStringLiteral("insert into SalesSummaryAudit values ") + rows.join(u','));
    return data;
}

std::unique_ptr<TScratchViews> SalesViews(TSqlDataManager& db)
{
    return std::make_unique<TScratchViews>(
        db, QStringList{QStringLiteral("create table SalesSummaryAudit (StoreN integer, StoreName varchar(30), "
                                       "UNP integer, UserN integer, FiscalDeviceN integer, EndDocDate date, "
                                       "TotalSumWithVAT numeric(12,2))")});
}

} // namespace

TEST_P(ChecksOnScratch, FirstDigitsFlagTheClusterWhereItStandsOut)
{
    const auto db = Db();
    const auto views = SalesViews(*db);
    const TFirstDigitsData data = FillFirstDigits(*views, Day("2026-03-02"));
    const TCheckDef& def = Check("first-digits");

    // 23 sales at 48 of store Б's 915, where Benford expects 8.2: one chance in 70,000, under
    // the default level shared by 270 tests (90 pairs, 3 scopes). Over both stores the same
    // 15 are lost among 1,816 amounts (chance 0.0003): not flagged.
    const std::vector<TRow> found = Findings(*db, def);
    EXPECT_EQ(Keys(def, found), QStringList{QStringLiteral("Обект Б|48")});
    ASSERT_EQ(found.size(), 1u);
    qint64 count = 0, cents = 0;
    for (const qint64 c : data.StoreB)
        if (Pair(c) == 48) {
            ++count;
            cents += c;
        }
    const TRow& row = found[0];
    EXPECT_EQ(row.value(QStringLiteral("Sales")), QString::number(count));
    EXPECT_EQ(count, 23);
    EXPECT_EQ(row.value(QStringLiteral("Amounts")), QStringLiteral("915"));
    EXPECT_EQ(row.value(QStringLiteral("StoreN")), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("Amount")).toDouble() * 100, double(cents));
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("Expected")).toDouble(), 0.9);
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("Share")).toDouble(), 2.51);
    EXPECT_EQ(row.value(QStringLiteral("Conformity")), QStringLiteral("близко съответствие"));

    // The level is shared by the 270 tests: a level whose share lies just under the finding's
    // chance flags nothing, just over it flags it.
    const double chance = row.value(QStringLiteral("Chance")).toDouble();
    ASSERT_GT(chance, 0.00001);
    for (const auto& [factor, flagged] : {std::pair{0.9, false}, std::pair{1.1, true}}) {
        TCheckParams params;
        params.Level = chance * 270 * factor;
        EXPECT_EQ(Findings(*db, def, {}, params).size(), flagged ? 1u : 0u) << factor;
    }

    // A store filter tests that store alone, with no test over all stores.
    TReportFilters onlyA;
    onlyA.StoreN = 1;
    EXPECT_TRUE(Findings(*db, def, onlyA).empty());
    TReportFilters onlyB;
    onlyB.StoreN = 2;
    EXPECT_EQ(Keys(def, Findings(*db, def, onlyB)), QStringList{QStringLiteral("Обект Б|48")});

    // A level loose enough flags the whole too, named as such, with no store number; store А
    // counts the 900 and 4,800,000 лв. only.
    TCheckParams loose;
    loose.Level = 0.5;
    const std::vector<TRow> all = Findings(*db, def, {}, loose);
    EXPECT_EQ(Keys(def, all), (QStringList{QStringLiteral("Всички обекти|48"), QStringLiteral("Обект Б|48")}));
    for (const TRow& r : all)
        if (r.value(QStringLiteral("StoreName")) == u"Всички обекти") {
            EXPECT_EQ(r.value(QStringLiteral("StoreN")), QString());
            EXPECT_EQ(r.value(QStringLiteral("Amounts")), QStringLiteral("1816"));
            EXPECT_EQ(r.value(QStringLiteral("Sales")), QString::number(count + 8 + 1));
        }
}

TEST_P(ChecksOnScratch, FirstDigitsEvidenceIsTheSalesCounted)
{
    const auto db = Db();
    const auto views = SalesViews(*db);
    FillFirstDigits(*views, Day("2026-03-02"));
    const TCheckDef& def = Check("first-digits");
    TCheckParams loose;
    loose.Level = 0.5;
    const TRepository repo(GetParam());
    const TCheckSql sql(repo, TReportFilters{}, loose, kCheckDay);
    const std::vector<TRow> found = Findings(*db, def, {}, loose);
    ASSERT_EQ(found.size(), 2u);
    for (const TRow& row : found) {
        SCOPED_TRACE(row.value(QStringLiteral("StoreName")).toStdString());
        const QString storeN = row.value(QStringLiteral("StoreN"));
        const TEvidenceQuery evidence =
            def.EvidenceQuery(sql, {storeN.isEmpty() ? QVariant() : QVariant(storeN.toLongLong()),
                                    QVariant(row.value(QStringLiteral("Digits")))});
        TQuery q(&db->OpenConnection(), ckStatic);
        q.SetSQL(QStringLiteral("select count(*), sum(TotalSumWithVAT) from SalesSummaryAudit where ") +
                 evidence.Condition);
        q.Params = evidence.Params;
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), row.value(QStringLiteral("Sales")));
        EXPECT_DOUBLE_EQ(q.Fields(1).AsString().toDouble(), row.value(QStringLiteral("Amount")).toDouble());
    }
}
