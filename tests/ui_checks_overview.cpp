// The checks tab of the ribbon and the overview of the checks: the tab's commands follow the
// catalogue and open their windows; the overview runs every check, gives up on Esc, and a
// line opens its check with the overview's filters.
#include "CheckWindowFixture.h"
#include "app/ribbon/RibbonKeyTips.h"
#include "app/ribbon/RibbonLook.h"
#include "app/ribbon/RibbonWidgets.h"
#include "checks/CheckCommandsUnit.h"

#include <QAbstractButton>
#include <QMenu>
#include <QProgressBar>
#include <QStandardItemModel>

namespace {

// Dereferences the lookup's result unchecked, so the catalogue must hold a check under this key.
// Tests compare the returned reference by address with TLine::Def.
const TCheckDef& UnpForm() { return *FindCheckByKey(u"unp-form"); }

// The index of the overview's line of the check `key`, or of the first line in `state`; -1
// for none.
int LineOf(const TCheckOverviewForm& overview, const TCheckDef& def)
{
    // Linear scan that compares Def pointers, not keys, so only the catalogue's own TCheckDef
    // object matches and a copy never does. The first match in Lines() order wins.
    for (size_t i = 0; i < overview.Lines().size(); ++i)
        if (overview.Lines()[i].Def == &def)
            return int(i);
    return -1;
}
int LineIn(const TCheckOverviewForm& overview, TCheckOverviewForm::TLine::TState state)
{
    // Returns the first line in Lines() order whose state equals `state`. The Esc test uses it to
    // find the check that is running at the moment Esc is pressed.
    for (size_t i = 0; i < overview.Lines().size(); ++i)
        if (overview.Lines()[i].State == state)
            return int(i);
    return -1;
}

std::map<QString, QString> KeyTips()
{
    // Keyed by the badge's keyTipTarget property, a command name such as "CmdChecks". A later
    // badge for the same target overwrites an earlier one.
    std::map<QString, QString> tips;
    // Scans every top-level window, so badges shown in popups or drop-down menus are found as well
    // as those in the main window.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QLabel* badge : window->findChildren<QLabel*>(QStringLiteral("RibbonKeyTip")))
            if (badge->isVisible())
                tips[badge->property("keyTipTarget").toString()] = badge->text();
    return tips;
}

void TypeKey(const QString& letter)
{
    // An open popup gets the key before the focus widget, so a letter typed while a drop-down menu
    // is open reaches the menu.
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    // The letter travels as event text with Qt::Key_unknown, so the ribbon has to match it by
    // text. The Cyrillic letters used here have no key code of their own.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, letter, Qt::NoModifier);
    // Lets the ribbon act on the key, switching tab or showing new badges, before the caller reads
    // KeyTips again.
    QApplication::processEvents();
}

TEST_F(CheckWindow, TheChecksTabFollowsTheCatalogueAndOpensTheirWindows)
{
    QTemporaryDir dir;
    const std::unique_ptr<TMainForm> main = MainOnDemo(dir);
    TUIRibbon* ribbon = main->Ribbon();
    // The checks tab is the third; the key tip test expects ActiveTabIndex 2 after its letter.
    ASSERT_EQ(ribbon->TabCount(), 3);
    // Every command id once, the markup's own and the tab's.
    std::set<int> ids;
    // set::insert reports false on a repeat, so a duplicated id fails with the offending command's
    // name.
    for (TUICommand* command : ribbon->Commands())
        EXPECT_TRUE(ids.insert(command->CommandId()).second) << command->Name().toStdString();
    EXPECT_EQ(ribbon->CommandById(CmdChecks)->Caption(), QStringLiteral("Проверки"));
    EXPECT_EQ(ribbon->CommandById(CmdChecksOverview)->Caption(), QStringLiteral("Обобщение на проверките"));

    // A command per check, in its group, with its title and purpose.
    const std::span<const TCheckDef> checks = CheckList();
    std::vector<const TCheckDef*> onTab;
    for (const TCheckCommandGroup& group : CheckCommandGroups())
        for (const TCheckCommand& c : group.Commands)
            if (c.Def) {
                onTab.push_back(c.Def);
                EXPECT_EQ(group.Group.Caption, CheckGroupCaption(c.Def->Group));
                TUICommand* command = ribbon->CommandById(c.Id);
                ASSERT_TRUE(command);
                EXPECT_EQ(command->TooltipTitle(), QString::fromUtf16(c.Def->Title));
                EXPECT_EQ(command->TooltipDescription(), QString::fromUtf16(c.Def->Purpose));
                auto* button = ribbon->findChild<QAbstractButton*>(command->Name());
                ASSERT_TRUE(button);
                EXPECT_EQ(StripMnemonic(button->text()), QString::fromUtf16(c.Def->Title));
            }
    // The count plus the address comparison below require that the tab lists every check exactly
    // once and in catalogue order.
    ASSERT_EQ(onTab.size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(onTab[i], &checks[i]);

    // Each opens its window once; the overview too.
    for (size_t i = 0; i < checks.size(); ++i) {
        // A second Execute must bring the existing window forward rather than open another. The
        // subwindow count after the loop, one per check plus the overview, would catch a
        // duplicate.
        for (int twice = 0; twice < 2; ++twice)
            dynamic_cast<TUICommandAction*>(ribbon->CommandById(CmdCheckFirst + int(i)))->Execute();
        auto* form = dynamic_cast<TCheckForm*>(main->MdiArea()->activeSubWindow()->widget());
        ASSERT_TRUE(form);
        EXPECT_EQ(&form->Def(), &checks[i]);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf16(checks[i].Title));
    }
    for (int twice = 0; twice < 2; ++twice)
        dynamic_cast<TUICommandAction*>(ribbon->CommandById(CmdChecksOverview))->Execute();
    EXPECT_TRUE(dynamic_cast<TCheckOverviewForm*>(main->MdiArea()->activeSubWindow()->widget()));
    EXPECT_EQ(main->MdiArea()->subWindowList().size(), qsizetype(checks.size() + 1));
    // Closes the MDI children before `main` is destroyed at the end of the scope.
    main->CloseAllReports();
}

// A tab added to the markup's may take no id or name the ribbon has already.
TEST(RibbonAddedTab, MayTakeNoCommandOfTheMarkup)
{
    // The markup has to be built before any TUIRibbonForm loads it.
    BuildApplicationRibbonMarkup();
    QTemporaryDir dir;
    // Points ribbon settings at the temporary folder so the test neither reads nor writes the
    // user's; they are cleared again after the loop.
    TUIRibbon::SetSettingsFolders(dir.path(), dir.path());
    // Two cases, one per kind of clash: an existing id (CmdSalesSummary) under a new name, and a
    // new id under the existing name "CmdTools".
    for (const TUIRibbonAddedCommand& taken :
         {TUIRibbonAddedCommand{CmdSalesSummary, QStringLiteral("CmdNew")}, TUIRibbonAddedCommand{990, QStringLiteral("CmdTools")}}) {
        TUIRibbonForm form;
        form.Ribbon()->AddTab(TUIRibbonAddedTab{{980, QStringLiteral("CmdNewTab"), QStringLiteral("Нов")},
                                               {TUIRibbonAddedGroup{{981, QStringLiteral("CmdNewGroup")}, {taken}}}});
        // Adding the tab does not throw; the clash is detected only when the ribbon is loaded.
        EXPECT_THROW(form.LoadRibbon(), Exception);
    }
    TUIRibbon::SetSettingsFolders({}, {});
}

TEST_F(CheckWindow, TheChecksTabHasKeyTipsAndCollapsesInANarrowWindow)
{
    QTemporaryDir dir;
    const std::unique_ptr<TMainForm> main = MainOnDemo(dir);
    // At 1280 pixels some check groups already collapse; the counts below rely on that.
    main->resize(1280, 700);
    main->activateWindow();
    // Key events go to the active window, so the F10 press must wait until the main form is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    TUIRibbon* ribbon = main->Ribbon();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main.get(), Qt::Key_F10);
    QApplication::processEvents();
    const std::map<QString, QString> tabs = KeyTips();
    ASSERT_TRUE(tabs.count(QStringLiteral("CmdChecks")));
    EXPECT_EQ(tabs.at(QStringLiteral("CmdChecks")), QStringLiteral("П"));
    // Typed in lower case while the badge shows "П", so the match must ignore case.
    TypeKey(QStringLiteral("п"));
    EXPECT_EQ(ribbon->ActiveTabIndex(), 2);
    const std::map<QString, QString> commands = KeyTips();
    // For each group (the overview's too), its commands or (collapsed) its drop-down.
    EXPECT_GE(commands.size(), size_t(CheckCommandGroups().size()));
    EXPECT_LE(commands.size(), CheckList().size() + 1);
    std::set<QString> letters;
    for (const auto& [target, letter] : commands)
        letters.insert(letter);
    // Each letter must appear once, or a key press could not pick its target.
    EXPECT_EQ(letters.size(), commands.size());
    Shot(*ribbon, "ribbon-checks-1280.png");
    // Too narrow for all: the groups of most checks give way, as many as fit stay open.
    qsizetype mostOpen = 0, fewestCollapsed = CheckList().size(), open = 0;
    for (const TCheckCommandGroup& g : CheckCommandGroups()) {
        const auto* group = ribbon->findChild<TRibbonGroup*>(g.Group.Name);
        ASSERT_TRUE(group);
        // The overview's group has to stay open at this width and is left out of the ordering
        // check.
        if (g.Group.Id == CmdChecksOverviewGroup) {
            EXPECT_FALSE(group->Collapsed());
            continue;
        }
        open += group->Collapsed() ? 0 : 1;
        (group->Collapsed() ? fewestCollapsed : mostOpen) =
            group->Collapsed() ? std::min(fewestCollapsed, g.Commands.size()) : std::max(mostOpen, g.Commands.size());
    }
    EXPECT_GE(open, 2);
    // Larger groups give way first. For example, open groups of 2 and 3 commands and collapsed
    // ones of 4 and 5 pass, since 3 ≤ 4.
    EXPECT_LE(mostOpen, fewestCollapsed);
    // The overview by its letter.
    TypeKey(commands.at(QStringLiteral("CmdChecksOverview")));
    EXPECT_TRUE(PumpUntil([&] {
        return main->MdiArea()->activeSubWindow() &&
               dynamic_cast<TCheckOverviewForm*>(main->MdiArea()->activeSubWindow()->widget());
    }));

    // Narrow: the groups of the checks collapse into a drop-down listing their commands.
    main->resize(800, 600);
    QApplication::processEvents();
    Shot(*ribbon, "ribbon-checks-800.png");
    // At 120 pixels even the last group has to collapse into its drop-down.
    main->resize(120, 600);
    QApplication::processEvents();
    const QList<TCheckCommandGroup> groups = CheckCommandGroups();
    const QString group = groups.last().Group.Name;
    // The drop-down button is found by the group's name plus "DropDown".
    auto* dropDown = ribbon->findChild<QAbstractButton*>(group + QStringLiteral("DropDown"));
    ASSERT_TRUE(dropDown && dropDown->isVisible()) << ribbon->width() << " " << main->width();
    auto* menu = dropDown->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->objectName();
    QStringList expected;
    for (const TCheckCommand& c : groups.last().Commands)
        expected << c.Name;
    // The menu lists the group's commands by object name, in the group's order.
    EXPECT_EQ(items, expected);
    main->CloseAllReports();
}

// The overview's counts are each check's own count for the same filters.
TEST_F(CheckWindow, TheOverviewCountsWhatEachCheckFinds)
{
    auto db = TestManager(dbSqlite, kScratchDsn);
    // One valid UNP, two malformed and one empty give the unp-form check the three findings
    // expected below.
    QStringList unps{GoodUnp(1), QStringLiteral("bad-1"), QStringLiteral("bad-2"), QString()};
    BuildScratchSales(*db, unps);
    auto overview = OpenOverview(dbSqlite, kScratchDsn);
    // The model has one row per check before any run.
    ASSERT_EQ(overview->Model->rowCount(), int(CheckList().size()));
    overview->FromDateField->setDate(QDate(2026, 3, 1));
    overview->ToDateField->setDate(QDate(2026, 3, 31));
    overview->Run();
    ASSERT_TRUE(PumpUntil([&] { return !overview->Running(); }));
    // The progress bar ends on the number of checks only if every check was counted.
    EXPECT_EQ(overview->ProgressBar->value(), int(CheckList().size()));
    for (int i = 0; i < int(CheckList().size()); ++i) {
        const TCheckOverviewForm::TLine& line = overview->Lines()[size_t(i)];
        SCOPED_TRACE(line.Def->Key);
        ASSERT_EQ(line.State, TCheckOverviewForm::TLine::TState::Done) << line.Note.toStdString();
        EXPECT_EQ(overview->Model->item(i, TCheckOverviewForm::colTitle)->text(), QString::fromUtf16(line.Def->Title));
        EXPECT_EQ(overview->Model->item(i, TCheckOverviewForm::colPurpose)->text(),
                  QString::fromUtf16(line.Def->Purpose));
        // The filters the run actually used, so each check opened here runs on exactly the same
        // data.
        const TReportFilters filters = overview->RunFilters();
        auto form = OpenCheck(dbSqlite, kScratchDsn, *line.Def, &filters);
        form->ReportButtonClick();
        ASSERT_TRUE(WaitIdle(*form));
        // The overview's count must equal what the check's own window finds.
        EXPECT_EQ(line.Count, form->CurrentRecCount());
        // A check with findings stands out; a sample's sales are no findings.
        EXPECT_EQ(overview->Model->item(i, TCheckOverviewForm::colCount)->font().bold(),
                  line.Count > 0 && line.Def->Group != TCheckGroup::Sample);
    }
    EXPECT_EQ(overview->Lines()[size_t(LineOf(*overview, UnpForm()))].Count, 3); // two malformed UNPs and a missing one
    Shot(*overview, "overview-light.png");
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    overview->setPalette(dark);
    // Runs again under the dark palette so the second picture shows freshly filled lines.
    overview->Run();
    ASSERT_TRUE(PumpUntil([&] { return !overview->Running(); }));
    Shot(*overview, "overview-dark.png");
}

// A check that fails says why in its line, and the run ends as usual.
TEST_F(CheckWindow, AFailingCheckShowsItsErrorInItsLine)
{
    auto db = TestManager(dbPostgres, kScratchPgDsn);
    BuildScratchSales(*db, {QStringLiteral("bad-1")});
    // Dropping a table that some checks read makes those checks fail while the others still run.
    db->FastSql(QStringLiteral("drop table SalesRevokedAudit"));
    auto overview = OpenOverview(dbPostgres, kScratchPgDsn);
    overview->Run();
    ASSERT_TRUE(PumpUntil([&] { return !overview->Running(); }));
    // unp-form reads the revoked sales too.
    const int at = LineOf(*overview, UnpForm());
    const TCheckOverviewForm::TLine& line = overview->Lines()[size_t(at)];
    EXPECT_EQ(line.State, TCheckOverviewForm::TLine::TState::Failed);
    // Checked without case because PostgreSQL folds unquoted identifiers to lower case in its
    // messages.
    EXPECT_TRUE(line.Note.contains(QStringLiteral("salesrevokedaudit"), Qt::CaseInsensitive)) << line.Note.toStdString();
    EXPECT_EQ(overview->Model->item(at, TCheckOverviewForm::colNote)->text(), line.Note);
    EXPECT_EQ(overview->Model->item(at, TCheckOverviewForm::colCount)->text(), QStringLiteral("грешка"));
    // The checks that do not read it ran.
    EXPECT_EQ(overview->Lines()[size_t(LineOf(*overview, *FindCheckByKey(u"time-long-open")))].State,
              TCheckOverviewForm::TLine::TState::Done);
    // The run ends normally after a failure, so Run is available again.
    EXPECT_TRUE(overview->RunButton->isEnabled());
}

// Esc gives the run up: the running statement stops on the server, the checks not run say
// so; on a server that does not answer the window is free at once and runs again once it has.
TEST_F(CheckWindow, TheOverviewRunCanBeGivenUp)
{
    auto db = TestManager(dbPostgres, kScratchPgDsn);
    BuildScratchSales(*db, {QStringLiteral("bad-1")}, rkSalesSummary);
    auto overview = OpenOverview(dbPostgres, kScratchPgDsn);
    overview->FromDateField->setDate(QDate(2026, 3, 1));
    overview->ToDateField->setDate(QDate(2026, 3, 31));
    overview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(overview.get()));
    // The first pass cancels a statement that still answers; the second cancels while its backend
    // is stopped, so the cancel gets no answer.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped server" : "sleeping statement");
        // In the second pass this waits for the first pass's cancel to finish before starting
        // again.
        ASSERT_TRUE(PumpUntil([&] { return overview->RunButton->isEnabled(); }));
        overview->Run();
        ASSERT_TRUE(overview->Running());
        // A pid of 0 means no statement matching the pattern was found on the server.
        const int pid = SleepingBackend(*db, QStringLiteral("%SalesSummaryAudit%"));
        ASSERT_NE(pid, 0) << overview->ProgressLabel->text().toStdString();
        const int at = LineIn(*overview, TCheckOverviewForm::TLine::TState::Running);
        ASSERT_GE(at, 0);
        // The label counts from 1, so line index `at` is shown as at + 1 of the number of checks.
        EXPECT_EQ(overview->ProgressLabel->text(), QStringLiteral("Проверка %1 от %2: %3")
                                                       .arg(at + 1)
                                                       .arg(CheckList().size())
                                                       .arg(QString::fromUtf16(overview->Lines()[size_t(at)].Def->Title)));
        std::optional<TStoppedBackend> halt;
        if (stopped) {
            // While `halt` holds the backend, the server gives no answer to the cancel. Its reset
            // below releases the backend before sleepers are counted.
            halt.emplace(pid);
            ASSERT_TRUE(halt->Stopped);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Esc must stop the run at once, without waiting for the server.
        EXPECT_FALSE(overview->Running());
        EXPECT_EQ(overview->Lines()[size_t(at)].State, TCheckOverviewForm::TLine::TState::Cancelled);
        EXPECT_EQ(overview->Model->item(at, TCheckOverviewForm::colCount)->text(), QStringLiteral("не е проверено"));
        // The checks after the cancelled one are marked cancelled too, up to the last line.
        EXPECT_EQ(overview->Lines().back().State, TCheckOverviewForm::TLine::TState::Cancelled);
        // With the backend stopped, Run stays disabled until the cancelled statement has ended.
        EXPECT_EQ(overview->RunButton->isEnabled(), !stopped);
        halt.reset();
        EXPECT_TRUE(PumpUntil([&] { return Sleepers(*db) == 0; }));
    }
    // After the stopped server is released, the window becomes runnable again.
    EXPECT_TRUE(PumpUntil([&] { return overview->RunButton->isEnabled(); }));
}

