// The export's save dialog (see ExportFileDialogUnit.h).
#include "ExportFileDialogUnit.h"

#include "ExportUnit.h"
#include "OutputTargetUnit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

// Shared by every export dialog in the process; starts at the home folder and follows the folder
// of each accepted choice.
QString& LastExportFolder()
{
    static QString folder = QDir::homePath();
    return folder;
}

// Appends `suffix` only when the last path part has no dot: "/a.b/report" becomes
// "/a.b/report.xlsx", while "report.csv" stays as it is.
QString WithDefaultSuffix(const QString& path, const QString& suffix)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (path.indexOf(QLatin1Char('.'), slash + 1) < 0)
        return path + suffix;
    return path;
}

// Loops until the user cancels, which returns an empty string, or picks a path that
// CheckOutputTarget does not refuse and that is new or may be overwritten; each turn reopens the
// dialog at the last folder with the last name.
QString ChooseExportFile(const TExportFileDialog& d, const QString& title, const QStringList& dataSourceFiles)
{
    QFileDialog dialog(QApplication::activeWindow(), d.Caption);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog's own overwrite question is off because the path is first checked for refusal
    // below, and only then asked about.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(d.NameFilters);
    QString name = FileNameOfTitle(title); // the title itself may hold a "/"
    for (;;) {
        dialog.setDirectory(LastExportFolder());
        dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        // The suffix is added before the check, so that CheckOutputTarget and the overwrite
        // question see the file that will be written.
        const QString path = WithDefaultSuffix(dialog.selectedFiles().constFirst(), d.Suffix);
        name = QFileInfo(path).fileName();
        LastExportFolder() = QFileInfo(path).absolutePath();
        const TOutputCheck check = CheckOutputTarget(path, dataSourceFiles);
        if (check.Refused()) {
            QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), OutputRefusalText(check, path),
                            QMessageBox::Ok, QApplication::activeWindow());
            box.setObjectName(QStringLiteral("OutputRefused"));
            box.exec();
            continue;
        }
        if (check.Exists) {
            QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                            QLatin1Char('"') + path + QStringLiteral("\" allready exists. Overwrite?"),
                            QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
            box.setDefaultButton(QMessageBox::Yes);
            // Answering No reopens the dialog with the same name.
            if (box.exec() != QMessageBox::Yes)
                continue; // asked again
        }
        return path;
    }
}
