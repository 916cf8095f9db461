// SHA-256 taken as bytes go out and read back from a file: the published vectors, and the
// same digest however the bytes are cut into pieces.
#include "common/Sha256Unit.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(Sha256, PublishedVectorsAndPieces)
{
    TSha256 empty;
    EXPECT_EQ(empty.HexResult(), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    TSha256 abc;
    abc.Add("abc", 3);
    EXPECT_EQ(abc.HexResult(), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    // Three megabytes across the file reader's one-megabyte chunks, fed in uneven pieces.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    TSha256 pieces;
    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 + 1)
        pieces.Add(bytes.constData() + at, std::size_t(std::min<qsizetype>(step, bytes.size() - at)));
    const QString streamed = pieces.HexResult();
    EXPECT_EQ(streamed, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("bytes")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    EXPECT_EQ(FileSha256(file.fileName()), streamed);

    QString error;
    EXPECT_TRUE(FileSha256(dir.filePath(QStringLiteral("missing")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
