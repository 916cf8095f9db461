// The pictures of a computed check (see CheckChartUnit.h).
#include "CheckChartUnit.h"

#include "common/MessageBoxUnit.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDateTimeAxis>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedLayout>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Categories beyond this many go without their labels (days of a long period).
constexpr qsizetype kMaxLabels = 40;

// Two decimals in Bulgarian notation, e.g. 3.5 becomes "3,50". Used for tooltips and mark names.
QString Figure(double value) { return QLocale(QLocale::Bulgarian).toString(value, 'f', 2); }

// Builds a new chart from the spec and hands it to the caller, who owns it. The axes, series and
// marks are created here and parented through addAxis/addSeries.
QChart* MakeChart(const TCheckChart& spec)
{
    auto* chart = new QChart;
    QStringList heading;
    // The title is rich text, so each heading line is escaped before the lines are joined with
    // <br>. An empty Heading falls back to the single Title line.
    for (const QString& line : spec.Heading.isEmpty() ? QStringList{spec.Title} : spec.Heading)
        heading << line.toHtmlEscaped();
    chart->setTitle(heading.join(QStringLiteral("<br>")));
    // Many lines are named in a column beside them: in a row their names would be cut away.
    chart->legend()->setAlignment(spec.Series.size() > 4 ? Qt::AlignRight : Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);

    // Lines over days stand on a time axis; anything else on its categories.
    const bool overDays = spec.Kind == TCheckChart::TKind::Lines && spec.DateCategories;
    // moments is filled only over days, one entry per category, and each category must be an ISO
    // date. A category that fails to parse gives an invalid date's moment.
    std::vector<qint64> moments; // of the days, in ms
    QAbstractAxis* axisX = nullptr;
    if (overDays) {
        auto* time = new QDateTimeAxis;
        time->setFormat(QStringLiteral("MM.yy"));
        time->setTickCount(5);
        for (const QString& c : spec.Categories)
            moments.push_back(QDate::fromString(c, Qt::ISODate).startOfDay().toMSecsSinceEpoch());
        axisX = time;
    } else {
        auto* categories = new QBarCategoryAxis;
        categories->append(spec.Categories);
        // More than 12 categories tilts the labels. More than kMaxLabels hides them; the tooltips
        // still name the category.
        categories->setLabelsAngle(spec.Categories.size() > 12 ? -60 : 0);
        categories->setLabelsVisible(spec.Categories.size() <= kMaxLabels);
        axisX = categories;
    }
    axisX->setTitleText(spec.CategoryTitle);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(spec.AxisTitle);
    axisY->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    // low and high start at 0, so the Y range always includes zero. NaN and infinite values are
    // left out of the range, though they are still appended to the series.
    double low = 0, high = 0;
    const auto reach = [&](double v) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    // Labels replace the categories in tooltips only when they match them one for one. Otherwise
    // the raw categories are shown.
    const QStringList categories = spec.Labels.size() == spec.Categories.size() ? spec.Labels : spec.Categories;
    if (spec.Kind == TCheckChart::TKind::Bars) {
        auto* bars = new QBarSeries;
        for (const TCheckChart::TSeries& s : spec.Series) {
            auto* set = new QBarSet(s.Name);
            for (double v : s.Values) {
                *set << v;
                reach(v);
            }
            // Captures categories by value, so the tooltip keeps working after spec is gone. The
            // index is the hovered bar's position within the set.
            QObject::connect(set, &QBarSet::hovered, set, [set, categories](bool status, int index) {
                if (!status) {
                    QToolTip::hideText();
                    return;
                }
                QToolTip::showText(QCursor::pos(), QStringLiteral("%1\n%2: %3")
                                                       .arg(categories.value(index), set->label(),
                                                            Figure(set->at(index))));
            });
            bars->append(set);
        }
        chart->addSeries(bars);
        bars->attachAxis(axisX);
        bars->attachAxis(axisY);
    } else {
        for (const TCheckChart::TSeries& s : spec.Series) {
            auto* line = new QLineSeries;
            line->setName(s.Name);
            for (size_t i = 0; i < s.Values.size(); ++i) {
                // Over days a point's x is its day's start in ms, otherwise its category index.
                // The index form puts points at 0, 1, 2… on the category axis. Over days each
                // series may not hold more values than there are categories, since moments is
                // indexed by i.
                line->append(overDays ? double(moments[i]) : double(i), s.Values[i]);
                reach(s.Values[i]);
            }
            const QString name = s.Label.isEmpty() ? s.Name : s.Label;
            QObject::connect(line, &QLineSeries::hovered, line,
                             [name, categories, moments, overDays](const QPointF& point, bool state) {
                                 if (!state) {
                                     QToolTip::hideText();
                                     return;
                                 }
                                 // The nearest category to the point.
                                 int index = int(std::lround(point.x()));
                                 // Over days x is in ms, so lround gives no index. lower_bound
                                 // picks the first day at or after the point, clamped to the last
                                 // day. E.g. with days 1, 2 and 3 March, a point between 1 and 2
                                 // March maps to index 1, i.e. 2 March.
                                 if (overDays) {
                                     const auto at = std::lower_bound(moments.begin(), moments.end(), qint64(point.x()));
                                     index = int(std::min<qint64>(at - moments.begin(), qint64(moments.size()) - 1));
                                 }
                                 QString when = categories.value(index);
                                 if (overDays)
                                     when = QDate::fromString(when, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
                                 QToolTip::showText(QCursor::pos(),
                                                    QStringLiteral("%1\n%2: %3").arg(when, name, Figure(point.y())));
                             });
            chart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
        }
    }
    // The curves over the bars, a point in the middle of each category's bars.
    for (const TCheckChart::TSeries& s : spec.Curves) {
        auto* line = new QLineSeries;
        line->setName(s.Name);
        for (size_t i = 0; i < s.Values.size(); ++i) {
            line->append(double(i), s.Values[i]);
            reach(s.Values[i]);
        }
        QPen pen(QColor(0xc6, 0x28, 0x28));
        pen.setWidth(2);
        line->setPen(pen);
        const QString name = s.Label.isEmpty() ? s.Name : s.Label;
        QObject::connect(line, &QLineSeries::hovered, line, [name, categories](const QPointF& point, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            // The hovered x is rounded to the nearest category index; an index out of range gives
            // an empty name through value().
            QToolTip::showText(QCursor::pos(), QStringLiteral("%1\n%2: %3")
                                                   .arg(categories.value(int(std::lround(point.x()))), name,
                                                        Figure(point.y())));
        });
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    }
    // The marks run across the whole picture, dashed.
    static const QColor markColors[] = {QColor(0x2e, 0x7d, 0x32), QColor(0xc6, 0x28, 0x28), QColor(0x6a, 0x1b, 0x9a)};
    int k = 0;
    for (const TCheckChart::TMark& mark : spec.Marks) {
        auto* line = new QLineSeries;
        line->setName(QStringLiteral("%1: %2").arg(mark.Name, Figure(mark.Value)));
        if (overDays && !moments.empty()) {
            line->append(double(moments.front()), mark.Value);
            line->append(double(moments.back()), mark.Value);
        } else {
            // Categories sit at 0…n−1 and each spans ±0.5, so -0.5 to n−0.5 covers the whole
            // width. With no categories the line still spans -0.5 to 0.5.
            line->append(-0.5, mark.Value);
            line->append(double(std::max<qsizetype>(categories.size(), 1)) - 0.5, mark.Value);
        }
        // Colours cycle through the three in markColors, so a fourth mark reuses the first colour.
        QPen pen(markColors[k++ % std::size(markColors)]);
        pen.setStyle(Qt::DashLine);
        pen.setWidth(2);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
        reach(mark.Value);
    }
    // The top gets 10% headroom, e.g. a maximum of 200 gives 220 before nice numbers. Since both
    // bounds start at 0, high equals low only when every value is zero; the range is then 0…1.
    axisY->setRange(low, high > low ? high * 1.1 : low + 1);
    axisY->applyNiceNumbers();
    // Counts are read without decimals.
    bool whole = true;
    // Only Series decide whether labels drop decimals. Curves and marks with fractions still get
    // whole-number labels when every series value is whole.
    for (const TCheckChart::TSeries& s : spec.Series)
        for (double v : s.Values)
            whole = whole && v == std::floor(v);
    if (whole)
        axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->setLocale(QLocale(QLocale::Bulgarian));
    chart->setLocalizeNumbers(true);
    return chart;
}

} // namespace

