// Painting and mouse handling of the ribbon's own widgets.

#include "RibbonWidgets.h"

#include "RibbonLook.h"
#include "UIRibbonUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include <algorithm>

// ---- Hover button ---------------------------------------------------------------------------

TRibbonHoverButton::TRibbonHoverButton(QWidget* parent) : QAbstractButton(parent)
{
    // The buttons never take keyboard focus, so clicking one leaves focus where it was. With the
    // hover attribute Qt delivers hover events, and paint code can read underMouse().
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TRibbonHoverButton::enterEvent(QEnterEvent* event)
{
    // QAbstractButton does not repaint on its own when the mouse enters or leaves, so the hover
    // frame drawn in paintEvent would lag without these updates.
    update();
    QAbstractButton::enterEvent(event);
}

void TRibbonHoverButton::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- Large button ---------------------------------------------------------------------------

TRibbonLargeButton::TRibbonLargeButton(TUICommandAction* command, QWidget* parent)
    : TRibbonHoverButton(parent), FCommand(command)
{
    // The dynamic properties ribbonRole and commandId let other code find a widget by its role and
    // command id through property().
    setObjectName(command->Name());
    setProperty("ribbonRole", QStringLiteral("button"));
    setProperty("commandId", command->CommandId());
    // Refresh runs once before the connection so the first paint already matches the command.
    // After that, each Changed brings the text, tooltip, enabled state and label lines back in
    // step. Because the lambda's context is this button, the connection is dropped when the button
    // is destroyed.
    Refresh();
    QObject::connect(command, &TUICommand::Changed, this, [this] { Refresh(); });
}


namespace {

// A large button's face: the hover frame, the picture, the label lines and, for a drop-down,
// a small arrow under them.
void PaintLargeButton(QAbstractButton* button, const QIcon& icon, const QStringList& lines, bool arrow)
{
    QPainter painter(button);
    // Disabled buttons never get a frame. A pressed button takes the pressed colours, even if the
    // mouse has left it.
    if (button->isEnabled() && (button->isDown() || button->underMouse()))
        DrawHoverFrame(painter, button->rect(), button->isDown());
    const QIcon::Mode mode = button->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // The picture is centred across the width, 3 px from the top. For example, a width of 60 gives
    // x = (60 - 32) / 2 = 14.
    const QRect iconRect((button->width() - kLargeIcon) / 2, 3, kLargeIcon, kLargeIcon);
    // In Disabled mode the icon engine asks the style for a greyed pixmap.
    icon.paint(&painter, iconRect, Qt::AlignCenter, mode);
    const QColor text = button->isEnabled() ? kText : kDisabledText;
    painter.setPen(text);
    const int lineHeight = button->fontMetrics().height();
    // QRect::bottom() is top + height - 1, so with the icon at y 3 the first line starts at 34 + 3
    // = 37.
    int y = iconRect.bottom() + 3;
    for (const QString& line : lines) {
        // TextShowMnemonic draws the & marks as underlines, which matches the StripMnemonic text
        // that LargeButtonWidth measures.
        painter.drawText(QRect(0, y, button->width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, line);
        y += lineHeight;
    }
    if (arrow) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(text);
        // y now lies just under the last line. The triangle is centred 4 px below that point, 7 px
        // wide and 4 px tall, pointing down.
        const QPointF c(button->width() / 2.0, y + 4);
        painter.drawPolygon(QPolygonF{{c.x() - 3.5, c.y() - 2}, {c.x() + 3.5, c.y() - 2}, {c.x(), c.y() + 2}});
    }
}

int LargeButtonWidth(const QStringList& lines, const QFontMetrics& metrics)
{
    // The width is the wider of the icon and the widest stripped line, plus 12 px, and never below
    // kMinButtonWidth. For example, lines of 20 and 25 px give max(32, 25) + 12 = 44, and max(42,
    // 44) = 44.
    int width = kLargeIcon;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(StripMnemonic(line)));
    return std::max(kMinButtonWidth, width + 12);
}

} // namespace

void TRibbonLargeButton::paintEvent(QPaintEvent*)
{
    // Only the group drop-down draws the arrow; a large button never does.
    PaintLargeButton(this, FCommand->LargeImage(), FLines, false);
}

QSize TRibbonLargeButton::sizeHint() const
{
    // minimumSizeHint returns this same size, so layouts never squeeze the button below its label.
    return QSize(LargeButtonWidth(FLines, fontMetrics()), kButtonHeight);
}

