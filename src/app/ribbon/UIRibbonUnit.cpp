// The ribbon host: its commands, building it from the markup, tabs, minimising, the
// application menu and shortcuts (its key tips live in RibbonKeyTips).

#include "UIRibbonUnit.h"

#include "RibbonKeyTips.h"
#include "RibbonLook.h"
#include "RibbonMarkup.h"
#include "RibbonMarkupParser.h"
#include "RibbonStateFile.h"
#include "RibbonWidgets.h"
#include "db/Exception.h"

#include <QAbstractButton>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Resource folder holding both the markup files and the SVG pictures they name. Load appends
// "<name>_RIBBON.xml" to it, and the icon loader appends each picture's file name.
const QString kMarkupFolder = QStringLiteral(":/resources/ribbon/");

} // namespace

// ---- Commands -------------------------------------------------------------------------------

TUICommand::TUICommand(TUIRibbon* ribbon, int commandId, QString name)
    : QObject(ribbon), FRibbon(ribbon), FCommandId(commandId), FName(std::move(name))
{
}

// Each text setter emits Changed even when the text is unchanged. Listeners, such as the
// application menu items connected in BuildFromMarkup, therefore refresh on every call.
void TUICommand::SetCaption(const QString& text)
{
    FCaption = text;
    emit Changed();
}

void TUICommand::SetLabelDescription(const QString& text)
{
    FLabelDescription = text;
    emit Changed();
}

void TUICommand::SetTooltipTitle(const QString& text)
{
    FTooltipTitle = text;
    emit Changed();
}

void TUICommand::SetTooltipDescription(const QString& text)
{
    FTooltipDescription = text;
    emit Changed();
}

// Unlike the text setters, an unchanged enabled state emits nothing, so repeated SetEnabled calls
// with the same value cause no menu update.
void TUICommand::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    emit Changed();
}

// A disabled command, or one with no handler, is ignored silently. The handler gets Verb and
// Properties at their defaults from TUICommandActionEventArgs.
void TUICommandAction::Execute()
{
    if (!Enabled() || !OnExecute)
        return;
    TUICommandActionEventArgs args;
    args.Command = this;
    OnExecute(args);
}

// ---- Ribbon host ----------------------------------------------------------------------------

