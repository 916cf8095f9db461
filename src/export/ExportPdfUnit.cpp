// The PDF export (see ExportPdfUnit.h).
#include "ExportPdfUnit.h"

#include "ExportFileDialogUnit.h"
#include "PdfColumnsUnit.h"
#include "db/DataSourceUnit.h"
#include "db/Exception.h"
#include "db/FieldUnit.h"
#include "db/QueryUnit.h"

#include <QDataStream>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// The painter's unit: a tenth of a point. At whole points to the unit a font would be drawn in
// a rounded size (5.5 pt as 6) and its texts would outgrow the widths measured for them.
constexpr double kUnit = TExportPdfStrategy::kResolution / 72.0; // units to the point
constexpr double kPad = 3 * kUnit;      // left and right of a cell's text
constexpr double kRowPad = 1.5 * kUnit; // above and below

// A cell as the grid shows it (amounts with their decimals, dates as the grid writes them), on
// one line: line breaks and tabs become spaces.
QString CellText(const TField& f)
{
    if (f.IsNull())
        return {};
    QString text = IsNumericFieldType(f.DataType()) || IsTemporalFieldType(f.DataType()) ? TDataSource::GridText(f)
                                                                                          : f.AsString();
    for (QChar& c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

// How a text wraps in a column `width` wide: at its spaces, and inside a word only where one
// word is wider than the column.
int WrapFlags(const QString& text, double width, const QFontMetricsF& metrics)
{
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > width)
            return Qt::TextWordWrap | Qt::TextWrapAnywhere;
    return Qt::TextWordWrap;
}

// The widest word of `text`, whose whole width is `whole`.
double WidestWord(const QString& text, double whole, const QFontMetricsF& metrics)
{
    if (!text.contains(u' '))
        return whole;
    double widest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

} // namespace

struct TExportPdfStrategy::TLayout {
    QRectF Page;                   // the paint rectangle, points
    TPdfColumnsFit Fit;
    QFont Cell, Bold, Title, Small;
    QStringList HeadLines;         // under the title
    QString Made;                  // time and user
    double HeadHeight = 0;         // the heading of a page, titles row included
    double TitlesHeight = 0;
    int PageCount = 0;
};

TExportPdfStrategy::~TExportPdfStrategy()
{
    if (FWriter)
        FFile.cancelWriting();
}

bool TExportPdfStrategy::Init(int aRecCount)
{
    const bool result = TExportStrategyAbs::Init(aRecCount);
    if (!FExportOpts.FileName.isEmpty())
        return result;
    FExportOpts.FileName = ChooseExportFile(
        {QStringLiteral("Запис на PDF документ"),
         {QStringLiteral("PDF документи (*.pdf)"), QStringLiteral("Всички файлове (*)")},
         QStringLiteral(".pdf")},
        FExportOpts.Title, FExportOpts.DataSourceFiles);
    return !FExportOpts.FileName.isEmpty() && result;
}

void TExportPdfStrategy::SetPage(QPagedPaintDevice& device)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Landscape);
    device.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

QPagedPaintDevice* TExportPdfStrategy::OpenDevice()
{
    if (FExportOpts.FileName.isEmpty()) {
        ShowError(QStringLiteral("A PDF export needs a file name"));
        return nullptr;
    }
    FFile.setFileName(FExportOpts.FileName);
    if (!FFile.open(QIODevice::WriteOnly)) {
        ShowError(QStringLiteral("Impossible writing to file \"") + FExportOpts.ShownName() + QStringLiteral("\": ") +
                  FFile.errorString());
        return nullptr;
    }
    FWriter = std::make_unique<QPdfWriter>(&FFile);
    SetPage(*FWriter);
    FWriter->setResolution(kResolution);
    FWriter->setTitle(FExportOpts.Title);
    FWriter->setCreator(QStringLiteral("Дравик Одитор Продажби"));
    return FWriter.get();
}

void TExportPdfStrategy::CloseDevice(bool Success)
{
    if (!FWriter)
        return;
    FWriter.reset(); // the document is complete once the painter has ended
    if (!Success) {
        FFile.cancelWriting();
        return;
    }
    if (!FFile.commit())
        throw Exception(QStringLiteral("Writing to \"%1\" failed: %2").arg(FExportOpts.ShownName(), FFile.errorString()));
}

bool TExportPdfStrategy::BeginExport()
{
    if (!FSpool.open()) {
        ShowError(QStringLiteral("Cannot make a temporary file: ") + FSpool.errorString());
        return false;
    }
    FDevice = OpenDevice();
    if (!FDevice)
        return false;
    FSpoolStream = std::make_unique<QDataStream>(&FSpool);
    FFont = QFont(QStringLiteral("DejaVu Sans"));
    FFont.setPointSizeF(kBaseSize);
    // Unhinted advances scale with the size: a text measured at the base size takes its
    // scaled width at the size the page is drawn in.
    FFont.setHintingPreference(QFont::PreferNoHinting);
    return true;
}

