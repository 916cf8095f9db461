// auditor-export --format pdf: A4 landscape pages, each headed by the title, the data source and
// filters, the time and "Страница N от M"; every cell of the CSV export of the same rows is in
// the document's text, in order, amounts in the grid's format; a page count as the document
// has; refusals of what a PDF is not.
#include "ExporterRun.h"
#include "TestSupport.h"
#include "common/CodePage1251.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>


TEST(ExporterPdf, EveryCellOnPagesThatSayTheirNumber)
{
    QTemporaryDir dir;
    for (const auto& [report, from, to] : {std::tuple{"sales-summary", "2026-03-01", "2026-03-03"},
                                           std::tuple{"sales-detail", "2026-03-01", "2026-03-31"}}) {
        SCOPED_TRACE(report);
        const QStringList args = Source(dbSqlite) + QStringList{"--report", report, "--from", from, "--to", to};
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(report));
        const QString csv = dir.filePath(QStringLiteral("%1.csv").arg(report));
        const ExportRun made = RunExporter(args + QStringList{"--format", "pdf", "--output", pdf});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        ASSERT_EQ(RunExporter(args + QStringList{"--format", "csv", "--output", csv, "--quiet"}).exitCode, 0);

        const QString info = ProgramOutput(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts \\(A4\\)")))) << info.toStdString();
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        ASSERT_GE(pages, 1);
        const QString fonts = ProgramOutput(QStringLiteral("pdffonts"), {pdf});
        EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();
        // Every font embedded (pdffonts' first yes/no column).
        const QRegularExpression flags(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
        int embedded = 0;
        for (const QString& line : fonts.split(u'\n', Qt::SkipEmptyParts))
            if (const auto m = flags.match(line); m.hasMatch()) {
                EXPECT_EQ(m.captured(1), QStringLiteral("yes")) << line.toStdString();
                ++embedded;
            }
        EXPECT_GE(embedded, 1) << fonts.toStdString();

        // Page by page: the heading, then the cells.
        QString text;
        for (int page = 1; page <= pages; ++page) {
            const QString pageText = ProgramOutput(QStringLiteral("pdftotext"),
                                         {"-f", QString::number(page), "-l", QString::number(page), "-raw", pdf, "-"});
            EXPECT_TRUE(pageText.contains(QStringLiteral("Страница %1 от %2").arg(page).arg(pages))) << page;
            EXPECT_TRUE(pageText.contains(QStringLiteral("Източник: ") + kSqliteDsn)) << page;
            EXPECT_TRUE(pageText.contains(QStringLiteral("Период: %1 – %2")
                                              .arg(QDate::fromString(QLatin1String(from), Qt::ISODate).toString("dd.MM.yyyy"),
                                                   QDate::fromString(QLatin1String(to), Qt::ISODate).toString("dd.MM.yyyy"))))
                << page;
            text += pageText;
        }
        if (QLatin1String(report) == QLatin1String("sales-detail"))
            EXPECT_GT(pages, 1);
        // Every cell of the CSV, in order (a wrapped cell's pieces are joined back, the spaces
        // and line ends of the extraction left out).
        QString flat = text;
        flat.remove(QRegularExpression(QStringLiteral("\\s")));
        const QStringList lines = FromWindows1251(ReadAll(csv)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        qsizetype at = 0;
        int cells = 0, amounts = 0;
        const QRegularExpression oneDecimal(QStringLiteral("^-?\\d+\\.\\d$"));
        for (qsizetype l = 1; l < lines.size(); ++l)
            for (QString cell : lines[l].split(u'\t')) {
                // The CSV's escapes ("\\" a backslash; "\-", "\_", "\." a TAB, LF, CR) as the
                // document writes them: the backslash itself, the others as spaces.
                QString plain;
                for (qsizetype i = 0; i < cell.size(); ++i) {
                    if (cell[i] == u'\\' && i + 1 < cell.size()) {
                        plain += cell[i + 1] == u'\\' ? QStringLiteral("\\") : QStringLiteral(" ");
                        ++i;
                    } else {
                        plain += cell[i];
                    }
                }
                cell = plain;
                cell.remove(QRegularExpression(QStringLiteral("\\s")));
                if (cell.isEmpty())
                    continue;
                const qsizetype found = flat.indexOf(cell, at);
                ASSERT_GE(found, 0) << "line " << l << ": " << cell.toStdString();
                at = found + cell.size();
                ++cells;
                // An amount with one decimal is written with two, as the grid shows it.
                if (oneDecimal.match(cell).hasMatch()) {
                    EXPECT_EQ(flat.mid(at, 1), QStringLiteral("0")) << "line " << l << ": " << cell.toStdString();
                    ++amounts;
                }
            }
        EXPECT_GT(cells, 100);
        EXPECT_GT(amounts, 0);
        EXPECT_TRUE(made.err.contains(QStringLiteral("%1 records written").arg(lines.size() - 1))) << made.err.toStdString();
    }

    // What a PDF is not: standard output, a bundle, a file named for another format.
    const struct {
        QStringList args;
        const char* said;
    } refused[] = {
        {{"--report", "items", "--format", "pdf", "--output", "-"}, "a PDF document needs a file"},
        {{"--all", "--format", "pdf", "--output-dir", dir.filePath("b")}, "--all writes csv or xlsx files, not pdf"},
        {{"--report", "items", "--format", "pdf", "--output", dir.filePath("x.csv")}, "the name of a text file, but --format is pdf"},
        {{"--report", "items", "--format", "csv", "--output", dir.filePath("x.pdf")}, "the name of a PDF file, but --format is csv"},
    };
    for (const auto& r : refused) {
        const ExportRun run = RunExporter(Source(dbSqlite) + r.args);
        EXPECT_EQ(run.exitCode, 2) << r.said;
        EXPECT_TRUE(run.err.contains(QLatin1String(r.said))) << run.err.toStdString();
    }
}
