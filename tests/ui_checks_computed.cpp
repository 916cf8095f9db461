// The window of a check computed in the program: it reads its inputs before its first page,
// pages, sums and shows the rows behind its findings as any check, and its reading can be
// given up or the window closed while it reads.
#include "CheckWindowFixture.h"

#include "checks/CheckChartUnit.h"
#include "reports/TotalsRowUnit.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QImage>
#include <QTemporaryDir>

#include <QJsonArray>

namespace {

const TCheckDef& OpOutliers() { return *FindCheckByKey(u"op-outliers"); }

// The one operator the demo planted, as expected.json records him ("store|operator|measure").
QStringList PlantedOutlier()
{
    const QJsonArray keys =
        ExpectedNumbers().value(QStringLiteral("checks")).toObject().value(QStringLiteral("op-outliers")).toArray();
    return keys.size() == 1 ? keys[0].toString().split(u'|') : QStringList{};
}

} // namespace

TEST_F(CheckWindow, AComputedCheckFindsPagesSumsAndShowsItsOperator)
{
    TReportFilters whole;
    whole.FromDate = DateToDays(QDate(2025, 1, 1));
    whole.ToDate = DateToDays(QDate(2026, 12, 31));
    const QStringList planted = PlantedOutlier();
    ASSERT_EQ(planted.size(), 3);
    for (TDbType type : {dbSqlite, dbPostgres}) {
        SCOPED_TRACE(type == dbSqlite ? "sqlite" : "postgres");
        auto form = OpenCheck(type, type == dbSqlite ? kSqliteDsn : kPostgresDsn, OpOutliers(), &whole);
        form->ReportButtonClick();
        ASSERT_TRUE(WaitIdle(*form));
        ASSERT_EQ(form->CurrentRecCount(), 1);
        EXPECT_EQ(Column(*form, 0), QStringList{planted[0]});
        EXPECT_EQ(Column(*form, 1), QStringList{planted[1]});
        EXPECT_EQ(Column(*form, 2), QStringList{planted[2]});
        // The amount the finding involves is the totals row's.
        const int amount = OpOutliers().AmountColumn;
        EXPECT_EQ(form->TotalsRow->Cells()[size_t(amount)].Text, Column(*form, amount).front());
        // The operator behind the finding and his log.
        form->ReportDBGrid->setCurrentIndex(form->DataSource().index(0, 0));
        ASSERT_TRUE(form->ShowEvidence());
        ASSERT_TRUE(PumpUntil([&] { return !form->Evidence()->Loading(); }));
        const auto& tabs = form->Evidence()->Tabs();
        ASSERT_FALSE(tabs.empty());
        EXPECT_EQ(tabs[0].Kind, rkUsers);
        EXPECT_EQ(tabs[0].Count, 1);
        // A higher threshold: the window reads again and finds none.
        form->ParamsPanel()->ScoreField->setText(QStringLiteral("50"));
        form->ReportButtonClick();
        ASSERT_TRUE(WaitIdle(*form));
        EXPECT_EQ(form->CurrentRecCount(), 0);
        EXPECT_EQ(form->Params().OutlierScore, 50);
    }
}