void TExportPdfStrategy::WriteHeader()
{
    FFields.clear();
    FCaptions.clear();
    FNumeric.clear();
    FNatural.clear();
    FWords.clear();
    QFont bold = FFont;
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold, FDevice);
    for (int i = 0; i < FldCount; ++i) {
        int width = 0;
        const TField* f = GetExportField(i, width);
        if (!f)
            continue;
        FFields.push_back(i);
        FCaptions << f->DisplayName();
        FNumeric.push_back(f->Alignment == taRightJustify); // as the grid aligns it
        // A title wraps at its words, as in the grid: a column is as wide as its longest
        // value, or as the longest word of its title.
        FWords.push_back(WidestWord(f->DisplayName(), boldMetrics.horizontalAdvance(f->DisplayName()), boldMetrics));
        FNatural.push_back(FWords.back());
    }
}

void TExportPdfStrategy::WriteRecord()
{
    const QFontMetricsF metrics(FFont, FDevice);
    QStringList row;
    for (size_t c = 0; c < FFields.size(); ++c) {
        int width = 0;
        const TField* f = GetExportField(FFields[c], width);
        row << (f ? CellText(*f) : QString());
        const double whole = metrics.horizontalAdvance(row.back());
        if (whole > FWords[c]) { // else neither it nor its words are wider than what was seen
            FNatural[c] = std::max(FNatural[c], whole);
            FWords[c] = std::max(FWords[c], WidestWord(row.back(), whole, metrics));
        }
    }
    *FSpoolStream << row;
    if (FSpoolStream->status() != QDataStream::Ok)
        throw Exception(QStringLiteral("Cannot write the temporary file of the PDF export"));
    ++FRows;
}