TUIRibbon::TUIRibbon(QWidget* parent, TCommandCreatedEvent onCommandCreated)
    : QWidget(parent), OnCommandCreated(std::move(onCommandCreated))
{
    setObjectName(QStringLiteral("Ribbon"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, kText);
    setPalette(palette);
    setFont(RibbonFont());
    // The height is fixed from the start. UpdateHeight later switches it between the tab row
    // height and DefaultHeight, but only after Load.
    setFixedHeight(DefaultHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TUIRibbon::~TUIRibbon()
{
    if (FBandPopup)
        FBandPopup->close(); // puts the band back; the popup itself goes with its parent
    // Only a loaded ribbon writes the state file, so a ribbon that never loaded leaves the file
    // untouched.
    if (FLoaded)
        SaveSettings();
}

void TUIRibbon::Load(const QString& resourceName)
{
    // Later calls return before anything is read, so only the tabs and groups queued before the
    // first Load are merged.
    if (FLoaded)
        return;
    const QString resource = resourceName + QStringLiteral("_RIBBON");
    QFile file(kMarkupFolder + resource + QStringLiteral(".xml"));
    // The throw comes before FResourceName or FLoaded change.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot load the ribbon resource \"%1\"").arg(resource));
    const QByteArray markup = file.readAll();
    FResourceName = resourceName;
    BuildFromMarkup(markup);
    // FLoaded is set before the tab selection and UpdateHeight, because UpdateHeight returns at
    // once while FLoaded is false.
    FLoaded = true;
    FKeyTips = new TRibbonKeyTips(this);
    // First the first tab is selected, then the commands go to OnCommandCreated, then LoadSettings
    // may replace the selected tab and the minimised state with the saved ones.
    SetActiveTabIndex(TabCount() > 0 ? 0 : -1);
    UpdateHeight();
    NotifyCommandsCreated();
    LoadSettings();
}

void TUIRibbon::AddTab(TUIRibbonAddedTab tab)
{
    // Only queued here. BuildFromMarkup merges the queue into the parsed markup during Load; after
    // Load the call is dropped without notice.
    if (!FLoaded)
        FAddedTabs.append(std::move(tab));
}

void TUIRibbon::AddGroup(int tabId, TUIRibbonAddedGroup group)
{
    if (!FLoaded)
        FAddedGroups.append({tabId, std::move(group)});
}

void TUIRibbon::BuildFromMarkup(const QByteArray& data)
{
    const QString resource = FResourceName + QStringLiteral("_RIBBON");
    // The queued tabs and groups are merged into this parsed structure before ValidateMarkup, so
    // they pass the same checks as the file's own entries.
    TMarkup markup = ParseMarkup(data, resource);
    // The added tabs join the markup as if it declared them; their texts are their own.
    QHash<int, const TUIRibbonAddedCommand*> addedTexts;
    {
        // Seeded with the markup's own ids and names. An added command that clashes with one of
        // them, or with an earlier added command, makes declare throw.
        QSet<int> ids;
        QSet<QString> names;
        for (const TMarkupCommand& c : std::as_const(markup.Commands)) {
            ids.insert(c.Id);
            names.insert(c.Name);
        }
        const auto declare = [&](const TUIRibbonAddedCommand& command) {
            if (ids.contains(command.Id) || names.contains(command.Name))
                throw Exception(
                    QStringLiteral("Ribbon markup \"%1\": command %2 (%3) is taken").arg(resource, command.Name).arg(command.Id));
            ids.insert(command.Id);
            names.insert(command.Name);
            // The single added picture serves as both small and large image. The two icon caches
            // below load it at their own size sets.
            markup.Commands.append(TMarkupCommand{command.Name, command.Id, command.Image, command.Image});
            // The pointer refers to an element of FAddedGroups or FAddedTabs. Neither list changes
            // while this method runs, so the texts are still there when the commands are created
            // below.
            addedTexts.insert(command.Id, &command);
        };
        const auto markupGroup = [&](const TUIRibbonAddedGroup& group) {
            declare(group.Group);
            TMarkupGroup made{group.Group.Name, {}, group.CollapseOrder};
            for (const TUIRibbonAddedCommand& button : group.Buttons) {
                declare(button);
                made.Buttons.append(button.Name);
            }
            return made;
        };
        // Added groups are merged before added tabs are appended. Their tabId is therefore matched
        // only against tabs of the markup. Example: if id 3 names the markup command "Home", the
        // group goes after the groups of the tab whose Command is "Home".
        for (const auto& [tabId, group] : std::as_const(FAddedGroups)) {
            QString tabName;
            // If several commands share the id, the last one wins. An empty tabName keeps find_if
            // from matching a tab whose Command is empty.
            for (const TMarkupCommand& c : std::as_const(markup.Commands))
                if (c.Id == tabId)
                    tabName = c.Name;
            const auto tab = std::find_if(markup.Tabs.begin(), markup.Tabs.end(),
                                          [&](const TMarkupTab& t) { return !tabName.isEmpty() && t.Command == tabName; });
            if (tab == markup.Tabs.end())
                throw Exception(QStringLiteral("Ribbon markup \"%1\": no tab %2 for the group %3")
                                    .arg(resource)
                                    .arg(tabId)
                                    .arg(group.Group.Name));
            tab->Groups.append(markupGroup(group));
        }
        // Added tabs go after every markup tab, in the order AddTab was called. Each declares its
        // tab command, then its group and button commands.
        for (const TUIRibbonAddedTab& tab : std::as_const(FAddedTabs)) {
            declare(tab.Tab);
            TMarkupTab markupTab{tab.Tab.Name, {}};
            for (const TUIRibbonAddedGroup& group : tab.Groups)
                markupTab.Groups.append(markupGroup(group));
            markup.Tabs.append(markupTab);
        }
    }
    ValidateMarkup(markup, resource);

    // Commands that anchor the layout carry only texts; all others are actions.
    QSet<QString> anchors;
    // Commands for the application menu, tabs and groups become TUICommandAnchor, which has no
    // Execute. Every other command becomes a TUICommandAction, including one the markup declares
    // without placing it.
    if (!markup.ApplicationMenu.isEmpty())
        anchors.insert(markup.ApplicationMenu);
    for (const TMarkupTab& tab : markup.Tabs) {
        anchors.insert(tab.Command);
        for (const TMarkupGroup& group : tab.Groups)
            anchors.insert(group.Command);
    }

    // The descriptor list may be null. A command without an entry then reads its texts through a
    // default-constructed descriptor.
    const TRibbonMarkupElementList* descriptors = TRibbonMarkupElementList::LookupListByResourceName(FResourceName);
    QHash<QString, TUICommand*> byName;
    QHash<QString, QIcon> smallIcons;
    QHash<QString, QIcon> largeIcons;
    // An empty file name gives a null icon. Otherwise each file loads once per cache, and the
    // small and large caches stay separate because they load at different size sets (16 to 32
    // against 32 to 64).
    const auto icon = [](QHash<QString, QIcon>& cache, const QString& file, std::initializer_list<int> sizes) {
        if (file.isEmpty())
            return QIcon();
        auto it = cache.find(file);
        if (it == cache.end())
            it = cache.insert(file, LoadSvgIcon(kMarkupFolder + file, sizes));
        return *it;
    };

    for (const TMarkupCommand& c : markup.Commands) {
        // The static_cast gives both branches of the conditional the same type.
        TUICommand* command = anchors.contains(c.Name) ? static_cast<TUICommand*>(new TUICommandAnchor(this, c.Id, c.Name))
                                                       : new TUICommandAction(this, c.Id, c.Name);
        // value() returns null for a markup command, which then takes its texts from the resource
        // descriptors. Added commands get no label description.
        if (const TUIRibbonAddedCommand* added = addedTexts.value(c.Id)) {
            command->FCaption = added->Caption;
            command->FTooltipTitle = added->TooltipTitle;
            command->FTooltipDescription = added->TooltipDescription;
        } else {
            TRibbonMarkupElement descriptor;
            if (descriptors)
                descriptors->TryGetItem(c.Id, descriptor);
            command->FCaption = RibbonResourceString(descriptor.LabelTitleResourceID);
            command->FLabelDescription = RibbonResourceString(descriptor.LabelDescriptionResourceID);
            command->FTooltipTitle = RibbonResourceString(descriptor.TooltipTitleResourceID);
            command->FTooltipDescription = RibbonResourceString(descriptor.TooltipDescriptionResourceID);
        }
        command->FSmallImage = icon(smallIcons, c.SmallImage, {16, 20, 24, 32});
        command->FLargeImage = icon(largeIcons, c.LargeImage, {32, 40, 48, 64});
        // FCommands holds the markup's commands first, then those of added groups, then those of
        // added tabs.
        FCommands.append(command);
        byName.insert(c.Name, command);
    }

    const auto find = [&byName](const QString& name) { return byName.value(name); };
    const auto action = [&byName](const QString& name) { return static_cast<TUICommandAction*>(byName.value(name)); };

    // Tab row: application menu button, tab headers, the minimise chevron.
    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    FTabRow = new TRibbonTabRow(this);
    FTabRowLayout = new QHBoxLayout(FTabRow);
    FTabRowLayout->setContentsMargins(0, 0, 4, 0);
    FTabRowLayout->setSpacing(2);
    rootLayout->addWidget(FTabRow);

    // Without an application menu in the markup, FApplicationMenu stays null and
    // ShowApplicationMenu returns at once.
    if (!markup.ApplicationMenu.isEmpty()) {
        TUICommand* menuCommand = find(markup.ApplicationMenu);
        auto* button = new TRibbonApplicationButton(FTabRow);
        button->setObjectName(menuCommand->Name());
        button->setProperty("commandId", menuCommand->CommandId());
        button->setText(menuCommand->Caption());
        button->setToolTip(TooltipHtml(menuCommand->TooltipTitle(), menuCommand->TooltipDescription()));
        FApplicationButton = button;
        FTabRowLayout->addWidget(button, 0, Qt::AlignBottom);
        FTabRowLayout->addSpacing(4);
        // The signal is pressed rather than clicked, so the menu opens on mouse down.
        connect(button, &QAbstractButton::pressed, this, &TUIRibbon::ShowApplicationMenu);

        FApplicationMenu = new QMenu(this);
        FApplicationMenu->setObjectName(QStringLiteral("RibbonApplicationMenu"));
        ApplyRibbonMenuLook(FApplicationMenu);
        // A separator goes between consecutive menu groups and never before the first. Example:
        // [[Open, Save], [Exit]] gives Open, Save, a separator, Exit.
        for (qsizetype g = 0; g < markup.MenuGroups.size(); ++g) {
            if (g > 0)
                FApplicationMenu->addSeparator();
            for (const QString& name : markup.MenuGroups[g]) {
                TUICommandAction* command = action(name);
                QAction* item = FApplicationMenu->addAction(command->LargeImage(), command->Caption());
                item->setObjectName(command->Name());
                item->setProperty("commandId", command->CommandId());
                item->setEnabled(command->Enabled());
                item->setToolTip(TooltipHtml(command->TooltipTitle(), command->TooltipDescription()));
                connect(item, &QAction::triggered, this, [this, command] { ExecuteFromUi(command); });
                // Only the caption and enabled state are mirrored, so later tooltip changes do not
                // reach the item. The item is the context object, so the connection ends when the
                // item is destroyed.
                connect(command, &TUICommand::Changed, item, [item, command] {
                    item->setText(command->Caption());
                    item->setEnabled(command->Enabled());
                });
            }
        }
        // ShowApplicationMenu sets MenuOpen. It is cleared here however the menu closes.
        connect(FApplicationMenu, &QMenu::aboutToHide, button, [button] {
            button->MenuOpen = false;
            button->update();
        });
    }

    // Band: one page of groups per tab.
    FBandHost = new QWidget(this);
    // The host is the band's home. ShowBandPopup moves FBand into a popup, and BandPopupClosed
    // adds it back to this layout.
    auto* hostLayout = new QVBoxLayout(FBandHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    FBand = new TRibbonBand(FBandHost);
    hostLayout->addWidget(FBand);
    rootLayout->addWidget(FBandHost);

    for (const TMarkupTab& tab : markup.Tabs) {
        TUICommand* tabCommand = find(tab.Command);
        // The same index is used for FTabCommands, FTabHeaders and the band's pages, since all
        // three are appended together. SetActiveTabIndex relies on this when it passes the index
        // to the band.
        const int index = static_cast<int>(FTabCommands.size());
        auto* header = new TRibbonTabHeader(this, tabCommand, index, FTabRow);
        FTabRowLayout->addWidget(header, 0, Qt::AlignBottom);
        FTabHeaders.append(header);
        FTabCommands.append(tabCommand);

        auto* page = new QWidget(FBand);
        page->setObjectName(tabCommand->Name() + QStringLiteral("Page"));
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->setContentsMargins(4, 3, 4, 3);
        pageLayout->setSpacing(0);
        for (const TMarkupGroup& g : tab.Groups) {
            auto* group = new TRibbonGroup(find(g.Command), page);
            group->SetCollapseOrder(g.CollapseOrder);
            for (const QString& name : g.Buttons) {
                auto* button = new TRibbonLargeButton(action(name), group);
                // Button clicks, like menu items, go through ExecuteFromUi, which closes an open
                // band popup before running the command.
                connect(button, &QAbstractButton::clicked, this, [this, button] { ExecuteFromUi(button->Command()); });
                group->AddButton(button);
            }
            pageLayout->addWidget(group);
        }
        pageLayout->addStretch(1);
        static_cast<TRibbonBand*>(FBand)->AddPage(page);
    }

    // The stretch pushes the minimise chevron to the right end, after every tab header.
    FTabRowLayout->addStretch(1);
    auto* minimize = new TRibbonMinimizeButton(FTabRow);
    FMinimizeButton = minimize;
    FTabRowLayout->addWidget(minimize, 0, Qt::AlignVCenter);
    connect(minimize, &QAbstractButton::clicked, this, [this] { SetMinimized(!FMinimized); });

}

void TUIRibbon::NotifyCommandsCreated()
{
    // Every command exists before the first call, so a handler can look up other commands through
    // CommandById.
    for (TUICommand* command : std::as_const(FCommands))
        if (OnCommandCreated)
            OnCommandCreated(this, command);
}

TUICommand* TUIRibbon::CommandById(int commandId) const
{
    // Linear search in creation order. It returns the first match, or null when no command has the
    // id.
    for (TUICommand* command : FCommands)
        if (command->CommandId() == commandId)
            return command;
    return nullptr;
}

int TUIRibbon::TabCount() const
{
    return static_cast<int>(FTabCommands.size());
}

void TUIRibbon::SetActiveTabIndex(int index)
{
    // -1 means no tab and is accepted. Any other value outside the tab range is ignored. Example:
    // with 3 tabs, 3 is ignored, while -1 leaves the band's page as it was and repaints the
    // headers.
    if (index < -1 || index >= TabCount())
        return;
    // The band and the headers are updated even when the index is unchanged, but ActiveTabChanged
    // is emitted only for a change.
    const bool changed = index != FActiveTab;
    FActiveTab = index;
    if (FBand && index >= 0)
        static_cast<TRibbonBand*>(FBand)->SetCurrent(index);
    UpdateTabHeaders();
    if (changed)
        emit ActiveTabChanged(index);
}

void TUIRibbon::SetMinimized(bool value)
{
    if (FMinimized == value)
        return;
    // The popup is closed first, so the band is back in its host before the host's visibility
    // changes.
    if (FBandPopup)
        FBandPopup->close();
    FMinimized = value;
    UpdateHeight();
    UpdateTabHeaders();
    emit MinimizedChanged(value);
}

void TUIRibbon::UpdateHeight()
{
    if (!FLoaded)
        return;
    FBandHost->setVisible(!FMinimized);
    setFixedHeight(FMinimized ? kTabRowHeight : DefaultHeight);
    if (auto* chevron = static_cast<TRibbonMinimizeButton*>(FMinimizeButton)) {
        chevron->PointsDown = FMinimized;
        chevron->setToolTip(FMinimized ? QStringLiteral("Разгъване на лентата") : QStringLiteral("Свиване на лентата"));
        chevron->update();
    }
}

void TUIRibbon::UpdateTabHeaders()
{
    for (QAbstractButton* header : std::as_const(FTabHeaders))
        header->update();
}

void TUIRibbon::TabHeaderClicked(int index)
{
    SetActiveTabIndex(index);
    // A click on a tab of a minimised ribbon selects it and opens the band as a popup. If a popup
    // is already shown, only the page changes.
    if (FMinimized && !FBandPopup)
        ShowBandPopup();
}

void TUIRibbon::TabHeaderDoubleClicked(int index)
{
    SetActiveTabIndex(index);
    // A double click toggles the minimised state; SetMinimized closes any popup first.
    SetMinimized(!FMinimized);
}

void TUIRibbon::ShowBandPopup()
{
    auto* popup = new TRibbonBandPopup(this);
    FBandPopup = popup;
    // Adding the band to the popup's layout reparents it out of FBandHost. Qt hides a reparented
    // widget, so show() is needed.
    popup->layout()->addWidget(FBand);
    FBand->show();
    // The popup sits directly below the tab row, overlapping it by one pixel, with the ribbon's
    // width and the band's height.
    popup->setGeometry(QRect(mapToGlobal(QPoint(0, kTabRowHeight - 1)), QSize(width(), kBandHeight)));
    popup->show();
    UpdateTabHeaders();
}

void TUIRibbon::BandPopupClosed()
{
    // A repeated close notification finds FBandPopup null and returns.
    if (!FBandPopup)
        return;
    QWidget* popup = FBandPopup;
    FBandPopup = nullptr;
    if (FKeyTips && FKeyTips->Level() == TRibbonKeyTips::TLevel::Commands)
        FKeyTips->Hide(); // their badges sat on the popup
    // The band leaves the popup before the popup is deleted, so it is not destroyed with it as a
    // child. deleteLater defers the deletion to the event loop.
    FBandHost->layout()->addWidget(FBand);
    FBand->show();
    popup->deleteLater();
    UpdateTabHeaders();
}

void TUIRibbon::ExecuteFromUi(TUICommandAction* command)
{
    if (FBandPopup)
        FBandPopup->close();
    command->Execute();
}

void TUIRibbon::ShowApplicationMenu()
{
    if (!FApplicationMenu)
        return;
    if (FBandPopup)
        FBandPopup->close();
    // FApplicationButton is set together with FApplicationMenu, so after the null check on the
    // menu the button exists.
    auto* button = static_cast<TRibbonApplicationButton*>(FApplicationButton);
    button->MenuOpen = true;
    button->setDown(false);
    button->update();
    // The menu opens at the button's bottom-left corner.
    FApplicationMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

bool TUIRibbon::HandleShortCut(const QKeySequence& key)
{
    if (key.isEmpty())
        return false;
    for (TUICommand* command : std::as_const(FCommands)) {
        auto* action = dynamic_cast<TUICommandAction*>(command);
        // Commands are searched in creation order, and the first enabled action with exactly this
        // key runs. A disabled match is skipped, so a later enabled command with the same key can
        // still run.
        if (action && !action->Shortcut().isEmpty() && action->Shortcut() == key && action->Enabled()) {
            ExecuteFromUi(action);
            return true;
        }
    }
    return false;
}

// ---- Ribbon state ---------------------------------------------------------------------------

void TUIRibbon::SetSettingsFolders(const QString& executableDir, const QString& userConfigDir)
{
    // The folders are static, so they apply to every ribbon in the process.
    TRibbonStateFile::SetFolders(executableDir, userConfigDir);
}

QString TUIRibbon::SettingsFileName()
{
    return TRibbonStateFile::FileName();
}

void TUIRibbon::SaveSettings() const
{
    TRibbonState state;
    // With no active tab (-1), SelectedTab stays empty.
    if (FActiveTab >= 0 && FActiveTab < TabCount())
        state.SelectedTab = FTabCommands[FActiveTab]->Name();
    state.Minimized = FMinimized;
    TRibbonStateFile::Write(FResourceName, state);
}

bool TUIRibbon::LoadSettings()
{
    const std::optional<TRibbonState> state = TRibbonStateFile::Read();
    if (!state)
        return false;
    // Tabs are matched by command name. A saved name no tab has leaves the selection as it is; if
    // several tabs match, the last one wins.
    for (int i = 0; i < TabCount(); ++i)
        if (FTabCommands[i]->Name() == state->SelectedTab)
            SetActiveTabIndex(i);
    // An absent value leaves the current state. A present one is applied whether it is true or
    // false.
    if (state->Minimized)
        SetMinimized(*state->Minimized);
    return true;
}
