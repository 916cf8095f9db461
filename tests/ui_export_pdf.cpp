// A report window's rows as a PDF document and on a printer, from the ribbon's commands: the
// save dialog (the title offered, ".pdf" added), pages that say who made them and the grid's
// number formats, a print of a page range with the document's page numbers, and the journal's
// entries for both.
#include "ExportFixture.h"
#include "ReportWindowFixture.h"
#include "app/DocumentCommandsUnit.h"
#include "evidence/JournalUnit.h"
#include "export/ExportFileDialogUnit.h"
#include "export/ExportPrintUnit.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintDialog>
#include <QRegularExpression>

namespace {

int PageCount(const QString& pdf)
{
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
        .match(ProgramOutput(QStringLiteral("pdfinfo"), {pdf}))
        .captured(1)
        .toInt();
}

QString PageText(const QString& pdf, int page)
{
    return ProgramOutput(QStringLiteral("pdftotext"),
                {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
}

// The journal in a folder of the test's own, the progress dialogs closed as they finish.
class PdfExport : public ReportWindow {
protected:
    void SetUp() override
    {
        home = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(journalDir.path()));
        dialogs.ignore = [](QWidget* w) { return dynamic_cast<TExportForm*>(w) != nullptr; };
        CloseExportDialogsWhenDone();
    }
    void TearDown() override
    {
        TExportForm::OnShowing = nullptr;
        TExportPrintStrategy::OnPrintDialog = nullptr;
        qputenv("XDG_DATA_HOME", home);
        ReportWindow::TearDown();
    }
    QJsonObject LastEntry() const
    {
        QFile f(TJournal::DefaultPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    static void Shot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("AUDITOR_SHOTS_DIR");
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
    }
    QTemporaryDir dir, journalDir;
    QByteArray home;
};

} // namespace

TEST_F(PdfExport, TheRibbonsCommandsWriteAndPrintTheWindowsRows)
{
    const std::unique_ptr<TMainForm> main = MainOnDemo(dir);
    main->resize(1280, 760);
    TUIRibbon* ribbon = main->Ribbon();
    // A group of its own on the tools tab, after the export commands, which stay as they are.
    for (const auto& [id, caption] : {std::pair{int(CmdExportExcel), "Експорт в Ексел"},
                                      std::pair{int(CmdExportCSV), "Експорт в CSV"},
                                      std::pair{int(CmdDocumentsGroup), "Документи"}, std::pair{int(CmdExportPdf), "PDF"},
                                      std::pair{int(CmdPrint), "Печат"}}) {
        TUICommand* command = ribbon->CommandById(id);
        ASSERT_TRUE(command) << caption;
        EXPECT_EQ(command->Caption(), QString::fromUtf8(caption));
    }
    auto* csvButton = ribbon->findChild<QAbstractButton*>(QStringLiteral("CmdExportCSV"));
    auto* pdfButton = ribbon->findChild<QAbstractButton*>(QStringLiteral("CmdExportPdf"));
    auto* printButton = ribbon->findChild<QAbstractButton*>(QStringLiteral("CmdPrint"));
    ASSERT_TRUE(csvButton && pdfButton && printButton);

    main->OpenReportWindow(rkSalesSummary);
    ASSERT_TRUE(main->MdiArea()->activeSubWindow());
    auto* form = dynamic_cast<TSalesSummaryForm*>(main->MdiArea()->activeSubWindow()->widget());
    ASSERT_TRUE(form);
    form->FromDateFilterPicker->setDate(QDate(2026, 3, 1));
    form->ToDateFilterPicker->setDate(QDate(2026, 3, 31));
    form->ReportButtonClick();
    ASSERT_TRUE(WaitIdle(*form));
    ASSERT_GT(form->CurrentRecCount(), 100);
    ribbon->SetActiveTabIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(pdfButton->isVisible() && printButton->isVisible());
    EXPECT_GT(pdfButton->mapTo(ribbon, QPoint()).x(), csvButton->mapTo(ribbon, QPoint()).x());
    Shot(*main, "pdf-ribbon.png");
    // An amount of the first row as the grid shows it (two decimals).
    int amountColumn = -1;
    for (int c = 0; c < form->DataSource().columnCount(); ++c)
        if (form->DataSource().headerData(c, Qt::Horizontal).toString().contains(QStringLiteral("Сума")))
            amountColumn = c;
    ASSERT_GE(amountColumn, 0);
    const QString amount = form->DataSource().CellText(0, amountColumn);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d\\d$")).match(amount).hasMatch()) << amount.toStdString();

    // PDF: the save dialog offers the title, and a name typed without extension gets ".pdf".
    LastExportFolder() = dir.path();
    QString offered, caption;
    dialogs.answer = [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(fd);
        caption = fd->windowTitle();
        offered = fd->findChild<QLineEdit*>()->text();
        fd->findChild<QLineEdit*>()->setText(QStringLiteral("март"));
        static_cast<QDialog*>(fd)->accept();
    };
    pdfButton->click();
    const QString pdf = dir.filePath(QStringLiteral("март.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(caption, QStringLiteral("Запис на PDF документ"));
    EXPECT_EQ(offered, form->windowTitle());
    EXPECT_EQ(dialogs.seen, QStringList{QStringLiteral("QFileDialog")});
    dialogs.seen.clear();
    const int pages = PageCount(pdf);
    ASSERT_GE(pages, 3);
    const QString first = PageText(pdf, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Страница 1 от %1").arg(pages))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Потребител: dba"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Период: 01.03.2026 – 31.03.2026"))) << first.toStdString();
    EXPECT_TRUE(first.contains(amount)) << amount.toStdString();
    QJsonObject entry = LastEntry();
    EXPECT_EQ(entry.value(QStringLiteral("action")).toString(), QStringLiteral("export"));
    EXPECT_EQ(entry.value(QStringLiteral("format")).toString(), QStringLiteral("pdf"));
    EXPECT_EQ(entry.value(QStringLiteral("file")).toString(), pdf);
    EXPECT_EQ(entry.value(QStringLiteral("records")).toInt(), form->CurrentRecCount());
    EXPECT_EQ(entry.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(ReadAll(pdf), QCryptographicHash::Sha256).toHex()));

    // Print: pages 2 to 3 of the same document, numbered as in it, to a file printer.
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    QString printTitle;
    TExportPrintStrategy::OnPrintDialog = [&](QPrintDialog& d) {
        printTitle = d.windowTitle();
        d.show();
        QApplication::processEvents();
        Shot(d, "print-dialog.png");
        d.hide();
        d.printer()->setOutputFileName(printed);
        d.printer()->setPrintRange(QPrinter::PageRange);
        d.printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    };
    printButton->click();
    EXPECT_EQ(printTitle, QStringLiteral("Печат: ") + form->windowTitle());
    ASSERT_EQ(PageCount(printed), 2);
    // The same pages as the document's (the time each was made left aside).
    const auto untimed = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("Изготвено: [0-9.: ]+")));
    };
    for (int page : {2, 3}) {
        const QString text = PageText(printed, page - 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 от %2").arg(page).arg(pages))) << text.toStdString();
        EXPECT_EQ(untimed(text), untimed(PageText(pdf, page)));
    }
    entry = LastEntry();
    EXPECT_EQ(entry.value(QStringLiteral("format")).toString(), QStringLiteral("print"));
    EXPECT_EQ(entry.value(QStringLiteral("file")).toString(), printed);

    // The print dialog given up: nothing printed, nothing entered.
    const QJsonObject before = LastEntry();
    TExportPrintStrategy::OnPrintDialog = [](QPrintDialog&) { return int(QDialog::Rejected); };
    QFile::remove(printed);
    printButton->click();
    EXPECT_FALSE(QFile::exists(printed));
    EXPECT_EQ(LastEntry(), before);
}