// A line opens its check with the overview's filters and parameters, and runs it.
TEST_F(CheckWindow, AnOverviewLineOpensItsCheckWithTheSameFiltersAndParameters)
{
    QTemporaryDir dir;
    const std::unique_ptr<TMainForm> main = MainOnDemo(dir);
    dynamic_cast<TUICommandAction*>(main->Ribbon()->CommandById(CmdChecksOverview))->Execute();
    auto* overview = dynamic_cast<TCheckOverviewForm*>(main->MdiArea()->activeSubWindow()->widget());
    ASSERT_TRUE(overview);
    overview->FromDateField->setDate(QDate(2025, 2, 1));
    overview->ToDateField->setDate(QDate(2025, 2, 28));
    overview->StoreLookup->setCurrentIndex(2);
    overview->UserLookup->setCurrentIndex(1);
    // A tolerance that is no amount: nothing runs, the field says why.
    overview->ParamsPanel->ToleranceField->setText(QStringLiteral("много"));
    overview->Run();
    EXPECT_FALSE(overview->Running());
    EXPECT_TRUE(overview->ParamsPanel->ToleranceField->property("refused").toBool());
    EXPECT_EQ(overview->Lines()[0].State, TCheckOverviewForm::TLine::TState::NotRun);
    // A comma decimal, read as 50 cents.
    overview->ParamsPanel->ToleranceField->setText(QStringLiteral("0,50"));
    overview->ParamsPanel->MinutesField->setValue(5);
    overview->Run();
    ASSERT_TRUE(PumpUntil([&] { return !overview->Running(); }));
    const TReportFilters ran = overview->RunFilters();
    // The store lookup's choice must reach the filters as a nonzero store.
    ASSERT_NE(ran.StoreN, 0);
    EXPECT_EQ(overview->RunParams().ToleranceCents, 50);
    EXPECT_EQ(overview->RunParams().OpenMinutes, 5);
    EXPECT_FALSE(overview->ParamsPanel->ToleranceField->property("refused").toBool());
    // Without opening hours the check of them says it had none to go by.
    const TCheckOverviewForm::TLine& hours =
        overview->Lines()[size_t(LineOf(*overview, *FindCheckByKey(u"time-outside-hours")))];
    // Only a prefix is compared; the rest of the note is not fixed here.
    EXPECT_TRUE(hours.Note.startsWith(QStringLiteral("Работното време не е зададено"))) << hours.Note.toStdString();
    Shot(*overview, "overview-params.png");
    // A check with every filter.
    const int at = LineOf(*overview, *FindCheckByKey(u"time-long-open"));
    overview->Table->setCurrentIndex(overview->Model->index(at, TCheckOverviewForm::colTitle));
    // Return on a line opens that line's check and runs it.
    QTest::keyClick(overview->Table, Qt::Key_Return);
    auto* form = dynamic_cast<TCheckForm*>(main->MdiArea()->activeSubWindow()->widget());
    ASSERT_TRUE(form);
    EXPECT_EQ(&form->Def(), overview->Lines()[size_t(at)].Def);
    ASSERT_TRUE(WaitIdle(*form));
    // lsLoaded shows the check ran on opening, not merely opened.
    EXPECT_EQ(form->LoadingState(), TLoadingState::lsLoaded); // it ran
    EXPECT_EQ(form->CurrentFilters().FromDate, ran.FromDate);
    EXPECT_EQ(form->CurrentFilters().ToDate, ran.ToDate);
    EXPECT_EQ(form->CurrentFilters().StoreN, ran.StoreN);
    EXPECT_EQ(form->CurrentFilters().UserN, ran.UserN);
    EXPECT_EQ(form->Params().OpenMinutes, 5);
    EXPECT_EQ(form->ParamsPanel()->MinutesField->value(), 5);
    EXPECT_EQ(form->CurrentRecCount(), overview->Lines()[size_t(at)].Count);
    // The next overview on the data source opens with the parameters of this run.
    auto again = OpenOverview(dbPostgres, kPostgresDsn);
    EXPECT_EQ(again->ParamsPanel->ToleranceField->text(), QStringLiteral("0,50"));
    EXPECT_EQ(again->ParamsPanel->MinutesField->value(), 5);
    EXPECT_EQ(again->RunParams().OpenMinutes, 5);
    // Closes the MDI children, the overview and the opened check among them, before `main` goes.
    main->CloseAllReports();
}

} // namespace