void TRibbonLargeButton::changeEvent(QEvent* event)
{
    // The label split depends on font metrics, so it is recomputed when the font changes.
    if (event->type() == QEvent::FontChange)
        Refresh();
    TRibbonHoverButton::changeEvent(event);
}

void TRibbonLargeButton::Refresh()
{
    // The caption keeps its & marks here, so the button's access key follows the caption.
    setText(FCommand->Caption());
    setToolTip(TooltipHtml(FCommand->TooltipTitle(), FCommand->TooltipDescription()));
    setEnabled(FCommand->Enabled());
    FLines = SplitLabel(FCommand->Caption(), fontMetrics());
    // The size hint depends on FLines, so the layout must be told that the geometry may have
    // changed.
    updateGeometry();
    update();
}

// ---- Collapsed group's button ---------------------------------------------------------------

TRibbonGroupButton::TRibbonGroupButton(TUICommand* group, QWidget* parent)
    : TRibbonHoverButton(parent), FMenu(new QMenu(this))
{
    // The suffixes keep these names apart from the group widget, which uses the bare command name.
    setObjectName(group->Name() + QStringLiteral("DropDown"));
    setProperty("ribbonRole", QStringLiteral("groupDropDown"));
    setText(group->Caption());
    setToolTip(TooltipHtml(group->Caption(), {}));
    FLines = SplitLabel(group->Caption(), fontMetrics());
    FMenu->setObjectName(group->Name() + QStringLiteral("Menu"));
    ApplyRibbonMenuLook(FMenu);
    // The menu opens on press rather than on click, so it appears as soon as the mouse goes down.
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { ShowMenu(false); });
}

void TRibbonGroupButton::AddItem(TRibbonLargeButton* button)
{
    TUICommandAction* command = button->Command();
    // The drop-down's picture comes from the first added button whose large image is not null;
    // later buttons do not replace it.
    if (FIcon.isNull())
        FIcon = command->LargeImage();
    QAction* item = FMenu->addAction(command->LargeImage(), command->Caption());
    item->setObjectName(command->Name());
    item->setEnabled(command->Enabled());
    // Choosing the item calls click() on the large button, which is hidden while the group is
    // collapsed. The command therefore runs through the same path as a direct click.
    QObject::connect(item, &QAction::triggered, button, &QAbstractButton::click);
    // The item is the connection's context, so the connection ends when the item is deleted.
    QObject::connect(command, &TUICommand::Changed, item, [item, command] {
        item->setText(command->Caption());
        item->setEnabled(command->Enabled());
    });
}

void TRibbonGroupButton::ShowMenu(bool selectFirst)
{
    // The pressed signal left the button down, and the popup takes the mouse from here on.
    // Clearing the down state keeps the button from staying drawn as pressed.
    setDown(false);
    // The menu opens at the button's bottom-left corner, mapped to global coordinates.
    FMenu->popup(mapToGlobal(QPoint(0, height())));
    // The check on an empty menu keeps constFirst() from being called on an empty list.
    if (selectFirst && !FMenu->actions().isEmpty())
        FMenu->setActiveAction(FMenu->actions().constFirst());
}

QSize TRibbonGroupButton::sizeHint() const
{
    // A collapsed group hides its caption label, so the drop-down also takes the caption's row: 66
    // + 16 = 82.
    return QSize(LargeButtonWidth(FLines, fontMetrics()), kButtonHeight + kCaptionHeight);
}

void TRibbonGroupButton::paintEvent(QPaintEvent*)
{
    PaintLargeButton(this, FIcon, FLines, true);
}

// ---- Group ----------------------------------------------------------------------------------

TRibbonGroup::TRibbonGroup(TUICommand* command, QWidget* parent) : QWidget(parent)
{
    setObjectName(command->Name());
    setProperty("ribbonRole", QStringLiteral("group"));
    setProperty("commandId", command->CommandId());
    auto* layout = new QVBoxLayout(this);
    // The right margin is one pixel wider than the left; paintEvent draws the separator in the
    // last column.
    layout->setContentsMargins(4, 0, 5, 0);
    layout->setSpacing(0);
    FButtons = new QHBoxLayout;
    FButtons->setContentsMargins(0, 0, 0, 0);
    FButtons->setSpacing(2);
    layout->addLayout(FButtons);
    // The stretch pushes the caption to the bottom of the group under the button row.
    layout->addStretch(1);
    FCaption = new QLabel(command->Caption(), this);
    FCaption->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    FCaption->setTextFormat(Qt::PlainText);
    FCaption->setFixedHeight(kCaptionHeight);
    QPalette palette = FCaption->palette();
    palette.setColor(QPalette::WindowText, kCaptionText);
    FCaption->setPalette(palette);
    layout->addWidget(FCaption);
    QObject::connect(command, &TUICommand::Changed, FCaption, [this, command] { FCaption->setText(command->Caption()); });
    // The drop-down starts hidden and sits in the button row so that it takes the buttons' place
    // when the group collapses.
    FDropDown = new TRibbonGroupButton(command, this);
    FDropDown->hide();
    FButtons->addWidget(FDropDown);
}

