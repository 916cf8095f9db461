// Reading a written zip file back: its central directory and the ends of its XML parts.
#include "ZipReadBackUnit.h"

#include "db/Exception.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <zlib.h>

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// The end record is 22 bytes and its comment at most 0xffff bytes, so the record always lies
// within the last 22 + 65535 = 65557 bytes of the file.
constexpr qint64 kEndSize = 22;
constexpr qint64 kMaxComment = 0xffff;
// A 32-bit field holding all ones means that its real value stands in the ZIP64 records instead.
constexpr std::uint64_t kNoValue32 = 0xffffffff;

// Reads `bytes` bytes at `p` as a little-endian unsigned number, taking the last byte first: the
// bytes 50 4B 05 06 give 0x06054b50.
std::uint64_t Le(const char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

[[noreturn]] void Broken(const QString& path, const char* what)
{
    throw Exception(QStringLiteral("\"%1\" is not a complete zip file (%2)").arg(path, QLatin1String(what)));
}

// Returns empty when the range falls outside the file, when the seek fails or when fewer bytes
// come back, so callers test for empty. A request for 0 bytes is empty too.
QByteArray ReadAt(QFile& file, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || offset + size > file.size() || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

void OpenForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("\"%1\" cannot be read: %2").arg(file.fileName(), file.errorString()));
}

std::vector<TZipEntry> ReadDirectory(QFile& file)
{
    const QString path = file.fileName();
    const qint64 size = file.size();
    // When the file is shorter than that largest possible end, the tail is the whole file.
    const qint64 tailSize = std::min(size, kEndSize + kMaxComment);
    const QByteArray tail = ReadAt(file, size - tailSize, tailSize);
    if (tail.size() < kEndSize)
        Broken(path, "too short");

    // The end record: the last place its signature stands with its comment reaching the end.
    qint64 end = -1;
    for (qint64 i = tail.size() - kEndSize; i >= 0; --i) {
        const char* p = tail.constData() + i;
        if (Le(p, 4) == kEndSignature && i + kEndSize + qint64(Le(p + 20, 2)) == tail.size()) {
            end = i;
            break;
        }
    }
    if (end < 0)
        Broken(path, "no end of central directory");
    const char* e = tail.constData() + end;
    // In the end record, offset 10 holds the entry count, 12 the directory's size and 16 its
    // offset.
    std::uint64_t count = Le(e + 10, 2);
    std::uint64_t dirSize = Le(e + 12, 4);
    std::uint64_t dirOffset = Le(e + 16, 4);
    if (count == 0xffff || dirSize == kNoValue32 || dirOffset == kNoValue32) {
        // Adding `size - tailSize` to `end` turns the record's place in the tail into its place in
        // the file. The 20-byte ZIP64 locator sits just before the record, and its offset 8 gives
        // where the 56-byte ZIP64 end record starts.
        const QByteArray locator = ReadAt(file, size - tailSize + end - 20, 20);
        if (locator.isEmpty() || Le(locator.constData(), 4) != kEnd64LocatorSignature)
            Broken(path, "no ZIP64 locator");
        const QByteArray end64 = ReadAt(file, qint64(Le(locator.constData() + 8, 8)), 56);
        if (end64.isEmpty() || Le(end64.constData(), 4) != kEnd64Signature)
            Broken(path, "no ZIP64 end record");
        // The ZIP64 end record holds the 64-bit count, size and offset at 32, 40 and 48.
        count = Le(end64.constData() + 32, 8);
        dirSize = Le(end64.constData() + 40, 8);
        dirOffset = Le(end64.constData() + 48, 8);
    }
    const QByteArray dir = ReadAt(file, qint64(dirOffset), qint64(dirSize));
    if (dir.size() != qint64(dirSize))
        Broken(path, "central directory outside the file");

    std::vector<TZipEntry> entries;
    qint64 at = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        // Each central header has 46 fixed bytes, then its name, extra field and comment. The
        // three lengths at 28, 30 and 32 are checked against the directory before any of them is
        // read.
        if (at + 46 > dir.size() || Le(dir.constData() + at, 4) != kEntrySignature)
            Broken(path, "damaged central directory");
        const char* h = dir.constData() + at;
        const qint64 nameLen = qint64(Le(h + 28, 2));
        const qint64 extraLen = qint64(Le(h + 30, 2));
        const qint64 commentLen = qint64(Le(h + 32, 2));
        if (at + 46 + nameLen + extraLen + commentLen > dir.size())
            Broken(path, "damaged central directory");
        TZipEntry entry;
        entry.Name = QString::fromUtf8(h + 46, nameLen);
        // Header offsets: 10 method, 20 compressed size, 24 size, 42 offset of the local header.
        entry.Method = std::uint16_t(Le(h + 10, 2));
        entry.CompressedSize = Le(h + 20, 4);
        entry.Size = Le(h + 24, 4);
        entry.Offset = Le(h + 42, 4);
        // Values that do not fit 32 bits stand in the ZIP64 extra block, in this order.
        std::uint64_t* wide[] = {&entry.Size, &entry.CompressedSize, &entry.Offset};
        // Each extra block is a 2-byte id and a 2-byte length; id 1 is the ZIP64 block. Only the
        // fields at all ones take an 8-byte value, in turn. With only the offset at 0xffffffff,
        // the block's first 8 bytes are the offset.
        for (const char* x = h + 46 + nameLen; x + 4 <= h + 46 + nameLen + extraLen;) {
            const qint64 len = qint64(Le(x + 2, 2));
            if (Le(x, 2) == 1) {
                qint64 used = 0;
                for (std::uint64_t* value : wide) {
                    if (*value != kNoValue32)
                        continue;
                    if (used + 8 > len)
                        Broken(path, "damaged ZIP64 extra block");
                    *value = Le(x + 4 + used, 8);
                    used += 8;
                }
                // Only the first ZIP64 block is read; the remaining blocks are skipped.
                break;
            }
            x += 4 + len;
        }
        entries.push_back(std::move(entry));
        at += 46 + nameLen + extraLen + commentLen;
    }
    return entries;
}

