// A signed evidence bundle: the key pair of --keygen, a bundle's SHA256SUMS signed with it and
// verified by the stock minisign and by --verify; a changed byte in a data file, the manifest,
// the list or the signature, a file added or missing, and another key each fail --verify,
// which names the file. The exporter's entries in the audit's journal and --verify-journal.
#include "ExporterRun.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the bundle in `from` at `to`, files only.
void CopyBundle(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}

class SignedBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        password = dir.filePath("password");
        WriteFile(password, "таен пасуорд\n");
        key = dir.filePath("auditor.key");
        pub = dir.filePath("auditor.pub");
    }
    ExportRun MakeKeys() { return RunExporter({"--keygen", "--key-file", key, "--key-password-file", password}); }
    ExportRun MakeBundle(const QString& folder, const QStringList& more = {})
    {
        return RunExporter(Source(dbPostgres) + QStringList{"--all", "--from", "2026-03-01", "--to", "2026-03-02",
                                                              "--output-dir", folder, "--quiet"} +
                           more);
    }
    QTemporaryDir dir;
    QString password, key, pub;
};

} // namespace

TEST_F(SignedBundle, MinisignAndVerifyAcceptItAndEachChangeIsNamed)
{
    const ExportRun made = MakeKeys();
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.err.contains(QStringLiteral("auditor.pub"))) << made.err.toStdString();
    // The secret key is its owner's alone; a second --keygen into it is refused and keeps it.
    EXPECT_EQ(QFileInfo(key).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QByteArray secret = ReadFile(key);
    const ExportRun again = MakeKeys();
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("exists already"))) << again.err.toStdString();
    EXPECT_EQ(ReadFile(key), secret);

    const QString bundle = dir.filePath("bundle");
    const ExportRun run = MakeBundle(bundle, {"--sign-key", key, "--key-password-file", password});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(QDir(bundle).filePath("SHA256SUMS.minisig")));

    // The stock minisign verifies it and shows where the data came from.
    QProcess minisign;
    minisign.setProcessChannelMode(QProcess::MergedChannels);
    minisign.start(QStringLiteral("minisign"), {"-Vm", QDir(bundle).filePath("SHA256SUMS"), "-p", pub});
    ASSERT_TRUE(minisign.waitForFinished(30000));
    const QString said = QString::fromUtf8(minisign.readAll());
    EXPECT_EQ(minisign.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Trusted comment: data source ") + kPostgresDsn)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("by auditor-export ") + QStringLiteral(AUDITOR_VERSION))) << said.toStdString();

    const ExportRun verified = RunExporter({"--verify", bundle, "--public-key", pub});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
    EXPECT_TRUE(verified.out.isEmpty()) << verified.out.toStdString();
    EXPECT_TRUE(verified.err.contains(QStringLiteral("as signed: data source"))) << verified.err.toStdString();

    // Each change in a copy of the bundle, and the line that names it.
    const auto flip = [](const QString& path, qsizetype at) {
        QByteArray bytes = ReadFile(path);
        ASSERT_GT(bytes.size(), at);
        bytes[at] = bytes[at] == 'a' ? 'b' : 'a';
        WriteFile(path, bytes);
    };
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
        const char* line;
    } cases[] = {
        {"a byte of a data file", [&](const QString& b) { flip(QDir(b).filePath("payments.csv"), 200); },
         "payments.csv: changed"},
        {"a byte of the manifest", [&](const QString& b) { flip(QDir(b).filePath("manifest.json"), 40); },
         "manifest.json: changed"},
        {"a byte of the list", [&](const QString& b) { flip(QDir(b).filePath("SHA256SUMS"), 3); },
         "SHA256SUMS.minisig: does not match SHA256SUMS"},
        {"a byte of the signature", [&](const QString& b) { flip(QDir(b).filePath("SHA256SUMS.minisig"), 70); },
         "SHA256SUMS.minisig: does not match SHA256SUMS"},
        {"its trusted comment", [&](const QString& b) {
             const QString sig = QDir(b).filePath("SHA256SUMS.minisig");
             WriteFile(sig, ReadFile(sig).replace("data source", "data sourcE"));
         }, "SHA256SUMS.minisig: the trusted comment does not match"},
        {"a file added", [&](const QString& b) { WriteFile(QDir(b).filePath("notes.txt"), "x"); },
         "notes.txt: added"},
        {"a file removed", [&](const QString& b) { QFile::remove(QDir(b).filePath("users.csv")); },
         "users.csv: missing"},
        {"a record added and the sums mended", [&](const QString& b) {
             // The checksums made to fit the changed file: the count and the signature still tell.
             const QString file = QDir(b).filePath("stores.csv");
             WriteFile(file, ReadFile(file) + "99\tВмъкнат\r\n");
             QProcess sum;
             sum.setWorkingDirectory(b);
             sum.start(QStringLiteral("sh"), {"-c", "grep -v ' stores.csv$' SHA256SUMS > s; sha256sum stores.csv >> s; mv s SHA256SUMS"});
             sum.waitForFinished();
         }, "stores.csv: "},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString copy = dir.filePath(QStringLiteral("copy%1").arg(++i));
        CopyBundle(bundle, copy);
        c.change(copy);
        const ExportRun v = RunExporter({"--verify", copy, "--public-key", pub});
        EXPECT_EQ(v.exitCode, 1);
        const QStringList lines = QString::fromUtf8(v.out).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(QLatin1String(c.line)); }))
            << v.out.toStdString();
    }

    // Another key, and none.
    const QString other = dir.filePath("other.key");
    ASSERT_EQ(RunExporter({"--keygen", "--key-file", other, "--key-password-file", password}).exitCode, 0);
    const ExportRun wrongKey = RunExporter({"--verify", bundle, "--public-key", dir.filePath("other.pub")});
    EXPECT_EQ(wrongKey.exitCode, 1);
    EXPECT_TRUE(wrongKey.out.startsWith("SHA256SUMS.minisig: signed with key ")) << wrongKey.out.toStdString();
    const ExportRun noKey = RunExporter({"--verify", bundle});
    EXPECT_EQ(noKey.exitCode, 1);
    EXPECT_TRUE(noKey.out.startsWith("SHA256SUMS.minisig: not checked")) << noKey.out.toStdString();
}