void TRibbonGroup::AddButton(TRibbonLargeButton* button)
{
    // Inserting at count() - 1 puts each button just before the drop-down. The drop-down therefore
    // stays last, and the buttons keep the order in which they were added.
    FButtons->insertWidget(FButtons->count() - 1, button);
    FButtonList.append(button);
    FDropDown->AddItem(button);
}

void TRibbonGroup::SetCollapsed(bool value)
{
    // When the state does not change, the visibility of every child is left alone.
    if (FCollapsed == value)
        return;
    FCollapsed = value;
    for (TRibbonLargeButton* button : std::as_const(FButtonList))
        button->setVisible(!value);
    FCaption->setVisible(!value);
    FDropDown->setVisible(value);
}

int TRibbonGroup::WidthWhen(bool collapsed) const
{
    // The width comes from size hints, not from current widget sizes, so it can be given for the
    // state the group is not in. For example, buttons of 44 and 50 px with spacing 2 give 96;
    // against a caption of 80 that stays 96, and with margins 4 + 5 it becomes 105.
    const QMargins margins = layout()->contentsMargins();
    int content = 0;
    if (collapsed) {
        content = FDropDown->sizeHint().width();
    } else {
        for (const TRibbonLargeButton* button : FButtonList)
            content += button->sizeHint().width();
        // n buttons have n - 1 gaps; max with 0 keeps an empty group from getting a negative gap.
        content += FButtons->spacing() * std::max<int>(0, static_cast<int>(FButtonList.size()) - 1);
        content = std::max(content, FCaption->sizeHint().width());
    }
    return margins.left() + content + margins.right();
}

void TRibbonGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(kFrameLine);
    // The separator is inset 3 px at the top and 4 px at the bottom.
    painter.drawLine(width() - 1, 3, width() - 1, height() - 4);
}

// ---- Band -----------------------------------------------------------------------------------

TRibbonBand::TRibbonBand(QWidget* parent) : QWidget(parent) { setFixedHeight(kBandHeight); }

void TRibbonBand::AddPage(QWidget* page)
{
    FPages.append(page);
    // FCurrent starts at 0, so only the first page added is shown until SetCurrent changes it.
    page->setVisible(FPages.size() - 1 == FCurrent);
    LayoutPages();
}

void TRibbonBand::SetCurrent(int index)
{
    // The index is not checked; an index outside the list leaves every page hidden.
    FCurrent = index;
    for (qsizetype i = 0; i < FPages.size(); ++i)
        FPages[i]->setVisible(i == index);
    LayoutPages();
}

void TRibbonBand::resizeEvent(QResizeEvent*) { LayoutPages(); }

void TRibbonBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kBandTop);
    gradient.setColorAt(1, kBandBottom);
    painter.fillRect(rect(), gradient);
    painter.setPen(kFrameLine);
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // Inside the popup there is no window around the band, so the band draws its own side lines.
    if (parentWidget() && parentWidget()->windowType() == Qt::Popup) {
        painter.drawLine(0, 0, 0, height());
        painter.drawLine(width() - 1, 0, width() - 1, height());
    }
}

void TRibbonBand::LayoutPages()
{
    for (QWidget* page : std::as_const(FPages))
        FitPage(page);
}

