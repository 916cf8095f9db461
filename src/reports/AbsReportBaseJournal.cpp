// TAbsReportBaseForm's entries in the audit's journal: each run it shows (its filters in words
// and its count) and each export it makes (the file, its records and SHA-256).
#include "AbsReportBaseUnit.h"

#include "evidence/JournalUnit.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

QJsonObject WindowFields(const TReportDef& def, const QString& title, const TSqlDBModel* model)
{
    QJsonObject o;
    o[QStringLiteral("window")] = QString::fromUtf16(def.Name);
    o[QStringLiteral("title")] = title;
    o[QStringLiteral("data_source")] = model ? model->DSN : QString();
    return o;
}

} // namespace

void TAbsReportBaseForm::JournalRun()
{
    // A page move shows the same run: one entry for its filters and count.
    const QStringList words = FilterWords();
    const QString run = words.join(u'\n') + QStringLiteral("\n%1").arg(FCurrentRecCount);
    if (run == FJournaledRun)
        return;
    FJournaledRun = run;
    QJsonObject o = WindowFields(GridDef(), windowTitle(), FDbModel);
    o[QStringLiteral("filters")] = QJsonArray::fromStringList(words);
    o[QStringLiteral("records")] = FCurrentRecCount;
    JournalNote(QStringLiteral("run"), o);
}

void TAbsReportBaseForm::JournalExport(TExportKind kind, const QString& file, qint64 records, const QString& sha256)
{
    QJsonObject o = WindowFields(GridDef(), windowTitle(), FDbModel);
    o[QStringLiteral("filters")] = QJsonArray::fromStringList(FilterWords());
    o[QStringLiteral("format")] = kind == ekExcel ? QStringLiteral("xlsx")
                                  : kind == ekPdf ? QStringLiteral("pdf")
                                  : kind == ekPrint ? QStringLiteral("print")
                                                    : QStringLiteral("csv");
    o[QStringLiteral("records")] = double(records);
    // A print names its printer; a print to a file, like every export, the file and its SHA-256.
    if (kind == ekPrint && !QFileInfo(file).isAbsolute()) {
        o[QStringLiteral("printer")] = file;
    } else {
        o[QStringLiteral("file")] = QFileInfo(file).absoluteFilePath();
        o[QStringLiteral("sha256")] = sha256.isEmpty() ? JournalFileSha(file) : sha256;
    }
    JournalNote(QStringLiteral("export"), o);
}
