#pragma once
// The window "Дневник": the entries of the audit's journal, newest last, and whether each
// follows the one before it; read again with "Обнови" (F5).

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class TJournalForm : public QWidget {
public:
    // The journal at `path` (TJournal::DefaultPath() outside tests).
    explicit TJournalForm(QWidget* parent, QString path);

    // Reads the journal again.
    void Reload();

    enum TColumn { colTime, colAction, colProgram, colSource, colWhat, colFilters, colRecords, colFile, colSha,
                   colCount };
    QLabel* ChainLabel = nullptr;
    QPushButton* ReloadButton = nullptr;
    QTableView* Table = nullptr;
    QStandardItemModel* Model = nullptr;
    // The problems the last reading found in the chain.
    const QStringList& Problems() const { return FProblems; }

private:
    QString FPath;
    QStringList FProblems;
};