TCheckChartPanel::TCheckChartPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckChartPanel"));
    // The vertical layout holds the top row first and the view/label stack second. ShowChart finds
    // the stack as item 1, so this order must stay.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    ChartList = new QComboBox(this);
    ChartList->setObjectName(QStringLiteral("ChartList"));
    ChartList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ChartList->setMinimumContentsLength(20);
    top->addWidget(ChartList, 1);
    SavePngButton = new QPushButton(QStringLiteral("PNG…"), this);
    SavePngButton->setObjectName(QStringLiteral("SavePngButton"));
    SavePngButton->setToolTip(QStringLiteral("Записва графиката като изображение PNG"));
    SaveSvgButton = new QPushButton(QStringLiteral("SVG…"), this);
    SaveSvgButton->setObjectName(QStringLiteral("SaveSvgButton"));
    SaveSvgButton->setToolTip(QStringLiteral("Записва графиката като векторно изображение SVG"));
    top->addWidget(SavePngButton);
    top->addWidget(SaveSvgButton);
    layout->addLayout(top);
    View = new QChartView(this);
    View->setObjectName(QStringLiteral("ChartView"));
    View->setRenderHint(QPainter::Antialiasing);
    View->setMinimumSize(320, 260);
    EmptyLabel = new QLabel(this);
    EmptyLabel->setAlignment(Qt::AlignCenter);
    EmptyLabel->setWordWrap(true);
    auto* stack = new QStackedLayout;
    stack->addWidget(View);
    stack->addWidget(EmptyLabel);
    layout->addLayout(stack, 1);
    // Picking a chart in the list rebuilds the picture from FCharts.
    QObject::connect(ChartList, &QComboBox::currentIndexChanged, this, [this](int index) { ShowChart(index); });
    QObject::connect(SavePngButton, &QPushButton::clicked, this, [this] { AskAndSave(false); });
    QObject::connect(SaveSvgButton, &QPushButton::clicked, this, [this] { AskAndSave(true); });
    // Starts empty, showing the "no chart" label with both save buttons disabled.
    Show({});
}