void TRibbonBand::FitPage(QWidget* page)
{
    // Groups are taken in child order, and the ranking below treats a later child as further
    // right.
    const QList<TRibbonGroup*> groups = page->findChildren<TRibbonGroup*>(Qt::FindDirectChildrenOnly);
    const QMargins margins = page->layout()->contentsMargins();
    int needed = margins.left() + margins.right();
    for (const TRibbonGroup* group : groups)
        needed += group->WidthWhen(false);
    // Collapse the groups in their order until the page fits or every group is collapsed:
    // those given an order first, then the others from the right.
    std::vector<qsizetype> order(size_t(groups.size()));
    std::iota(order.begin(), order.end(), 0);
    // A group with a positive order ranks by that order; the others rank last, and among
    // themselves the higher index comes first. For example, orders 0, 2, 0 give ranks (max, 0),
    // (2, -1) and (max, -2), so the groups collapse in the order 1, 2, 0.
    const auto rank = [&groups](qsizetype i) {
        const int o = groups[i]->CollapseOrder();
        return std::pair(o > 0 ? o : std::numeric_limits<int>::max(), -i);
    };
    std::sort(order.begin(), order.end(), [&rank](qsizetype a, qsizetype b) { return rank(a) < rank(b); });
    std::vector<bool> collapse(size_t(groups.size()), false);
    // After each collapse, needed is reduced by the width saved. The loop stops when the page fits
    // or when no group is left to collapse.
    for (size_t k = 0; k < order.size() && needed > width(); ++k) {
        collapse[size_t(order[k])] = true;
        needed += groups[order[k]]->WidthWhen(true) - groups[order[k]]->WidthWhen(false);
    }
    // Every group is set, so groups that were collapsed at a narrower width open again when the
    // band grows.
    for (qsizetype i = 0; i < groups.size(); ++i)
        groups[i]->SetCollapsed(collapse[size_t(i)]);
    // A page never becomes narrower than the band; a wider page is clipped by the band. Taking one
    // pixel off the height leaves the band's bottom line visible.
    page->setGeometry(0, 0, std::max(width(), needed), height() - 1);
}

// ---- Tab header -----------------------------------------------------------------------------

TRibbonTabHeader::TRibbonTabHeader(TUIRibbon* ribbon, TUICommand* command, int index, QWidget* parent)
    : TRibbonHoverButton(parent), FRibbon(ribbon), FIndex(index)
{
    setObjectName(command->Name());
    setProperty("ribbonRole", QStringLiteral("tab"));
    setProperty("commandId", command->CommandId());
    setText(command->Caption());
    QObject::connect(command, &TUICommand::Changed, this, [this, command] {
        setText(command->Caption());
        updateGeometry();
    });
}

QSize TRibbonTabHeader::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(StripMnemonic(text())) + 24, kTabRowHeight - 1);
}

bool TRibbonTabHeader::Selected() const
{
    // A tab counts as selected only while the band is visible: the ribbon is not minimised, or its
    // band popup is open.
    return FRibbon->FActiveTab == FIndex && (!FRibbon->FMinimized || FRibbon->FBandPopup != nullptr);
}

void TRibbonTabHeader::mousePressEvent(QMouseEvent* event)
{
    // The press is not passed to QAbstractButton, and the release below is swallowed as well, so
    // the header never becomes down and never emits clicked.
    if (event->button() == Qt::LeftButton)
        FRibbon->TabHeaderClicked(FIndex);
    event->accept();
}

void TRibbonTabHeader::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TRibbonTabHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click as this event, so TabHeaderClicked runs only
    // for the first press.
    if (event->button() == Qt::LeftButton)
        FRibbon->TabHeaderDoubleClicked(FIndex);
    event->accept();
}

void TRibbonTabHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    if (Selected()) {
        // The selected header is filled with the band's top colour and framed on three sides, with
        // no bottom line, so it joins the band below.
        painter.fillRect(r, kBandTop);
        painter.setPen(kFrameLine);
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    } else if (underMouse()) {
        painter.fillRect(r.adjusted(1, 1, -1, -1), QColor(0xf2, 0xf6, 0xfb));
    }
    painter.setPen(Selected() || underMouse() ? kAccent : kText);
    painter.drawText(r.adjusted(0, 1, 0, 0), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// ---- Application menu button ----------------------------------------------------------------

TRibbonApplicationButton::TRibbonApplicationButton(QWidget* parent) : TRibbonHoverButton(parent)
{
    setProperty("ribbonRole", QStringLiteral("applicationMenu"));
}

QSize TRibbonApplicationButton::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(StripMnemonic(text())) + 30, kTabRowHeight - 1);
}

void TRibbonApplicationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = kAccent;
    // MenuOpen is set from outside. darker(125) divides the colour's value by 1.25, and
    // lighter(120) multiplies it by 1.2.
    if (MenuOpen || isDown())
        fill = kAccent.darker(125);
    else if (underMouse())
        fill = kAccent.lighter(120);
    // The bottom pixel row is not filled, so the tab row's line stays visible under the button.
    painter.fillRect(rect().adjusted(0, 0, 0, -1), fill);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(0, 0, 0, -1), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// ---- Minimise button ------------------------------------------------------------------------