// An entry's content, inflated, handed to `keep` piece by piece.
void InflateEntry(QFile& file, const TZipEntry& entry, const std::function<void(const char*, qsizetype)>& keep)
{
    const QString path = file.fileName();
    const QByteArray local = ReadAt(file, qint64(entry.Offset), 30);
    if (local.isEmpty() || Le(local.constData(), 4) != kLocalSignature)
        Broken(path, "damaged local header");
    // The local header's own name and extra lengths, at 26 and 28, fix where the data starts. They
    // may differ from those in the central directory.
    qint64 at = qint64(entry.Offset) + 30 + qint64(Le(local.constData() + 26, 2)) + qint64(Le(local.constData() + 28, 2));
    qint64 left = qint64(entry.CompressedSize);
    if (at + left > file.size() || !file.seek(at))
        Broken(path, "entry outside the file");
    QByteArray in(1 << 16, Qt::Uninitialized);
    // A stored entry is handed on exactly as read, in chunks of up to 64 KiB.
    if (entry.Method == 0) {
        while (left > 0) {
            const qint64 got = file.read(in.data(), std::min<qint64>(left, in.size()));
            if (got <= 0)
                Broken(path, "entry cut short");
            keep(in.constData(), qsizetype(got));
            left -= got;
        }
        return;
    }
    if (entry.Method != 8)
        Broken(path, "unknown compression");
    z_stream z{};
    // With a negative window size, zlib reads raw deflate data, as a zip entry holds it, with no
    // zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw Exception(QStringLiteral("The zip reader cannot start"));
    // Runs inflateEnd on every way out, including the exceptions thrown by Broken.
    struct TEnd {
        z_stream* Z;
        ~TEnd() { inflateEnd(Z); }
    } end{&z};
    QByteArray out(1 << 16, Qt::Uninitialized);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Input is refilled only once zlib has used all of it. Running out of compressed bytes
        // before Z_STREAM_END means the entry is cut short.
        if (z.avail_in == 0) {
            if (left == 0)
                Broken(path, "entry cut short");
            const qint64 got = file.read(in.data(), std::min<qint64>(left, in.size()));
            if (got <= 0)
                Broken(path, "entry cut short");
            left -= got;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(got);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            Broken(path, "damaged compressed data");
        // Each round hands on whatever output it produced, which may be nothing.
        keep(out.constData(), out.size() - qsizetype(z.avail_out));
    }
}

// The first and the last bytes of an entry's content, inflated.
void ReadEnds(QFile& file, const TZipEntry& entry, QByteArray& head, QByteArray& tail)
{
    constexpr qsizetype kKeep = 256;
    InflateEntry(file, entry, [&](const char* p, qsizetype n) {
        // `head` keeps the first 256 bytes. `tail` may grow past 512 and is then cut back to its
        // last 256, so it holds at least the last 256 bytes without keeping the whole part.
        if (head.size() < kKeep)
            head.append(p, std::min(n, kKeep - head.size()));
        tail.append(p, n);
        if (tail.size() > 2 * kKeep)
            tail.remove(0, tail.size() - kKeep);
    });
}

// The name of the root element of an XML text's beginning; empty when there is none.
QByteArray RootElement(const QByteArray& head)
{
    qsizetype at = 0;
    for (;;) {
        // A "<?" or "<!" (declaration, comment, doctype) is stepped over by searching again from
        // the next byte. A '<' as the last byte gives an empty name.
        at = head.indexOf('<', at);
        if (at < 0 || at + 1 >= head.size())
            return {};
        const char next = head[at + 1];
        if (next != '?' && next != '!')
            break;
        ++at;
    }
    qsizetype end = at + 1;
    // The name runs up to whitespace, '/' or '>', and keeps any prefix: "<x:sheet a=…>" gives
    // "x:sheet".
    while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[end]))
        ++end;
    return head.mid(at + 1, end - at - 1);
}

} // namespace

std::vector<TZipEntry> ReadZipDirectory(const QString& path)
{
    // Each public call opens the file anew; QFile closes it when it goes out of scope.
    QFile file(path);
    OpenForReading(file);
    return ReadDirectory(file);
}

QString FirstIncompleteZipPart(const QString& path)
{
    QFile file(path);
    OpenForReading(file);
    for (const TZipEntry& entry : ReadDirectory(file)) {
        // Entries are checked in central-directory order. An empty entry is reported without being
        // read, and only ".xml" and ".rels" parts are inflated.
        if (entry.Size == 0)
            return entry.Name;
        if (!entry.Name.endsWith(QLatin1String(".xml")) && !entry.Name.endsWith(QLatin1String(".rels")))
            continue;
        QByteArray head, tail;
        ReadEnds(file, entry, head, tail);
        const QByteArray root = RootElement(head);
        // The tail is trimmed first, so whitespace after the closing tag still counts as whole.
        // For the root "worksheet", the tail must end with "</worksheet>".
        if (root.isEmpty() || !tail.trimmed().endsWith("</" + root + '>'))
            return entry.Name;
    }
    return {};
}

void ReadZipEntry(const QString& path, const TZipEntry& entry, const std::function<void(const char*, qsizetype)>& sink)
{
    QFile file(path);
    OpenForReading(file);
    InflateEntry(file, entry, sink);
}
