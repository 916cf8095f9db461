#pragma once
// The save dialog an export asks for its file with: it opens in the folder chosen last, offers
// the title as the name, adds the kind's extension to a name without one, refuses the data
// source's own files and what is not a regular file (see OutputTargetUnit.h), and asks before
// an existing file is written over.

#include <QString>
#include <QStringList>

struct TExportFileDialog {
    QString Caption;         // the dialog's title
    QStringList NameFilters; // the kind's files first
    QString Suffix;          // added to a name without an extension, e.g. ".csv"
};

// Folder of the file chosen last in an export's save dialog (the home folder at first).
QString& LastExportFolder();

// `path` with `suffix` added when its file name has no extension.
QString WithDefaultSuffix(const QString& path, const QString& suffix);

// The file the user picks, `title` offered as its name; empty when they give up.
QString ChooseExportFile(const TExportFileDialog& dialog, const QString& title, const QStringList& dataSourceFiles);
