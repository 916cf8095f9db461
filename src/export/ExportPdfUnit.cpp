// The PDF export (see ExportPdfUnit.h).
#include "ExportPdfUnit.h"

#include "PdfColumnsUnit.h"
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

namespace {

constexpr double kPad = 3;       // points left and right of a cell's text
constexpr double kRowPad = 1.5;  // points above and below

// A cell as the text export writes it, on one line: line breaks and tabs become spaces.
QString CellText(const TField& f)
{
    if (f.IsNull())
        return {};
    QString text = IsNumericFieldType(f.DataType()) || IsTemporalFieldType(f.DataType()) ? f.DisplayText() : f.AsString();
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

bool TExportPdfStrategy::BeginExport()
{
    if (FExportOpts.FileName.isEmpty()) {
        ShowError(QStringLiteral("A PDF export needs a file name"));
        return false;
    }
    FFile.setFileName(FExportOpts.FileName);
    if (!FFile.open(QIODevice::WriteOnly)) {
        ShowError(QStringLiteral("Impossible writing to file \"") + FExportOpts.ShownName() + QStringLiteral("\": ") +
                  FFile.errorString());
        return false;
    }
    if (!FSpool.open()) {
        FFile.cancelWriting();
        ShowError(QStringLiteral("Cannot make a temporary file: ") + FSpool.errorString());
        return false;
    }
    FSpoolStream = std::make_unique<QDataStream>(&FSpool);
    FWriter = std::make_unique<QPdfWriter>(&FFile);
    FWriter->setPageSize(QPageSize(QPageSize::A4));
    FWriter->setPageOrientation(QPageLayout::Landscape);
    FWriter->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    FWriter->setResolution(72); // a unit of the painter is a point
    FWriter->setTitle(FExportOpts.Title);
    FWriter->setCreator(QStringLiteral("Дравик Одитор Продажби"));
    FFont = QFont(QStringLiteral("DejaVu Sans"));
    FFont.setPointSizeF(kBaseSize);
    return true;
}

void TExportPdfStrategy::WriteHeader()
{
    FFields.clear();
    FCaptions.clear();
    FNumeric.clear();
    FNatural.clear();
    QFont bold = FFont;
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold, FWriter.get());
    for (int i = 0; i < FldCount; ++i) {
        int width = 0;
        const TField* f = GetExportField(i, width);
        if (!f)
            continue;
        FFields.push_back(i);
        FCaptions << f->DisplayName();
        FNumeric.push_back(IsNumericFieldType(f->DataType()));
        FNatural.push_back(boldMetrics.horizontalAdvance(f->DisplayName()) + 2 * kPad);
    }
}

void TExportPdfStrategy::WriteRecord()
{
    const QFontMetricsF metrics(FFont, FWriter.get());
    QStringList row;
    for (size_t c = 0; c < FFields.size(); ++c) {
        int width = 0;
        const TField* f = GetExportField(FFields[c], width);
        row << (f ? CellText(*f) : QString());
        FNatural[c] = std::max(FNatural[c], metrics.horizontalAdvance(row.back()) + 2 * kPad);
    }
    *FSpoolStream << row;
    if (FSpoolStream->status() != QDataStream::Ok)
        throw Exception(QStringLiteral("Cannot write the temporary file of the PDF export"));
    ++FRows;
}

int TExportPdfStrategy::Pages(const TLayout& layout, bool draw)
{
    QPainter painter;
    if (draw && !painter.begin(FWriter.get()))
        throw Exception(QStringLiteral("Cannot write the PDF document \"%1\"").arg(FExportOpts.ShownName()));
    const TPdfColumnsFit& fit = layout.Fit;
    const QFontMetricsF cellMetrics(layout.Cell, FWriter.get());
    const QFontMetricsF boldMetrics(layout.Bold, FWriter.get());
    const double lineHeight = cellMetrics.height();
    const auto cellHeight = [&](const QString& text, size_t c) {
        if (!fit.Wraps[c] || text.isEmpty())
            return lineHeight;
        const double width = fit.Widths[c] - 2 * kPad;
        return cellMetrics.boundingRect(QRectF(0, 0, width, 1e9), WrapFlags(text, width, cellMetrics), text).height();
    };
    int page = 0;
    double y = 0;
    const auto head = [&] {
        ++page;
        y = layout.Page.top();
        if (!draw) {
            y += layout.HeadHeight;
            return;
        }
        if (page > 1)
            FWriter->newPage();
        const double width = layout.Page.width();
        painter.setFont(layout.Title);
        const double titleHeight = QFontMetricsF(layout.Title, FWriter.get()).height();
        painter.drawText(QRectF(layout.Page.left(), y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         FExportOpts.Title);
        y += titleHeight;
        painter.setFont(layout.Small);
        for (const QString& line : layout.HeadLines) {
            const QRectF box = painter.boundingRect(QRectF(layout.Page.left(), y, width, 1e6), Qt::TextWordWrap, line);
            painter.drawText(QRectF(layout.Page.left(), y, width, box.height()), Qt::TextWordWrap, line);
            y += box.height();
        }
        const double smallHeight = QFontMetricsF(layout.Small, FWriter.get()).height();
        painter.drawText(QRectF(layout.Page.left(), y, width, smallHeight), Qt::AlignLeft, layout.Made);
        painter.drawText(QRectF(layout.Page.left(), y, width, smallHeight), Qt::AlignRight,
                         QStringLiteral("Страница %1 от %2").arg(page).arg(layout.PageCount));
        y += smallHeight + 2;
        // The column titles, on a grey band.
        painter.setFont(layout.Bold);
        double x = layout.Page.left();
        painter.fillRect(QRectF(x, y, std::accumulate(fit.Widths.begin(), fit.Widths.end(), 0.0), layout.TitlesHeight),
                         QColor(0xe4, 0xe8, 0xee));
        for (size_t c = 0; c < fit.Widths.size(); ++c) {
            painter.drawText(QRectF(x + kPad, y + kRowPad, fit.Widths[c] - 2 * kPad, layout.TitlesHeight - 2 * kRowPad),
                             (FNumeric[c] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom |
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
        if (y + height > layout.Page.bottom() && y > layout.Page.top() + layout.HeadHeight + 0.01)
            head();
        if (draw) {
            double x = layout.Page.left();
            if (r % 2 == 1)
                painter.fillRect(QRectF(x, y, std::accumulate(fit.Widths.begin(), fit.Widths.end(), 0.0), height),
                                 QColor(0xf5, 0xf7, 0xfa));
            for (size_t c = 0; c < fit.Widths.size() && c < size_t(row.size()); ++c) {
                const int flags = (FNumeric[c] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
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
    layout.Page = FWriter->pageLayout().paintRectPoints();
    layout.Page.moveTo(0, 0);
    layout.Fit = FitPdfColumns(FNatural, layout.Page.width(), kBaseSize, kFloorSize, 24);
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
    if (FExportOpts.Conditions)
        layout.HeadLines << *FExportOpts.Conditions;
    layout.Made = QStringLiteral("Изготвено: %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    if (!FExportOpts.User.isEmpty())
        layout.Made += QStringLiteral(" · Потребител: ") + FExportOpts.User;
    // The heading's height, as a page draws it.
    const double width = layout.Page.width();
    double head = QFontMetricsF(layout.Title, FWriter.get()).height();
    for (const QString& line : layout.HeadLines)
        head += QFontMetricsF(layout.Small, FWriter.get()).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, line).height();
    head += QFontMetricsF(layout.Small, FWriter.get()).height() + 2;
    const QFontMetricsF boldMetrics(layout.Bold, FWriter.get());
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
    FPages = Pages(layout, true);
}

void TExportPdfStrategy::EndExport(bool Success)
{
    FSpoolStream.reset();
    FWriter.reset(); // the document is complete once the painter has ended
    if (!Success) {
        FFile.cancelWriting();
        return;
    }
    if (!FFile.commit())
        throw Exception(QStringLiteral("Writing to \"%1\" failed: %2").arg(FExportOpts.ShownName(), FFile.errorString()));
}
