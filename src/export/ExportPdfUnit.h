#pragma once
// TExportPdfStrategy: the rows as a PDF document, A4 landscape. Every page is headed by the
// title, the data source and filters (and a check's words), the time it was made, the user and
// "Страница N от M", then the column titles; numbers are right-aligned as the grid writes them;
// Cyrillic in an embedded font; the columns fitted to the page (PdfColumnsUnit), never cut.
// The rows go to a spool file as they come, so that the page count is known before the first
// page is drawn and memory stays flat; the document is written beside its file and takes its
// place only when whole.

#include "ExportUnit.h"

#include <QDataStream>
#include <QFont>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <memory>
#include <vector>

class TExportPdfStrategy : public TExportStrategyAbs {
public:
    using TExportStrategyAbs::TExportStrategyAbs;
    ~TExportPdfStrategy() override;

    QString GetCaption() const override { return QStringLiteral("Exporting to PDF File..."); }
    bool BeginExport() override;
    void WriteHeader() override;
    void WriteRecord() override;
    void WriteFooter() override;
    void EndExport(bool Success) override;

    // The pages written by the last export.
    int PageCount() const { return FPages; }

    static constexpr double kBaseSize = 8;   // points
    static constexpr double kFloorSize = 5.5;

private:
    struct TLayout;
    // Draws every page from the spool (or, with `draw` false, only counts them).
    int Pages(const TLayout& layout, bool draw);

    QSaveFile FFile;
    QTemporaryFile FSpool;
    std::unique_ptr<QDataStream> FSpoolStream;
    std::unique_ptr<QPdfWriter> FWriter;
    QFont FFont;
    std::vector<int> FFields;       // export positions of the columns shown
    QStringList FCaptions;
    std::vector<bool> FNumeric;
    std::vector<double> FNatural;   // widest text of each column at kBaseSize, padding included
    qint64 FRows = 0;
    int FPages = 0;
};