// The picture of the flagged operator's store holds the figures of the finding: his rate
// among his colleagues', the median and the threshold; it is saved as PNG and SVG.
TEST_F(CheckWindow, AComputedCheckDrawsItsFindingsFigures)
{
    TReportFilters whole;
    whole.FromDate = DateToDays(QDate(2025, 1, 1));
    whole.ToDate = DateToDays(QDate(2026, 12, 31));
    auto form = OpenCheck(dbPostgres, kPostgresDsn, OpOutliers(), &whole);
    ASSERT_TRUE(form->Charts());
    EXPECT_EQ(form->Charts()->Current(), -1);
    form->ReportButtonClick();
    ASSERT_TRUE(WaitIdle(*form));
    ASSERT_EQ(form->CurrentRecCount(), 1);
    TCheckChartPanel& panel = *form->Charts();
    const QString title = Column(*form, 0).front() + QStringLiteral(": ") + Column(*form, 2).front();
    const auto it = std::find_if(panel.Charts().begin(), panel.Charts().end(),
                                 [&](const TCheckChart& c) { return c.Title == title; });
    ASSERT_NE(it, panel.Charts().end()) << title.toStdString();
    panel.SetCurrent(int(it - panel.Charts().begin()));
    ASSERT_TRUE(panel.CurrentChart());
    Shot(*form, "check-op-outliers.png");
    // The operator's bar is his rate; the marks are the group's median and the threshold.
    const QString user = Column(*form, 1).front();
    const int bar = int(it->Categories.indexOf(user));
    ASSERT_GE(bar, 0);
    EXPECT_TRUE(it->Labels.value(bar).endsWith(Column(*form, 3).front())); // his name in the tooltip
    ASSERT_LT(bar, it->Categories.size());
    ASSERT_EQ(it->Series.size(), 1u);
    EXPECT_EQ(QString::number(it->Series[0].Values[size_t(bar)], 'f', 2), Column(*form, 6).front());
    ASSERT_EQ(it->Marks.size(), 2u);
    EXPECT_EQ(QString::number(it->Marks[0].Value, 'f', 2), Column(*form, 7).front());
    EXPECT_GT(it->Series[0].Values[size_t(bar)], it->Marks[1].Value); // above the threshold
    // The chart shown holds the same figures.
    const QList<QAbstractSeries*> series = panel.CurrentChart()->series();
    ASSERT_EQ(series.size(), 3); // the bars and the two marks
    const auto* bars = qobject_cast<QBarSeries*>(series[0]);
    ASSERT_TRUE(bars);
    EXPECT_DOUBLE_EQ(bars->barSets()[0]->at(bar), it->Series[0].Values[size_t(bar)]);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png")), svg = dir.filePath(QStringLiteral("chart.svg"));
    ASSERT_TRUE(panel.SavePng(png));
    ASSERT_TRUE(panel.SaveSvg(svg));
    const QImage image(png);
    EXPECT_GE(image.width(), 300);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(Column(*form, 2).front().toHtmlEscaped().toUtf8()));
    EXPECT_FALSE(panel.SavePng(dir.filePath(QStringLiteral("no/such/folder/chart.png"))));
}

// The store whose takings are made up: found on both engines, its digits drawn with the
// expected count across them, the takings of every store a day over the period, and the store
// behind the finding.
TEST_F(CheckWindow, TheMadeUpTakingsAreFoundAndDrawn)
{
    TReportFilters whole;
    whole.FromDate = DateToDays(QDate(2025, 1, 1));
    whole.ToDate = DateToDays(QDate(2026, 12, 31));
    const QJsonArray planted =
        ExpectedNumbers().value(QStringLiteral("checks")).toObject().value(QStringLiteral("last-digit")).toArray();
    ASSERT_EQ(planted.size(), 1);
    for (TDbType type : {dbSqlite, dbPostgres}) {
        SCOPED_TRACE(type == dbSqlite ? "sqlite" : "postgres");
        auto form = OpenCheck(type, type == dbSqlite ? kSqliteDsn : kPostgresDsn, *FindCheckByKey(u"last-digit"), &whole);
        form->ReportButtonClick();
        ASSERT_TRUE(WaitIdle(*form));
        ASSERT_EQ(form->CurrentRecCount(), 1);
        EXPECT_EQ(Column(*form, 0), QStringList{planted[0].toString()});
        const qint64 days = Column(*form, 2).front().toLongLong();
        const TCheckChartPanel& panel = *form->Charts();
        // The takings a day come first, one line a store over the same days.
        ASSERT_GE(panel.Charts().size(), 3u);
        const TCheckChart& takings = panel.Charts()[0];
        EXPECT_EQ(takings.Kind, TCheckChart::TKind::Lines);
        EXPECT_TRUE(takings.DateCategories);
        const QDate first = QDate::fromString(takings.Categories.front(), Qt::ISODate);
        EXPECT_TRUE(first.isValid() && first.year() == 2025 && first.month() == 1) << first.toString().toStdString();
        EXPECT_GE(takings.Series.size(), 9u);
        for (const auto& line : takings.Series)
            EXPECT_EQ(line.Values.size(), size_t(takings.Categories.size()));
        // The store's digits add up to its days, against an even tenth of them.
        const auto digits = std::find_if(panel.Charts().begin(), panel.Charts().end(), [&](const TCheckChart& c) {
            return c.Title.startsWith(planted[0].toString());
        });
        ASSERT_NE(digits, panel.Charts().end());
        double sum = 0;
        for (double v : digits->Series[0].Values)
            sum += v;
        EXPECT_EQ(sum, double(days));
        ASSERT_EQ(digits->Marks.size(), 1u);
        EXPECT_DOUBLE_EQ(digits->Marks[0].Value, double(days) / 10);
        form->Charts()->SetCurrent(int(digits - panel.Charts().begin()));
        if (type == dbSqlite)
            Shot(*form, "check-last-digit.png");
        form->Charts()->SetCurrent(0);
        ASSERT_TRUE(form->Charts()->CurrentChart());
        if (type == dbSqlite)
            Shot(*form, "check-takings.png");
        // The store behind the finding.
        form->ReportDBGrid->setCurrentIndex(form->DataSource().index(0, 0));
        ASSERT_TRUE(form->ShowEvidence());
        ASSERT_TRUE(PumpUntil([&] { return !form->Evidence()->Loading(); }));
        ASSERT_EQ(form->Evidence()->Tabs().size(), 1u);
        EXPECT_EQ(form->Evidence()->Tabs()[0].Kind, rkStores);
        EXPECT_EQ(form->Evidence()->Tabs()[0].Count, 1);
    }
}

