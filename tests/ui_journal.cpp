// The audit's journal from the program: a report's run (once for its filters and count) and
// its export (file, records, SHA-256) are entered; the window "Дневник" shows the entries and
// says whether the chain holds; a journal that cannot be written is said once under the
// windows and the work goes on.
#include "ExportFixture.h"
#include "TestSupport.h"
#include "app/MainUnit.h"
#include "app/ribbon/RibbonMarkup.h"
#include "app/ribbon/UIRibbonUnit.h"
#include "evidence/JournalFormUnit.h"
#include "evidence/JournalUnit.h"
#include "export/ExportTextUnit.h"
#include "reports/StoresUnit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The journal in a folder of the test's own for its duration.
class Journal : public ::testing::Test {
protected:
    // `XDG_DATA_HOME` is pointed at the temporary folder so that `TJournal::DefaultPath()`
    // resolves inside it. The previous value is kept in `home` and put back in `TearDown`.
    void SetUp() override
    {
        home = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", home); }
    // Reads the journal as one JSON object per non-empty line. A missing file gives no entries,
    // and a line that is not valid JSON gives an empty object.
    std::vector<QJsonObject> Entries() const
    {
        std::vector<QJsonObject> entries;
        QFile f(TJournal::DefaultPath());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    entries.push_back(QJsonDocument::fromJson(line).object());
        return entries;
    }
    // A screenshot is saved only when `AUDITOR_SHOTS_DIR` names a folder.
    static void Shot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("AUDITOR_SHOTS_DIR");
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
    }
    QTemporaryDir dir;
    QByteArray home;
};

} // namespace

TEST_F(Journal, ARunAndItsExportAreEnteredAndShown)
{
    TSqlDBModel model = TestModel(dbSqlite, kSqliteDsn);
    TRepository repository(dbSqlite);
    TStoresForm window(nullptr, &model, &repository);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    window.ReportButtonClick();
    ASSERT_TRUE(PumpUntil([&] { return window.LoadingState() == TLoadingState::lsLoaded; }));
    window.ReportButtonClick(); // the same run again: no second entry
    // Waiting also for `PageLoading()` to end lets any entry from the repeated run be written
    // before the journal is counted.
    ASSERT_TRUE(PumpUntil([&] { return window.LoadingState() == TLoadingState::lsLoaded && !window.PageLoading(); }));
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value(QStringLiteral("action")).toString(), QStringLiteral("run"));
    EXPECT_EQ(entries[0].value(QStringLiteral("window")).toString(), QStringLiteral("Stores"));
    EXPECT_EQ(entries[0].value(QStringLiteral("data_source")).toString(), kSqliteDsn);
    EXPECT_EQ(entries[0].value(QStringLiteral("records")).toInt(), window.CurrentRecCount());
    EXPECT_GT(window.CurrentRecCount(), 0);

    // The export through its dialogs: the file, its records and SHA-256.
    const QString file = dir.filePath(QStringLiteral("stores.csv"));
    // The save dialog gets the file's name typed into its first line edit, so the export lands at
    // `file`. The export form itself is left to `CloseExportDialogsWhenDone`.
    DialogAnswerer dialogs;
    dialogs.ignore = [](QWidget* w) { return dynamic_cast<TExportForm*>(w) != nullptr; };
    dialogs.answer = [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(fd);
        fd->findChild<QLineEdit*>()->setText(QFileInfo(file).fileName());
        static_cast<QDialog*>(fd)->accept();
    };
    CloseExportDialogsWhenDone();
    // The destructor clears `TExportForm::OnShowing` on any way out of the test, including an
    // assertion's early return.
    struct TUnhook {
        ~TUnhook() { TExportForm::OnShowing = nullptr; }
    } unhook;
    TExportTextStrategy::LastExportDir = dir.path();
    QEvent request(WM_EXPORT_CSV);
    QCoreApplication::sendEvent(&window, &request);
    ASSERT_TRUE(QFile::exists(file));
    entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    const QJsonObject& exported = entries[1];
    EXPECT_EQ(exported.value(QStringLiteral("action")).toString(), QStringLiteral("export"));
    EXPECT_EQ(exported.value(QStringLiteral("file")).toString(), file);
    EXPECT_EQ(exported.value(QStringLiteral("format")).toString(), QStringLiteral("csv"));
    EXPECT_EQ(exported.value(QStringLiteral("records")).toInt(), window.CurrentRecCount());
    // The journal's digest must equal the lowercase hex SHA-256 of the file's bytes as written.
    EXPECT_EQ(exported.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(ReadAll(file), QCryptographicHash::Sha256).toHex()));
    window.close();

    // The window shows both, and that the chain holds; a removed entry is said.
    TJournalForm journal(nullptr, TJournal::DefaultPath());
    journal.resize(1100, 360);
    journal.show();
    ASSERT_EQ(journal.Model->rowCount(), 2);
    EXPECT_EQ(journal.Model->item(0, TJournalForm::colAction)->text(), QStringLiteral("Справка"));
    EXPECT_EQ(journal.Model->item(1, TJournalForm::colAction)->text(), QStringLiteral("Износ"));
    EXPECT_EQ(journal.Model->item(1, TJournalForm::colFile)->text(), file);
    EXPECT_TRUE(journal.Problems().isEmpty());
    EXPECT_TRUE(journal.ChainLabel->text().contains(QStringLiteral("дневникът е цял"))) << journal.ChainLabel->text().toStdString();
    Shot(journal, "journal.png");
    QFile f(TJournal::DefaultPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines[1] + '\n');
    f.close();
    journal.ReloadButton->click();
    ASSERT_EQ(journal.Problems().size(), 1);
    EXPECT_TRUE(journal.ChainLabel->text().startsWith(QStringLiteral("Веригата е прекъсната: line 1"))) << journal.ChainLabel->text().toStdString();
}

// Main window with the ribbon's settings in the temporary folder. The data folder is then made
// impossible to create, so each journal note fails, while only the first failure reaches the
// status bar.
TEST_F(Journal, AJournalThatCannotBeWrittenIsSaidOnceUnderTheWindows)
{
    BuildApplicationRibbonMarkup();
    TUIRibbon::SetSettingsFolders(dir.path(), dir.path());
    TMainForm main({});
    main.show();
    // The data folder is a file: no journal can be made in it.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The environment is changed after the main window is shown, so only the notes below meet the
    // blocked path; `TearDown` restores it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    JournalNote(QStringLiteral("run"), {});
    const QString said = main.statusBar()->currentMessage();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Дневникът на проверката не се записва"))) << said.toStdString();
    // Clearing the message means the next check sees only what the second note adds.
    main.statusBar()->clearMessage();
    JournalNote(QStringLiteral("export"), {});
    EXPECT_TRUE(main.statusBar()->currentMessage().isEmpty()); // once
}
