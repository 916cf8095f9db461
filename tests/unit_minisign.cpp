// Keys and signatures in minisign's formats: what the program signs the stock minisign
// verifies, what minisign signs the program verifies, and a changed byte, comment or key fails.
#include "TestSupport.h"
#include "db/Exception.h"
#include "evidence/MinisignUnit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Write replaces the file's whole content. A failed open is a fatal failure, but ASSERT_TRUE
// returns only from this helper, so the calling test goes on to its next step.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so the checks on its content fail rather
// than this helper.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exit stays -1 when minisign is still running at the time limit or ends abnormally, and every
// test takes that as a failed run.
struct TRun {
    int Exit = -1;
    QString Output;
};

TRun Minisign(const QStringList& args)
{
    QProcess p;
    // With the channels merged, Output holds minisign's error text too, and it is printed when an
    // expectation fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("minisign"), args);
    // Closing the write channel gives minisign the end of its input, so it cannot sit waiting for
    // text typed in.
    p.closeWriteChannel();
    // A run still going after 30000 ms gives back the default TRun, whose Exit is -1.
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

} // namespace

TEST(Minisign, WhatTheProgramSignsMinisignVerifies)
{
    QTemporaryDir dir;
    const TMinisignKeyFiles files = MakeKeyPair("таен пасуорд");
    Write(dir.filePath("key.pub"), files.Public);
    const QByteArray content = "4f1c…  reports/sales-summary.csv\nпродажби\n";
    Write(dir.filePath("SHA256SUMS"), content);
    const TMinisignSecretKey key = OpenSecretKey(files.Secret, "таен пасуорд");
    const QString comment = QStringLiteral("source:AuditDemo\ttime:2026-12-13T05:40:00Z\tprogram:auditor-export");
    Write(dir.filePath("SHA256SUMS.minisig"), SignContent(key, content, comment));

    const TRun ok = Minisign({"-Vm", dir.filePath("SHA256SUMS"), "-p", dir.filePath("key.pub")});
    EXPECT_EQ(ok.Exit, 0) << ok.Output.toStdString();
    // On verifying, minisign prints the trusted comment, so this ties the signature to the comment
    // exactly as it was given, tabs included.
    EXPECT_TRUE(ok.Output.contains(QStringLiteral("Trusted comment: ") + comment)) << ok.Output.toStdString();
    EXPECT_TRUE(files.Public.startsWith("untrusted comment: minisign public key " +
                                        KeyIdText(ReadPublicKey(files.Public).KeyId).toLatin1() + "\n"));

    // A changed byte of the file, and another key, fail with minisign too.
    Write(dir.filePath("SHA256SUMS"), content + " ");
    EXPECT_NE(Minisign({"-Vm", dir.filePath("SHA256SUMS"), "-p", dir.filePath("key.pub")}).Exit, 0);
    Write(dir.filePath("SHA256SUMS"), content);
    Write(dir.filePath("other.pub"), MakeKeyPair("друг").Public);
    EXPECT_NE(Minisign({"-Vm", dir.filePath("SHA256SUMS"), "-p", dir.filePath("other.pub")}).Exit, 0);

    // The secret key does not open with another password.
    try {
        // The trailing space makes this password differ from the right one by a single character.
        OpenSecretKey(files.Secret, "таен пасуорд ");
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("wrong password for the secret key"));
    }
    // An empty password is refused when a key pair is made.
    EXPECT_THROW(MakeKeyPair(""), Exception);
}

TEST(Minisign, WhatMinisignSignsTheProgramVerifiesAndAChangeFails)
{
    QTemporaryDir dir;
    const QString pub = dir.filePath("m.pub"), sec = dir.filePath("m.key"), file = dir.filePath("SHA256SUMS");
    // A key without a password (-W): minisign asks for none.
    const TRun made = Minisign({"-G", "-W", "-p", pub, "-s", sec});
    ASSERT_EQ(made.Exit, 0) << made.Output.toStdString();
    const QByteArray content = "abc  manifest.json\n";
    Write(file, content);
    const TRun signedRun = Minisign({"-S", "-s", sec, "-m", file, "-t", "от minisign"});
    ASSERT_EQ(signedRun.Exit, 0) << signedRun.Output.toStdString();
    const TMinisignPublicKey key = ReadPublicKey(Read(pub));
    const QByteArray signature = Read(file + ".minisig");
    QString comment;
    EXPECT_EQ(VerifyContent(key, content, signature, &comment), QString());
    EXPECT_EQ(comment, QStringLiteral("от minisign"));
    // A key sealed with no password is not taken for signing.
    EXPECT_THROW(OpenSecretKey(Read(sec), "x"), Exception);

    // Each change is named.
    const QList<QByteArray> lines = signature.split('\n');
    QByteArray otherComment = signature;
    otherComment.replace("от minisign", "от другиго");
    // The first three lines (untrusted comment, signature, trusted comment) are kept, and the
    // global signature becomes 64 zero bytes in base64. The signature over the file still holds;
    // only the one over the trusted comment fails.
    QByteArray brokenGlobal = lines[0] + '\n' + lines[1] + '\n' + lines[2] + '\n' + QByteArray(64, '\0').toBase64() + '\n';
    const struct {
        const char* what;
        QByteArray content, signature;
        TMinisignPublicKey key;
        const char* problem;
    } cases[] = {
        {"file", content + "x", signature, key, "the signature does not match the file"},
        {"trusted comment", content, otherComment, key, "the trusted comment does not match the signature"},
        {"global signature", content, brokenGlobal, key, "the trusted comment does not match the signature"},
        {"not a signature", content, "untrusted comment: x\nabc\n", key, "not a minisign signature"},
        {"other key", content, signature, ReadPublicKey(MakeKeyPair("z").Public), "signed with key"},
    };
    // VerifyContent gives an empty string when the signature holds and a message otherwise. Only
    // the start of the message is compared, so the "other key" case matches whatever key ids
    // follow "signed with key".
    for (const auto& c : cases)
        EXPECT_TRUE(VerifyContent(c.key, c.content, c.signature).startsWith(QLatin1String(c.problem)))
            << c.what << ": " << VerifyContent(c.key, c.content, c.signature).toStdString();
}
