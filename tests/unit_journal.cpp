// The audit's journal: entries chained by the SHA-256 of the line before, kept whole when
// several writers append at once; a removed, changed or reordered entry breaks the chain where
// it happened; a journal that cannot be written is said once and nothing fails.
#include "TestSupport.h"
#include "evidence/JournalUnit.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QList<QByteArray> Lines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteLines(const QString& path, const QList<QByteArray>& lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QByteArray& line : lines)
        f.write(line + '\n');
}

} // namespace

TEST(Journal, EntriesChainAndEveryTamperingIsFoundWhereItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/journal.jsonl");
    const TJournal journal(path);
    // Four writers at once, as the program and exporters may be: every entry whole, the chain
    // unbroken.
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&journal, w] {
            for (int i = 0; i < 50; ++i)
                EXPECT_TRUE(journal.Append(QStringLiteral("run"), {{QStringLiteral("writer"), w}, {QStringLiteral("i"), i}}));
        });
    for (std::thread& t : writers)
        t.join();
    const QList<QByteArray> lines = Lines(path);
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(VerifyJournal(path), QStringList());
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first.value(QStringLiteral("prev")).toString().toLatin1(), kJournalStart);
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("run"));
    EXPECT_FALSE(first.value(QStringLiteral("time")).toString().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("prev")).toString().toLatin1(),
              JournalLineSha(lines[0]));

    // The lines from an entry on, found by its SHA-256 (a bundle's since its connection).
    EXPECT_EQ(JournalLinesFrom(path, JournalLineSha(lines[197])), (std::vector<QByteArray>{lines[197], lines[198], lines[199]}));
    EXPECT_TRUE(JournalLinesFrom(path, QByteArray(64, 'f')).empty());

    const struct {
        const char* what;
        std::function<QList<QByteArray>(QList<QByteArray>)> tamper;
        const char* problem;
    } cases[] = {
        {"an entry removed", [](QList<QByteArray> l) { l.removeAt(10); return l; },
         "line 11: does not follow line 10"},
        {"an entry changed", [](QList<QByteArray> l) { l[20].replace("\"run\"", "\"RUN\""); return l; },
         "line 22: does not follow line 21"},
        {"two entries swapped", [](QList<QByteArray> l) { l.swapItemsAt(30, 31); return l; },
         "line 31: does not follow line 30"},
        {"the first entries removed", [](QList<QByteArray> l) { l.remove(0, 3); return l; },
         "line 1: is not the journal's first entry"},
        {"a line that is no entry", [](QList<QByteArray> l) { l.insert(5, "{broken"); return l; },
         "line 6: not a JSON object"},
    };
    for (const auto& c : cases) {
        const QString copy = dir.filePath(QStringLiteral("copy.jsonl"));
        WriteLines(copy, c.tamper(lines));
        const QStringList problems = VerifyJournal(copy);
        ASSERT_FALSE(problems.isEmpty()) << c.what;
        EXPECT_TRUE(problems.first().startsWith(QLatin1String(c.problem))) << c.what << ": " << problems.first().toStdString();
    }

    // An entry appended after a line cut short starts a line of its own.
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::Append));
    cut.write("{\"action\":\"ru");
    cut.close();
    ASSERT_TRUE(journal.Append(QStringLiteral("export"), {}));
    const QList<QByteArray> after = Lines(path);
    ASSERT_EQ(after.size(), 202);
    EXPECT_EQ(QJsonDocument::fromJson(after.last()).object().value(QStringLiteral("action")).toString(), QStringLiteral("export"));
    const QStringList problems = VerifyJournal(path);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("line 201: not a JSON object"))) << problems[0].toStdString();
}

TEST(Journal, AJournalThatCannotBeWrittenIsSaidOnceAndNothingFails)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(TJournal(dir.filePath("file/journal.jsonl")).Append(QStringLiteral("run"), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    // The program's notes: the hook hears of the first failure only.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("file")));
    QStringList said;
    JournalFailureHook() = [&said](const QString& reason) { said << reason; };
    JournalNote(QStringLiteral("run"), {});
    JournalNote(QStringLiteral("export"), {});
    JournalFailureHook() = nullptr;
    qputenv("XDG_DATA_HOME", home);
    EXPECT_EQ(said.size(), 1);
}
