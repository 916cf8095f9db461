// The checks tab's commands and their windows (see CheckCommandsUnit.h).
#include "CheckCommandsUnit.h"

#include "CheckFormUnit.h"
#include "CheckOverviewUnit.h"
#include "evidence/JournalFormUnit.h"
#include "evidence/JournalUnit.h"

#include <QMdiArea>
#include <QPushButton>
#include <QMdiSubWindow>
#include <algorithm>
#include <array>
#include <memory>

namespace {

// A label's "&" is shown as it is, never taken for an access key.
QString Label(const char16_t* text) { return QString::fromUtf16(text).replace(u'&', QStringLiteral("&&")); }

// The order the check groups take on the ribbon, after the overview's group. Each value also sets
// its group's command id, as CmdCheckGroupFirst plus the value.
constexpr std::array kGroups{TCheckGroup::Numbering, TCheckGroup::Sums,     TCheckGroup::Reversals,
                             TCheckGroup::Times,     TCheckGroup::People,   TCheckGroup::Patterns,
                             TCheckGroup::Sample};

// Every check of a group shows its group's picture. A value not handled by the switch gets an
// empty name.
QString GroupImage(TCheckGroup group)
{
    switch (group) {
    case TCheckGroup::Numbering: return QStringLiteral("check-numbering.svg");
    case TCheckGroup::Sums: return QStringLiteral("check-sums.svg");
    case TCheckGroup::Reversals: return QStringLiteral("check-reversals.svg");
    case TCheckGroup::Times: return QStringLiteral("check-times.svg");
    case TCheckGroup::People: return QStringLiteral("check-people.svg");
    case TCheckGroup::Patterns: return QStringLiteral("check-patterns.svg");
    case TCheckGroup::Sample: return QStringLiteral("check-sample.svg");
    }
    return {};
}

} // namespace

TCheckCommand ChecksTabCommand()
{
    return TCheckCommand{CmdChecks, QStringLiteral("CmdChecks"), QStringLiteral("Проверки")};
}

// Each check's command id is CmdCheckFirst plus its index in CheckList(), so CheckOfCommand turns
// an id back into its check by subtraction alone. For example, the check at index 4 gets 1004,
// whatever group it is in.
QList<TCheckCommandGroup> CheckCommandGroups()
{
    QList<TCheckCommandGroup> groups;
    groups.append(TCheckCommandGroup{
        TCheckCommand{CmdChecksOverviewGroup, QStringLiteral("CmdChecksOverviewGroup"), QStringLiteral("Обобщение")},
        {TCheckCommand{CmdChecksOverview, QStringLiteral("CmdChecksOverview"),
                       QStringLiteral("Обобщение на проверките"), QStringLiteral("Обобщение на проверките"),
                       QStringLiteral("Всички проверки за избран период: броят на находките и сумата им"),
                       QStringLiteral("check-overview.svg")},
         TCheckCommand{CmdChecksJournal, QStringLiteral("CmdChecksJournal"), QStringLiteral("Дневник"),
                       QStringLiteral("Дневник на проверката"),
                       QStringLiteral("Всяка връзка, справка, износ и пакет с доказателства, по реда им, и дали "
                                      "дневникът е цял"),
                       QStringLiteral("journal.svg")}}});
    const std::span<const TCheckDef> checks = CheckList();
    for (const TCheckGroup group : kGroups) {
        // The caption escapes "&" as Label does, so a group name is not read as holding an access
        // key.
        TCheckCommandGroup g{TCheckCommand{CmdCheckGroupFirst + int(group),
                                           QStringLiteral("CmdCheckGroup%1").arg(int(group)),
                                           CheckGroupCaption(group).replace(u'&', QStringLiteral("&&"))},
                             {}};
        // Scanning the whole list once per group keeps the checks of a group in their CheckList()
        // order.
        for (size_t i = 0; i < checks.size(); ++i) {
            const TCheckDef& def = checks[i];
            if (def.Group != group)
                continue;
            // Def points at the entry in CheckList() itself. OpenCheck finds an open window by
            // comparing that address.
            g.Commands.append(TCheckCommand{CmdCheckFirst + int(i),
                                            QStringLiteral("CmdCheck_") + QString::fromLatin1(def.Key),
                                            Label(def.Title), QString::fromUtf16(def.Title),
                                            QString::fromUtf16(def.Purpose), GroupImage(group), &def});
        }
        // Groups left out here shift the positions of the later groups, so a group's position in
        // the result need not match its position in kGroups.
        if (!g.Commands.isEmpty())
            groups.append(g);
    }
    // In a narrow window the groups of more checks collapse first (of two alike the right
    // one), so that as many groups as fit stay open; the overview's stays open longest.
    QList<qsizetype> bySize;
    // Starting at 1 leaves out the overview's group, so its CollapseOrder stays 0.
    for (qsizetype i = 1; i < groups.size(); ++i)
        bySize.append(i);
    // Bigger groups sort first, and of two the same size the one with the higher index sorts
    // first. The comparator never finds two entries equal, so the sort's stability changes
    // nothing.
    std::stable_sort(bySize.begin(), bySize.end(), [&groups](qsizetype a, qsizetype b) {
        return groups[a].Commands.size() != groups[b].Commands.size() ? groups[a].Commands.size() > groups[b].Commands.size()
                                                                      : a > b;
    });
    // For example, if indices 1, 2 and 3 hold 4, 6 and 4 commands, bySize becomes 2, 3, 1. Their
    // CollapseOrder values are then 1 for index 2, 2 for index 3 and 3 for index 1.
    for (qsizetype k = 0; k < bySize.size(); ++k)
        groups[bySize[k]].CollapseOrder = int(k) + 1;
    return groups;
}