// A bundle with no signature checks against its list and manifest alone; a workbook bundle's
// records are counted from its sheets.
TEST_F(SignedBundle, AnUnsignedWorkbookBundleChecksByItsListAndCounts)
{
    const QString bundle = dir.filePath("xlsx");
    ASSERT_EQ(MakeBundle(bundle, {"--format", "xlsx"}).exitCode, 0);
    const ExportRun v = RunExporter({"--verify", bundle});
    EXPECT_EQ(v.exitCode, 0) << v.out.toStdString();
    ASSERT_EQ(MakeKeys().exitCode, 0);
    const ExportRun unsignedWithKey = RunExporter({"--verify", bundle, "--public-key", pub});
    EXPECT_EQ(unsignedWithKey.exitCode, 1);
    EXPECT_TRUE(unsignedWithKey.out.startsWith("SHA256SUMS.minisig: missing")) << unsignedWithKey.out.toStdString();
}

// A wrong password, or none, is said before the database is read: no folder is begun; the key
// options go only where they belong.
TEST_F(SignedBundle, KeyOptionsAreRefusedWhereTheyDoNotBelong)
{
    ASSERT_EQ(MakeKeys().exitCode, 0);
    const QString wrong = dir.filePath("wrong");
    WriteFile(wrong, "не тази\n");
    const QString bundle = dir.filePath("never");
    const ExportRun refused = MakeBundle(bundle, {"--sign-key", key, "--key-password-file", wrong});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("wrong password for the secret key"))) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {Source(dbSqlite) + QStringList{"--report", "items", "--format", "csv", "--output", "x.csv", "--sign-key", key},
         "--sign-key goes with --all"},
        {{"--keygen", "--key-file", key + "2"}, "the secret key's password is missing"},
        {{"--keygen", "--key-file", key + "3", "--key-password-file", password, "--dsn", "AuditDemo"},
         "--keygen takes no --dsn"},
        {{"--verify", dir.path(), "--all"}, "--verify takes no --all"},
        {Source(dbSqlite) + QStringList{"--all", "--output-dir", bundle, "--public-key", key}, "--public-key goes with --verify"},
        {Source(dbSqlite) + QStringList{"--all", "--output-dir", bundle, "--key-password-file", password},
         "--key-password-file goes with --sign-key or --keygen"},
    };
    for (const auto& c : cases) {
        const ExportRun run = RunExporter(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.said;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(bundle));
}

// The exporter enters its connection and its export in the journal (the file's SHA-256 and
// records), and --verify-journal checks the chain, naming the line where it breaks.
TEST_F(SignedBundle, TheExporterKeepsTheJournalAndChecksItsChain)
{
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    struct TRestore {
        QByteArray Home;
        ~TRestore() { qputenv("XDG_DATA_HOME", Home); }
    } restore{home};
    const QString file = dir.filePath("payments.csv");
    const ExportRun run = RunExporter(Source(dbSqlite) + QStringList{"--report", "payments", "--from", "2026-03-01", "--to",
                                                                     "2026-03-01", "--format", "csv", "--output", file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString journal = dir.filePath("auditor/journal.jsonl");
    const QList<QByteArray> lines = ReadFile(journal).split('\n');
    ASSERT_EQ(lines.size(), 3); // two entries and the end of the last
    const QJsonObject exported = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object()[QStringLiteral("action")].toString(), QStringLiteral("connect"));
    EXPECT_EQ(exported[QStringLiteral("action")].toString(), QStringLiteral("export"));
    EXPECT_EQ(exported[QStringLiteral("report")].toString(), QStringLiteral("payments"));
    EXPECT_EQ(exported[QStringLiteral("sha256")].toString(),
              QString::fromLatin1(QCryptographicHash::hash(ReadFile(file), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(exported[QStringLiteral("records")].toInteger(), ReadFile(file).count("\r\n") - 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1 records").arg(exported[QStringLiteral("records")].toInteger())));

    const ExportRun whole = RunExporter({"--verify-journal"});
    EXPECT_EQ(whole.exitCode, 0) << whole.out.toStdString();
    const QString changed = dir.filePath("changed.jsonl");
    // The connection's entry changed: the export's entry after it no longer follows it. (The
    // last entry is held by the next one written, or by a signed bundle that carries it.)
    WriteFile(changed, ReadFile(journal).replace("\"data_source\":\"AuditDemo\"", "\"data_source\":\"Other\""));
    const ExportRun broken = RunExporter({"--verify-journal", changed});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.out.startsWith("line 2: ")) << broken.out.toStdString();
}