int TExportPdfStrategy::Pages(const TLayout& layout, bool draw)
{
    QPainter painter;
    if (draw && !painter.begin(FDevice))
        throw Exception(QStringLiteral("Cannot write the PDF document \"%1\"").arg(FExportOpts.ShownName()));
    const TPdfColumnsFit& fit = layout.Fit;
    const QFontMetricsF cellMetrics(layout.Cell, FDevice);
    const QFontMetricsF boldMetrics(layout.Bold, FDevice);
    const double lineHeight = cellMetrics.height();
    const auto cellHeight = [&](const QString& text, size_t c) {
        if (!fit.Wraps[c] || text.isEmpty())
            return lineHeight;
        const double width = fit.Widths[c] - 2 * kPad;
        return cellMetrics.boundingRect(QRectF(0, 0, width, 1e9), WrapFlags(text, width, cellMetrics), text).height();
    };
    const std::pair<int, int> range = DrawnPages();
    const int firstDrawn = range.first;
    const int lastDrawn = range.second;
    int page = 0;
    int drawnPages = 0;
    bool drawing = false; // this page is drawn
    double y = 0;
    const auto head = [&] {
        ++page;
        y = layout.Page.top();
        drawing = draw && (firstDrawn <= 0 || (page >= firstDrawn && page <= lastDrawn));
        if (!drawing) {
            y += layout.HeadHeight;
            return;
        }
        if (drawnPages++ > 0)
            FDevice->newPage();
        const double width = layout.Page.width();
        painter.setFont(layout.Title);
        const double titleHeight = QFontMetricsF(layout.Title, FDevice).height();
        painter.drawText(QRectF(layout.Page.left(), y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         FExportOpts.Title);
        y += titleHeight;
        painter.setFont(layout.Small);
        for (const QString& line : layout.HeadLines) {
            const QRectF box = painter.boundingRect(QRectF(layout.Page.left(), y, width, 1e6), Qt::TextWordWrap, line);
            painter.drawText(QRectF(layout.Page.left(), y, width, box.height()), Qt::TextWordWrap, line);
            y += box.height();
        }
        const double smallHeight = QFontMetricsF(layout.Small, FDevice).height();
        painter.drawText(QRectF(layout.Page.left(), y, width, smallHeight), Qt::AlignLeft, layout.Made);
        painter.drawText(QRectF(layout.Page.left(), y, width, smallHeight), Qt::AlignRight,
                         QStringLiteral("Страница %1 от %2").arg(page).arg(layout.PageCount));
        y += smallHeight + 2 * kUnit;
        // The column titles, on a grey band.
        painter.setFont(layout.Bold);
        double x = layout.Page.left();
        painter.fillRect(QRectF(x, y, std::accumulate(fit.Widths.begin(), fit.Widths.end(), 0.0), layout.TitlesHeight),
                         QColor(0xe4, 0xe8, 0xee));
        for (size_t c = 0; c < fit.Widths.size(); ++c) {
            painter.drawText(QRectF(x + kPad, y + kRowPad, fit.Widths[c] - 2 * kPad, layout.TitlesHeight - 2 * kRowPad),
                             (FNumeric[c] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom | Qt::TextDontClip |
                                 WrapFlags(FCaptions[int(c)], fit.Widths[c] - 2 * kPad, boldMetrics),
                             FCaptions[int(c)]);
            x += fit.Widths[c];
        }
        y += layout.TitlesHeight;
        painter.setFont(layout.Cell);
    };
    head();
    FSpool.seek(0);
    QDataStream in(&FSpool);
    QStringList row;
    for (qint64 r = 0; r < FRows; ++r) {
        in >> row;
        if (in.status() != QDataStream::Ok)
            throw Exception(QStringLiteral("Cannot read the temporary file of the PDF export back"));
        double height = lineHeight;
        for (size_t c = 0; c < fit.Widths.size() && c < size_t(row.size()); ++c)
            height = std::max(height, cellHeight(row[int(c)], c));
        height += 2 * kRowPad;
        // A row goes whole onto a page; only a row taller than a whole page's body starts one
        // and runs past it.
        if (y + height > layout.Page.bottom() && y > layout.Page.top() + layout.HeadHeight + 0.01) {
            if (draw && lastDrawn > 0 && page >= lastDrawn)
                break; // the pages after a print range are not drawn
            head();
        }
        if (drawing) {
            double x = layout.Page.left();
            if (r % 2 == 1)
                painter.fillRect(QRectF(x, y, std::accumulate(fit.Widths.begin(), fit.Widths.end(), 0.0), height),
                                 QColor(0xf5, 0xf7, 0xfa));
            for (size_t c = 0; c < fit.Widths.size() && c < size_t(row.size()); ++c) {
                // Never clipped: a text a hair wider than its column shows whole.
                const int flags = (FNumeric[c] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip |
                                  (fit.Wraps[c] ? WrapFlags(row[int(c)], fit.Widths[c] - 2 * kPad, cellMetrics) : 0);
                painter.drawText(QRectF(x + kPad, y + kRowPad, fit.Widths[c] - 2 * kPad, height - 2 * kRowPad), flags,
                                 row[int(c)]);
                x += fit.Widths[c];
            }
        }
        y += height;
        if (r % 500 == 499) {
            if (draw)
                ReportProgress(int(std::min<qint64>(r, FRecCount)), QStringLiteral("Page %1").arg(page));
            PumpMessages();
            if (IsCanceled)
                throw Exception(QStringLiteral("The export was cancelled"));
        }
    }
    if (draw)
        painter.end();
    return page;
}

void TExportPdfStrategy::WriteFooter()
{
    FSpoolStream.reset();
    if (!FSpool.flush())
        throw Exception(QStringLiteral("Cannot write the temporary file of the PDF export"));
    TLayout layout;
    layout.Page = FDevice->pageLayout().paintRectPixels(kResolution);
    layout.Page.moveTo(0, 0);
    // Every text is given half a point to spare, so that the rounding of its scaled width
    // never breaks it.
    std::vector<double> natural = FNatural, words = FWords;
    for (std::vector<double>* widths : {&natural, &words})
        for (double& w : *widths)
            w += kUnit / 2;
    layout.Fit = FitPdfColumns(natural, layout.Page.width(), kBaseSize, kFloorSize, 24 * kUnit, words, 2 * kPad);
    layout.Cell = FFont;
    layout.Cell.setPointSizeF(layout.Fit.FontSize);
    layout.Bold = layout.Cell;
    layout.Bold.setBold(true);
    layout.Title = FFont;
    layout.Title.setPointSizeF(11);
    layout.Title.setBold(true);
    layout.Small = FFont;
    layout.Small.setPointSizeF(7);
    if (!FExportOpts.Subject.isEmpty()) // the data source and the run's filters
        layout.HeadLines << FExportOpts.Subject;
    if (FExportOpts.Conditions) // those the subject names already are not said twice
        for (const QString& line : *FExportOpts.Conditions)
            if (!FExportOpts.Subject.split(QStringLiteral(" · ")).contains(line))
                layout.HeadLines << line;
    layout.Made = QStringLiteral("Изготвено: %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    if (!FExportOpts.User.isEmpty())
        layout.Made += QStringLiteral(" · Потребител: ") + FExportOpts.User;
    // The heading's height, as a page draws it.
    const double width = layout.Page.width();
    double head = QFontMetricsF(layout.Title, FDevice).height();
    for (const QString& line : layout.HeadLines)
        head += QFontMetricsF(layout.Small, FDevice).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, line).height();
    head += QFontMetricsF(layout.Small, FDevice).height() + 2 * kUnit;
    const QFontMetricsF boldMetrics(layout.Bold, FDevice);
    double titles = boldMetrics.height();
    for (size_t c = 0; c < layout.Fit.Widths.size(); ++c) {
        const double w = layout.Fit.Widths[c] - 2 * kPad;
        titles = std::max(titles, boldMetrics
                                      .boundingRect(QRectF(0, 0, w, 1e6), WrapFlags(FCaptions[int(c)], w, boldMetrics),
                                                    FCaptions[int(c)])
                                      .height());
    }
    layout.TitlesHeight = titles + 2 * kRowPad;
    layout.HeadHeight = head + layout.TitlesHeight;
    layout.PageCount = Pages(layout, false);
    FPages = layout.PageCount;
    Pages(layout, true);
}

void TExportPdfStrategy::EndExport(bool Success)
{
    FSpoolStream.reset();
    if (std::exchange(FDevice, nullptr))
        CloseDevice(Success);
}
