#pragma once
// The journal of the audit: one line of JSON an action that read or wrote evidence (a
// connection, a report's or check's run, an export, a bundle), each with its time and the
// SHA-256 of the line before it, so that an entry removed or changed breaks the chain. One
// file in the user's data folder, which the program and the exporter both append to.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class TOdbcConnection;

// The SHA-256 the first entry follows.
inline const QByteArray kJournalStart(64, '0');

class TJournal {
public:
    // "<data folder>/auditor/journal.jsonl" (XDG_DATA_HOME, else ~/.local/share).
    static QString DefaultPath();

    explicit TJournal(QString path = DefaultPath()) : FPath(std::move(path)) {}
    const QString& Path() const { return FPath; }
    // Each entry written out to the disk before Append returns (fdatasync): for the exporter,
    // not for the windows, whose thread does not wait for the disk.
    bool Durable = false;

    // Appends an entry: `fields`, with "action", "time", "program" and "prev" (the SHA-256 of
    // the line before, kJournalStart for the first). Other programs appending at the same time
    // wait for each other (a lock on the file). Never throws: the SHA-256 of the line written,
    // or nothing with the reason in `error`.
    std::optional<QByteArray> Append(const QString& action, QJsonObject fields, QString* error = nullptr) const;

private:
    QString FPath;
};

// The program's own entries: appended to TJournal(); the first failure is said through the hook
// the shell sets (its status bar), later ones are not, and the work goes on.
void JournalNote(const QString& action, const QJsonObject& fields);
std::function<void(const QString& reason)>& JournalFailureHook();

// The fields of a connection's entry: the data source, and the server, database, user, engine
// and driver as the driver reports them (`user` when given wins over the driver's).
QJsonObject JournalConnectionFields(const QString& dataSource, const TOdbcConnection& connection, const QString& user);

// The SHA-256 of a file as an entry names it (hex); empty when it cannot be read.
QString JournalFileSha(const QString& path);

// The SHA-256 of a journal line (without its line end), as the next entry's "prev" holds it.
QByteArray JournalLineSha(const QByteArray& line);

// The lines of the journal at `path` from the one whose SHA-256 is `first` to the end; empty
// when there is no such line (or no journal).
std::vector<QByteArray> JournalLinesFrom(const QString& path, const QByteArray& first);

// The problems of the journal at `path`, one a line ("line 7: …"); empty when every entry is
// JSON and follows the one before it.
QStringList VerifyJournal(const QString& path);
