#pragma once
// TExportPdfStrategy: the rows as a PDF document, A4 landscape. Every page is headed by the
// title, the data source and filters (and a check's words), the time it was made, the user and
// "Страница N от M", then the column titles; numbers are right-aligned as the grid writes them;
// Cyrillic in an embedded font; the columns fitted to the page (PdfColumnsUnit), never cut.
// The file is asked for with a save dialog unless the options name it.
// The rows go to a spool file as they come, so that the page count is known before the first
// page is drawn and memory stays flat; the document is written beside its file and takes its
// place only when whole.

#include "ExportUnit.h"

#include <QDataStream>
#include <QFont>
#include <QPagedPaintDevice>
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
    // Asks for the file with a save dialog when the options name none; false when the user
    // gives up.
    bool Init(int aRecCount) override;
    bool BeginExport() override;
    void WriteHeader() override;
    void WriteRecord() override;
    void WriteFooter() override;
    void EndExport(bool Success) override;

    // The pages of the document (all of them, also those a print range leaves out).
    int PageCount() const { return FPages; }

    static constexpr double kBaseSize = 8;   // points
    static constexpr double kFloorSize = 5.5;
    // Dots to the inch of the painter's device.
    static constexpr int kResolution = 720;

protected:
    // The device the pages are drawn on, set up (page size, kResolution); nullptr, after
    // ShowError, when it cannot be had.
    virtual QPagedPaintDevice* OpenDevice();
    // The device is done with: `Success` false drops what was drawn.
    virtual void CloseDevice(bool Success);
    // The pages drawn, first and last (1-based; 0 for all): a printer's page range.
    virtual std::pair<int, int> DrawnPages() const { return {0, 0}; }
    // A4 landscape with margins of 10 mm.
    static void SetPage(QPagedPaintDevice& device);

private:
    struct TLayout;
    // Draws every page from the spool (or, with `draw` false, only counts them).
    int Pages(const TLayout& layout, bool draw);

    QSaveFile FFile;
    QTemporaryFile FSpool;
    std::unique_ptr<QDataStream> FSpoolStream;
    std::unique_ptr<QPdfWriter> FWriter;
    QPagedPaintDevice* FDevice = nullptr;
    QFont FFont;
    std::vector<int> FFields;       // export positions of the columns shown
    QStringList FCaptions;
    std::vector<bool> FNumeric;
    std::vector<double> FNatural;   // widest text of each column at kBaseSize
    std::vector<double> FWords;     // widest word of each column, measured alike
    qint64 FRows = 0;
    int FPages = 0;
};
