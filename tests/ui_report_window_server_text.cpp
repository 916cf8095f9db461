// The report window on PostgreSQL shows a report's dates, times and time stamps as the server
// holds them, also those psqlODBC cannot carry in its structures (an era BC, infinity, the
// year 10000), sorted by their values; its export writes them so too.
#include "DatabaseCopy.h"
#include "ReportWindowFixture.h"

namespace {

// A copy of the demo database whose sales summary is four sales of the period 2026 with such
// values.
class ServerTextWindow : public ReportWindow {
protected:
    void SetUp() override
    {
        auto db = TestManager(dbPostgres, copy.Dsn);
        db->FastSql(QStringLiteral("alter view SalesSummaryAudit rename to SalesSummaryBase"));
        db->FastSql(QStringLiteral(
            "create view SalesSummaryAudit as select * from (values "
            "('W1', 1, 'Обект', date 'infinity', time '24:00:00', 1, 1, 1.00::numeric(12,2), 0.00::numeric(12,2), "
            "  0.20::numeric(12,2), 1.20::numeric(12,2), 'F1', timestamp '-infinity', date '2026-03-01', "
            "  time '10:00:00', 'P1', 'Клиент'),"
            "('W2', 2, 'Обект', date '0044-03-15 BC', time '10:11:12.5', 1, 1, 1, 0, 0, 1, 'F2', "
            "  timestamp '10000-01-01 10:00:00', date '2026-03-02', time '10:00:00', null, null),"
            "('W3', 3, 'Обект', date '10000-01-01', time '00:00:00', 1, 1, 1, 0, 0, 1, 'F3', "
            "  timestamp '0044-03-15 12:00:00 BC', date '2026-03-03', time '10:00:00', null, null),"
            "('W4', 4, 'Обект', date '2026-03-04', time '10:00:00', 1, 1, 1, 0, 0, 1, 'F4', "
            "  timestamp '2026-03-04 10:00:00', date '2026-03-04', time '10:00:00', null, null)"
            ") as v(UNP, DocNomer, StoreName, StartDocDate, StartDocTime, PosId, UserKod, TotalSumNoVat, "
            "SumDiscounts, SumVAT, TotalSumWithVAT, InvoiceNumber, InvoiceDate, EndDocDate, EndDocTime, "
            "PartnerCode, PartnerName)"));
    }

    TPostgresDatabaseCopy copy{QStringLiteral("auditservertext_test"), QStringLiteral("AuditServerTextPg")};
};

} // namespace

TEST_F(ServerTextWindow, DatesAreShownAsTheServerHoldsThem)
{
    auto form = Open<TSalesSummaryForm>(dbPostgres, copy.Dsn);
    form->FromDateFilterPicker->setDate(QDate(2026, 1, 1));
    form->ToDateFilterPicker->setDate(QDate(2026, 12, 31));
    form->ReportButtonClick();
    ASSERT_TRUE(WaitIdle(*form));
    ASSERT_EQ(form->CurrentRecCount(), 4);
    EXPECT_EQ(Column(*form, 3), (QStringList{"infinity", "0044-03-15 BC", "10000-01-01", "04.03.2026"}));
    EXPECT_EQ(Column(*form, 4), (QStringList{"24:00:00", "10:11:12.5", "00:00:00", "10:00:00"}));
    EXPECT_EQ(Column(*form, 12), (QStringList{"-infinity", "10000-01-01 10:00:00", "0044-03-15 12:00:00 BC",
                                              "04.03.2026 10:00:00"}));

    // Sorted by the start date: by its values, not its text (44 BC first, the year 10000
    // after 2026, infinity last).
    emit form->ReportDBGrid->horizontalHeader()->sectionClicked(3);
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(Column(*form, 0), (QStringList{"W2", "W4", "W3", "W1"}));

    // The export of the whole result reads what the grid shows.
    QStringList exported;
    TAbsReportBaseForm::SetExportHandler([&](TQuery& query, const RExportOptions&, int) {
        for (; !query.Eof(); query.Next())
            exported << query.Fields(3).AsString() + u'|' + query.Fields(12).AsString();
    });
    QEvent csv(WM_EXPORT_CSV);
    QCoreApplication::sendEvent(form.get(), &csv);
    TAbsReportBaseForm::SetExportHandler(nullptr);
    EXPECT_EQ(exported, (QStringList{"0044-03-15 BC|10000-01-01 10:00:00", "04.03.2026|04.03.2026 10:00:00",
                                     "10000-01-01|0044-03-15 12:00:00 BC", "infinity|-infinity"}));
}
