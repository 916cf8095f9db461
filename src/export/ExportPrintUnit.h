#pragma once
// TExportPrintStrategy: the pages of the PDF export sent to a printer the user picks in the
// platform's print dialog (A4 landscape offered; the page range the user gives is honoured,
// with the pages numbered as in the whole document).

#include "ExportPdfUnit.h"

#include <QPrinter>

#include <functional>

class QPrintDialog;

class TExportPrintStrategy : public TExportPdfStrategy {
public:
    TExportPrintStrategy(const RExportOptions& exportOpts, const TExportSource& aDataSource, TQuery* aDataSet);

    QString GetCaption() const override { return QStringLiteral("Printing..."); }
    // Asks for the printer; false when the user gives up.
    bool Init(int aRecCount) override;

    QPrinter& Printer() { return FPrinter; }
    // The printer, or the file printed to.
    QString TargetName() const override;

    // Runs the print dialog in place of its exec() (tests answer it from here).
    static std::function<int(QPrintDialog&)> OnPrintDialog;

protected:
    QPagedPaintDevice* OpenDevice() override;
    void CloseDevice(bool Success) override;
    std::pair<int, int> DrawnPages() const override;

private:
    QPrinter FPrinter;
};