void TCheckChartPanel::Show(const std::vector<TCheckChart>& charts)
{
    // Charts are stored so ShowChart can rebuild any of them when the selection changes.
    FCharts = charts;
    {
        // Blocks currentIndexChanged while the list is refilled. Without it, clear and the first
        // addItem would each trigger a ShowChart against the new FCharts. The first chart is shown
        // explicitly below instead.
        const QSignalBlocker quiet(ChartList);
        ChartList->clear();
        for (const TCheckChart& c : FCharts)
            ChartList->addItem(c.Title);
    }
    // The list is only worth choosing from with two or more charts; with one it just shows the
    // title.
    ChartList->setEnabled(FCharts.size() > 1);
    ShowChart(FCharts.empty() ? -1 : 0);
}

// Returns -1 when there are no charts, even though the combo's own index is then also -1.
int TCheckChartPanel::Current() const { return FCharts.empty() ? -1 : ChartList->currentIndex(); }

// Changing the index redraws through the currentIndexChanged connection. Setting the same index
// again does nothing.
void TCheckChartPanel::SetCurrent(int index) { ChartList->setCurrentIndex(index); }

// Null when no chart is shown. The save methods use this as their guard.
QChart* TCheckChartPanel::CurrentChart() const { return Current() >= 0 ? View->chart() : nullptr; }

void TCheckChartPanel::ShowChart(int index)
{
    auto* stack = static_cast<QStackedLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(1)->layout());
    // -1 or any index past FCharts means nothing to show. The label and disabled buttons then
    // cover both "not run" and "no charts".
    const bool shown = index >= 0 && index < int(FCharts.size());
    SavePngButton->setEnabled(shown);
    SaveSvgButton->setEnabled(shown);
    if (!shown) {
        EmptyLabel->setText(QStringLiteral("Няма графика: проверката не е изпълнена или няма група с достатъчно данни."));
        stack->setCurrentWidget(EmptyLabel);
        return;
    }
    // setChart releases the previous chart without deleting it. It is deleted here, only after the
    // new one is in place, so the view never points at a freed chart.
    QChart* old = View->chart();
    View->setChart(MakeChart(FCharts[size_t(index)])); // the view owns the chart it shows
    delete old;
    stack->setCurrentWidget(View);
}

bool TCheckChartPanel::SavePng(const QString& file) const
{
    if (!CurrentChart())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit. If any step
    // fails, the && stops short and an existing file is left untouched.
    QSaveFile out(file);
    // grab captures the view as currently drawn, at its on-screen size.
    return out.open(QIODevice::WriteOnly) && View->grab().save(&out, "PNG") && out.commit();
}

bool TCheckChartPanel::SaveSvg(const QString& file) const
{
    if (!CurrentChart())
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    // The SVG's size and view box equal the view's pixel size, so the vector picture matches the
    // PNG layout.
    svg.setSize(View->size());
    svg.setViewBox(QRect(QPoint(0, 0), View->size()));
    svg.setTitle(FCharts[size_t(Current())].Title);
    {
        QPainter painter(&svg);
        View->render(&painter);
    }
    return out.commit();
}

void TCheckChartPanel::AskAndSave(bool svg)
{
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Запис на графиката"), QString(),
        svg ? QStringLiteral("Изображение SVG (*.svg)") : QStringLiteral("Изображение PNG (*.png)"));
    // An empty name means the dialog was cancelled; nothing is saved and no error is shown.
    if (file.isEmpty())
        return;
    // A failure at any step, from opening to commit, gives this single error box naming the file.
    if (!(svg ? SaveSvg(file) : SavePng(file)))
        ShowErrorBox(QStringLiteral("Графиката не може да бъде записана в „%1“.").arg(file));
}