// The cluster of sales at one amount: found on both engines in its store and over all stores,
// the store's digits drawn as shares against Benford's curve, and the sales behind the finding
// are those it counts.
TEST_F(CheckWindow, TheClusterAtOneAmountIsFoundDrawnAndItsSalesShown)
{
    TReportFilters whole;
    whole.FromDate = DateToDays(QDate(2025, 1, 1));
    whole.ToDate = DateToDays(QDate(2026, 12, 31));
    QStringList planted;
    for (const QJsonValue& v :
         ExpectedNumbers().value(QStringLiteral("checks")).toObject().value(QStringLiteral("first-digits")).toArray())
        if (v.toString().endsWith(QStringLiteral("|48")) && !v.toString().startsWith(QStringLiteral("Всички")))
            planted << v.toString().section(u'|', 0, 0);
    ASSERT_EQ(planted.size(), 1);
    const TCheckDef& def = *FindCheckByKey(u"first-digits");
    for (TDbType type : {dbSqlite, dbPostgres}) {
        SCOPED_TRACE(type == dbSqlite ? "sqlite" : "postgres");
        auto form = OpenCheck(type, type == dbSqlite ? kSqliteDsn : kPostgresDsn, def, &whole);
        form->ReportButtonClick();
        ASSERT_TRUE(WaitIdle(*form));
        const QStringList stores = Column(*form, 0), digits = Column(*form, 1);
        const int row = int(std::find_if(stores.begin(), stores.end(), [&](const QString& s) { return s == planted[0]; }) -
                            stores.begin());
        ASSERT_LT(row, stores.size());
        EXPECT_EQ(digits[row], QStringLiteral("48"));
        // The store's picture: its share at 48 is the finding's, Benford's curve across all 90.
        const TCheckChartPanel& panel = *form->Charts();
        const auto chart = std::find_if(panel.Charts().begin(), panel.Charts().end(),
                                        [&](const TCheckChart& c) { return c.Title.startsWith(planted[0]); });
        ASSERT_NE(chart, panel.Charts().end());
        ASSERT_EQ(chart->Categories.size(), 90);
        ASSERT_EQ(chart->Series.size(), 1u);
        ASSERT_EQ(chart->Curves.size(), 1u);
        EXPECT_EQ(QString::number(chart->Series[0].Values[48 - 10], 'f', 2), Column(*form, 4)[row]);
        EXPECT_EQ(QString::number(chart->Curves[0].Values[48 - 10], 'f', 2), Column(*form, 5)[row]);
        form->Charts()->SetCurrent(int(chart - panel.Charts().begin()));
        ASSERT_TRUE(form->Charts()->CurrentChart());
        EXPECT_EQ(form->Charts()->CurrentChart()->series().size(), 2); // the bars and the curve
        // The sales behind it: as many as it counts, each of them at 48.
        form->ReportDBGrid->setCurrentIndex(form->DataSource().index(row, 0));
        ASSERT_TRUE(form->ShowEvidence());
        ASSERT_TRUE(PumpUntil([&] { return !form->Evidence()->Loading(); }));
        if (type == dbSqlite)
            Shot(*form, "check-first-digits.png");
        const auto& tabs = form->Evidence()->Tabs();
        ASSERT_EQ(tabs.size(), 1u);
        EXPECT_EQ(tabs[0].Kind, rkSalesSummary);
        EXPECT_EQ(QString::number(tabs[0].Count), Column(*form, 3)[row]);
        const QAbstractItemModel* rows = tabs[0].Grid->model();
        int amountColumn = -1;
        for (int c = 0; c < rows->columnCount(); ++c)
            if (rows->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Дължима сума"))
                amountColumn = c;
        ASSERT_GE(amountColumn, 0);
        for (int r = 0; r < rows->rowCount(); ++r)
            EXPECT_TRUE(rows->index(r, amountColumn).data().toString().startsWith(QStringLiteral("48")))
                << rows->index(r, amountColumn).data().toString().toStdString();
    }
}

// Given up while it reads its inputs, the window stops the statement on the server and comes
// back as it was; closed while it reads, it leaves nothing behind.
TEST_F(CheckWindow, AComputedCheckCanBeGivenUpOrClosedWhileItReads)
{
    auto db = TestManager(dbPostgres, kScratchPgDsn);
    BuildScratchSales(*db, {GoodUnp(1), GoodUnp(2)}, rkSalesSummary);
    auto form = OpenCheck(dbPostgres, kScratchPgDsn, OpOutliers());
    SetPeriod(*form, QDate(2026, 3, 1), QDate(2026, 3, 31));
    form->ReportButtonClick();
    int pid = SleepingBackend(*db, QStringLiteral("%UsersAudit%"));
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(form->Preparing());
    EXPECT_TRUE(form->PageLoading());
    form->CancelPageLoad();
    ASSERT_TRUE(PumpUntil([&] { return !form->Preparing() && form->ReportButton->isEnabled(); }));
    EXPECT_FALSE(form->PageLoading());
    EXPECT_EQ(form->LoadingState(), TLoadingState::lsBlank);
    EXPECT_TRUE(PumpUntil([&] {
        return db->FastSql(QStringLiteral("select count(*) from pg_stat_activity where pid = ? and state = 'active'"),
                           {pid})
                   .toInt() == 0;
    }));

    form->ReportButtonClick();
    pid = SleepingBackend(*db, QStringLiteral("%UsersAudit%"));
    ASSERT_NE(pid, 0);
    form->close();
    form.reset();
    EXPECT_TRUE(PumpUntil([&] { return OtherBackends(*db) == 0; }));
    DropScratchSales(*db);
}

// Without window functions (as on SQL Anywhere) the monetary-unit sample's sales come from a
// pass over the sales on a worker of its own: the window and the overview show what the
// statement with window functions gives for the same seed.
TEST_F(CheckWindow, WithoutWindowFunctionsTheSampleComesFromAPass)
{
    const TCheckDef& def = *FindCheckByKey(u"sample-mus");
    TReportFilters whole;
    whole.FromDate = DateToDays(QDate(2025, 1, 1));
    whole.ToDate = DateToDays(QDate(2026, 12, 31));
    TCheckParams params;
    params.Seed = 20261213;
    params.SampleSize = 30;
    QList<QStringList> shown;
    for (bool windowless : {false, true}) {
        auto form = OpenCheck(dbSqlite, kSqliteDsn, def, &whole);
        repositories.back()->SetWindowless(windowless);
        form->SetParams(params);
        form->ReportButtonClick();
        ASSERT_TRUE(WaitIdle(*form));
        EXPECT_FALSE(form->Preparing());
        shown << Column(*form, 1) + Column(*form, 10); // the sales and their units
    }
    ASSERT_GE(shown[0].size(), 2 * 25);
    EXPECT_EQ(shown[1], shown[0]);

    auto overview = OpenOverview(dbSqlite, kSqliteDsn);
    repositories.back()->SetWindowless(true);
    overview->FromDateField->setDate(QDate(2025, 1, 1));
    overview->ToDateField->setDate(QDate(2026, 12, 31));
    overview->ParamsPanel->Show(params);
    overview->Run();
    ASSERT_TRUE(PumpUntil([&] { return !overview->Running(); }));
    for (const TCheckOverviewForm::TLine& line : overview->Lines())
        if (line.Def == &def) {
            EXPECT_EQ(line.State, TCheckOverviewForm::TLine::TState::Done) << line.Note.toStdString();
            EXPECT_EQ(line.Count, shown[0].size() / 2);
        }
}