TRibbonMinimizeButton::TRibbonMinimizeButton(QWidget* parent) : TRibbonHoverButton(parent)
{
    setObjectName(QStringLiteral("RibbonMinimizeButton"));
    setFixedSize(22, 20);
}

void TRibbonMinimizeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (underMouse() || isDown())
        DrawHoverFrame(painter, rect(), isDown());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.4));
    const QPointF c(width() / 2.0, height() / 2.0);
    // With dy = 2 the middle point sits lower than the ends, drawing a V. For example, a height of
    // 20 gives ends at y 8 and the middle at y 12.
    const double dy = PointsDown ? 2 : -2;
    painter.drawPolyline(QPolygonF{{c.x() - 4, c.y() - dy}, {c.x(), c.y() + dy}, {c.x() + 4, c.y() - dy}});
}

// ---- Tab row --------------------------------------------------------------------------------

TRibbonTabRow::TRibbonTabRow(QWidget* parent) : QWidget(parent) { setFixedHeight(kTabRowHeight); }

void TRibbonTabRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(kFrameLine);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

// ---- Band popup -----------------------------------------------------------------------------

TRibbonBandPopup::TRibbonBandPopup(TUIRibbon* ribbon) : QFrame(ribbon, Qt::Popup), FRibbon(ribbon)
{
    setObjectName(QStringLiteral("RibbonBandPopup"));
    // Qt does not pass a parent's font on to a separate window such as this popup, so the font is
    // copied from the ribbon.
    setFont(ribbon->font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The timer measures from the opening, or from the last tab switch, to tell when a second
    // press on the same header counts as a double click.
    FOpened.start();
}

void TRibbonBandPopup::mousePressEvent(QMouseEvent* event)
{
    // A press on a tab header while the band is open switches the tab; a second press
    // on the same header closes the band, or restores the ribbon when it is a double click.
    if (!rect().contains(event->position().toPoint())) {
        for (int i = 0; i < FRibbon->FTabHeaders.size(); ++i) {
            QAbstractButton* header = FRibbon->FTabHeaders[i];
            if (!header->rect().contains(header->mapFromGlobal(event->globalPosition().toPoint())))
                continue;
            // A press on another tab switches the band's page and keeps the popup open.
            if (i != FRibbon->FActiveTab) {
                FRibbon->SetActiveTabIndex(i);
                FOpened.restart();
                event->accept();
                return;
            }
            // A second press within the double-click interval restores the ribbon; a slower one
            // only closes the popup.
            const bool doubleClick = FOpened.elapsed() <= QApplication::doubleClickInterval();
            close();
            if (doubleClick)
                FRibbon->SetMinimized(false);
            event->accept();
            return;
        }
    }
    // Other presses go to QFrame, which closes a popup when the press lands outside it.
    QFrame::mousePressEvent(event);
}

void TRibbonBandPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Every way of closing the popup, including Escape and clicks elsewhere, passes through here,
    // so the ribbon always learns that the band is gone.
    FRibbon->BandPopupClosed();
}

// ---- Menu style -----------------------------------------------------------------------------

void ApplyRibbonMenuLook(QMenu* menu)
{
    auto* style = new TRibbonMenuStyle;
    // setStyle does not take ownership, so the style is parented to the menu and deleted together
    // with it.
    style->setParent(menu);
    menu->setStyle(style);
    menu->setFont(RibbonFont());
    // The colours match kText, kDisabledText, kHoverFill, kHoverLine and kFrameLine, so the menus
    // look like the ribbon's buttons.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: white; border: 1px solid #a9b4c2; padding: 3px; }"
        "QMenu::item { padding: 7px 28px 7px 6px; margin: 1px; border: 1px solid transparent; color: #262626; }"
        "QMenu::item:selected { background: #e5f1fb; border: 1px solid #b9d7f2; }"
        "QMenu::item:disabled { color: #a0a0a0; }"
        "QMenu::icon { padding-left: 6px; }"
        "QMenu::separator { height: 1px; background: #d5d8dc; margin: 3px 4px; }"));
}

int TRibbonMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Menus draw their item icons at the small icon size, so this shows the 32-pixel pictures at
    // full size.
    if (metric == PM_SmallIconSize)
        return kLargeIcon;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