// Tab and group ids, all below CmdCheckFirst, give a negative index and so nullptr, as does any id
// past the end of the list.
const TCheckDef* CheckOfCommand(int commandId)
{
    const std::span<const TCheckDef> checks = CheckList();
    const int index = commandId - CmdCheckFirst;
    return index >= 0 && index < int(checks.size()) ? &checks[size_t(index)] : nullptr;
}

bool IsCheckCommand(int commandId)
{
    return commandId == CmdChecksOverview || commandId == CmdChecksJournal || CheckOfCommand(commandId);
}

TCheckCommands::TCheckCommands(QMdiArea* area, TDbModelOf dbModel, TRepositoryOf repository)
    : FArea(area), FDbModel(std::move(dbModel)), FRepository(std::move(repository))
{
}

// Returns false for the tab and group ids too, which are not commands it runs.
bool TCheckCommands::Execute(int commandId)
{
    if (commandId == CmdChecksOverview) {
        OpenOverview();
        return true;
    }
    if (commandId == CmdChecksJournal) {
        OpenJournal();
        return true;
    }
    if (const TCheckDef* def = CheckOfCommand(commandId)) {
        OpenCheck(*def);
        return true;
    }
    return false;
}

QWidget* TCheckCommands::AddWindow(QWidget* form)
{
    // The main window's icon is set on each sub-window, and every window opens maximized.
    QMdiSubWindow* sub = FArea->addSubWindow(form); // the area owns it; closing deletes it
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(FArea->window()->windowIcon());
    sub->showMaximized();
    return form;
}

// An open window is found by the address of its TCheckDef, so `def` must be the entry from
// CheckList(), not a copy.
TCheckForm* TCheckCommands::OpenCheck(const TCheckDef& def, const TReportFilters* filters, const TCheckParams* params)
{
    for (QMdiSubWindow* child : FArea->subWindowList()) {
        auto* open = dynamic_cast<TCheckForm*>(child->widget());
        if (open && &open->Def() == &def) {
            FArea->setActiveSubWindow(child);
            // When the open window's report button is disabled, `filters` and `params` are dropped
            // and the window is only activated. Without `filters`, `params` are ignored for an
            // open window.
            if (filters && open->ReportButton->isEnabled()) {
                open->SetFilterFields(*filters);
                if (params)
                    open->SetParams(*params);
                open->ReportButtonClick();
            }
            return open;
        }
    }
    // The data source and repository are read when the call is made, so a new window uses whatever
    // the main window holds then. If either is missing, no window is made.
    const TSqlDBModel* dbModel = FDbModel();
    TRepository* repository = FRepository();
    if (!dbModel || !repository)
        return nullptr;
    std::unique_ptr<TCheckForm> form = filters ? std::make_unique<TCheckForm>(FArea, dbModel, repository, def, *filters)
                                               : std::make_unique<TCheckForm>(FArea, dbModel, repository, def);
    TCheckForm* check = form.get();
    // The form is held in a unique_ptr until it is handed to the area. A constructor that throws
    // while connecting therefore leaves no sub-window behind.
    AddWindow(form.release());
    // Params are set before the run starts, so the first report uses them.
    if (params)
        check->SetParams(*params);
    if (filters)
        check->ReportButtonClick();
    return check;
}

TCheckOverviewForm* TCheckCommands::OpenOverview()
{
    // There is at most one overview window per area: an open one is activated, not duplicated.
    for (QMdiSubWindow* child : FArea->subWindowList())
        if (auto* open = dynamic_cast<TCheckOverviewForm*>(child->widget())) {
            FArea->setActiveSubWindow(child);
            return open;
        }
    const TSqlDBModel* dbModel = FDbModel();
    TRepository* repository = FRepository();
    if (!dbModel || !repository)
        return nullptr;
    auto form = std::make_unique<TCheckOverviewForm>(FArea, dbModel, repository);
    TCheckOverviewForm* overview = form.get();
    // The callback captures this, so this object must outlive the overview window. Sending the
    // window's own filters and params makes the check run at once.
    overview->OnOpenCheck = [this](const TCheckDef& def, const TReportFilters& filters, const TCheckParams& params) {
        OpenCheck(def, &filters, &params);
    };
    AddWindow(form.release());
    return overview;
}

QWidget* TCheckCommands::OpenJournal()
{
    for (QMdiSubWindow* child : FArea->subWindowList())
        if (auto* open = dynamic_cast<TJournalForm*>(child->widget())) {
            // Reload makes a journal window that is already open show the entries added since it
            // was opened.
            open->Reload();
            FArea->setActiveSubWindow(child);
            return open;
        }
    // No data source or repository is needed: the journal is read from its default path.
    return AddWindow(new TJournalForm(FArea, TJournal::DefaultPath())); // the area's sub-window owns it
}
