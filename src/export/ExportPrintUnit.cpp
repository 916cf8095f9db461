// The printed export (see ExportPrintUnit.h).
#include "ExportPrintUnit.h"

#include "ExportFileDialogUnit.h"

#include <QApplication>
#include <QDir>
#include <QPrinterInfo>
#include <QPrintDialog>

std::function<int(QPrintDialog&)> TExportPrintStrategy::OnPrintDialog;

TExportPrintStrategy::TExportPrintStrategy(const RExportOptions& exportOpts, const TExportSource& aDataSource,
                                           TQuery* aDataSet)
    : TExportPdfStrategy(exportOpts, aDataSource, aDataSet), FPrinter(QPrinter::HighResolution)
{
    SetPage(FPrinter);
    FPrinter.setDocName(exportOpts.Title);
    FPrinter.setCreator(QStringLiteral("Дравик Одитор Продажби"));
    // Without a printer only a file can be printed to: one named for the report, in the
    // folder of the last export.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        FPrinter.setOutputFileName(
            QDir(LastExportFolder()).filePath(FileNameOfTitle(exportOpts.Title) + QStringLiteral(".pdf")));
}

bool TExportPrintStrategy::Init(int aRecCount)
{
    const bool result = TExportStrategyAbs::Init(aRecCount); // no file to ask for
    QPrintDialog dialog(&FPrinter, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Печат: ") + FExportOpts.Title);
    // Whole pages of the document only: there is no selection or current page to print.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    const int answer = OnPrintDialog ? OnPrintDialog(dialog) : dialog.exec();
    return answer == QDialog::Accepted && result;
}

QString TExportPrintStrategy::TargetName() const
{
    return FPrinter.outputFileName().isEmpty() ? FPrinter.printerName() : FPrinter.outputFileName();
}

QPagedPaintDevice* TExportPrintStrategy::OpenDevice()
{
    FPrinter.setResolution(kResolution); // the PDF's units
    if (!FPrinter.isValid()) {
        ShowError(QStringLiteral("The printer \"%1\" cannot be used").arg(TargetName()));
        return nullptr;
    }
    return &FPrinter;
}

void TExportPrintStrategy::CloseDevice(bool Success)
{
    // The painter has ended and the job has gone to the printer; one cut short is dropped.
    if (!Success)
        FPrinter.abort();
}

std::pair<int, int> TExportPrintStrategy::DrawnPages() const
{
    if (FPrinter.printRange() != QPrinter::PageRange || FPrinter.fromPage() <= 0)
        return {0, 0};
    return {FPrinter.fromPage(), FPrinter.toPage() > 0 ? FPrinter.toPage() : FPrinter.fromPage()};
}
