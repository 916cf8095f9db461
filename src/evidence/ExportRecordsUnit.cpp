// Counting an export's records from its file (see ExportRecordsUnit.h).
#include "ExportRecordsUnit.h"

#include "db/Exception.h"
#include "export/ZipReadBackUnit.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

bool AllOf(const QByteArray& line, char c)
{
    return !line.isEmpty() && std::all_of(line.begin(), line.end(), [c](char x) { return x == c; });
}

// A CSV: lines end in CR LF (a cell never holds one; a heading's line may hold a bare LF). A
// report's file is its captions, then a line a record; a check's file is headed by its title,
// a line of "=" (or an empty one), its words, then the captions between two lines of dashes,
// and its records end at an empty line.
qint64 CountTextRecords(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return -1;
    }
    qint64 line = 0, records = 0, dashes = 0;
    bool headed = false, ended = false;
    QByteArray pending;
    while (!file.atEnd()) {
        QByteArray piece = file.readLine(1 << 20);
        if (piece.isEmpty() && file.error() != QFile::NoError) {
            problem = QStringLiteral("cannot be read: %1").arg(file.errorString());
            return -1;
        }
        pending += piece;
        if (!pending.endsWith("\r\n") && !file.atEnd())
            continue; // a bare LF inside a heading's line, or a line longer than a piece
        QByteArray text = pending;
        pending.clear();
        if (text.endsWith("\r\n"))
            text.chop(2);
        ++line;
        if (line == 2)
            headed = text.isEmpty() || AllOf(text, '=');
        if (line == 1 || (headed && dashes < 2)) {
            if (headed && AllOf(text, '-'))
                ++dashes;
            continue;
        }
        if (headed && (ended || text.isEmpty())) {
            ended = true;
            continue;
        }
        ++records;
    }
    if (line == 0 || (headed && dashes < 2)) {
        problem = QStringLiteral("has no captions line");
        return -1;
    }
    return records;
}

// A workbook: on each sheet, the rows below the frozen heading (the pane's ySplit), the last
// row's number telling how many (a record of empty cells writes no row of its own).
qint64 CountWorkbookRecords(const QString& path, QString& problem)
{
    try {
        qint64 records = 0;
        int sheets = 0;
        static const QRegularExpression sheetName(QStringLiteral("^xl/worksheets/sheet[0-9]+\\.xml$"));
        for (const TZipEntry& entry : ReadZipDirectory(path)) {
            if (!sheetName.match(entry.Name).hasMatch())
                continue;
            ++sheets;
            qint64 split = 0, lastRow = 0;
            QByteArray carry;
            ReadZipEntry(path, entry, [&](const char* p, qsizetype n) {
                QByteArray text = carry + QByteArray(p, n);
                // An element cut at the end of this piece is read with the next.
                const qsizetype open = text.lastIndexOf('<');
                const qsizetype close = text.lastIndexOf('>');
                const qsizetype whole = open > close ? open : text.size();
                for (qsizetype at = text.indexOf("<pane ", 0); at >= 0 && at < whole; at = text.indexOf("<pane ", at + 1)) {
                    const qsizetype y = text.indexOf("ySplit=\"", at);
                    const qsizetype end = text.indexOf('>', at);
                    if (y >= 0 && y < end)
                        split = text.mid(y + 8, text.indexOf('"', y + 8) - y - 8).toLongLong();
                }
                for (qsizetype at = text.indexOf("<row ", 0); at >= 0 && at < whole; at = text.indexOf("<row ", at + 1)) {
                    const qsizetype r = text.indexOf("r=\"", at);
                    const qsizetype end = text.indexOf('>', at);
                    if (r >= 0 && r < end)
                        lastRow = std::max(lastRow, text.mid(r + 3, text.indexOf('"', r + 3) - r - 3).toLongLong());
                }
                carry = text.mid(whole);
            });
            records += std::max<qint64>(0, lastRow - split);
        }
        if (sheets == 0) {
            problem = QStringLiteral("is a zip file without a worksheet");
            return -1;
        }
        return records;
    } catch (const Exception& e) {
        problem = e.Message();
        return -1;
    }
}

} // namespace

qint64 CountExportRecords(const QString& path, QString& problem)
{
    problem.clear();
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return CountWorkbookRecords(path, problem);
    return CountTextRecords(path, problem);
}
