// The CSV writer: the save dialog loop, cell layout, and Windows-1251 lines written through
// a temporary file.
#include "ExportTextUnit.h"

#include "ExportFileDialogUnit.h"
#include "OutputTargetUnit.h"
#include "common/CodePage1251.h"
#include "db/Exception.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <cerrno>

namespace {

// The system's reason for a failed write. A short write (the disk filled up part way through
// a block) leaves the file's own error text at "Unknown error"; errno still holds the reason.
QString WriteFailure(const QIODevice& file, int savedErrno)
{
    // Example: a write that stopped with errno at ENOSPC reports the system's "No space left on
    // device" text in place of the file's own message; a zero errno falls back to errorString().
    return savedErrno != 0 ? qt_error_string(savedErrno) : file.errorString();
}

// The output buffer is written out once it reaches this size; BeginExport reserves twice as much,
// so one line past the limit usually fits without growing the buffer.
constexpr qsizetype kFlushBytes = 256 * 1024;

// Blanks and control characters (every code up to the space) off both ends.
QString TrimControls(const QString& s)
{
    // Example: "\t Name \n" becomes "Name", and a text of nothing but blanks becomes empty, which
    // NameCell then replaces with the field name.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace

// Bound once, at static initialisation, to the folder the save dialogs share, so a change through
// either name is seen by both.
QString& TExportTextStrategy::LastExportDir = LastExportFolder();

// A text longer than `Len` is cut to its first `Len` characters, not padded, so a fixed-width
// column never grows.
void PadLeft(QString& S, int Len, QChar Ch)
{
    if (S.size() < Len)
        S.prepend(QString(Len - S.size(), Ch));
    else
        S.truncate(Len);
}

void PadRight(QString& S, int Len, QChar Ch)
{
    if (S.size() < Len)
        S.append(QString(Len - S.size(), Ch));
    else
        S.truncate(Len);
}

// The odd space goes to the right: "ab" at width 5 has a surplus of 3, one space before it and two
// after, giving " ab  ".
void PadCenter(QString& S, int Len, QChar Ch)
{
    if (S.size() < Len) {
        const qsizetype surplus = Len - S.size();
        S = QString(surplus / 2, Ch) + S + QString(surplus - surplus / 2, Ch);
    } else {
        S.truncate(Len);
    }
}

// Tab, line feed, carriage return and backslash become two-character markers, so a cell stays on
// one line and a backslash in the data cannot be confused with a marker.
void EscapeControlChars(QString& S)
{
    const auto special = [](char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\\'; };
    const QStringView view(S);
    // Scans the raw UTF-16 units first; the common cell with nothing to escape returns without any
    // replace.
    if (std::none_of(view.utf16(), view.utf16() + view.size(), special))
        return; // nearly every cell: nothing to escape, nothing copied
    // From the last character to the first: every character is looked at once, and the
    // markers put in are never escaped again.
    for (qsizetype i = S.size() - 1; i >= 0; --i) {
        const char16_t c = S.at(i).unicode();
        // Example: "a\tb\\" becomes "a\\-b\\\\": working backwards, each replace only moves
        // characters already handled.
        const char16_t* marker = c == u'\t' ? u"\\-" : c == u'\n' ? u"\\_" : c == u'\r' ? u"\\." : c == u'\\' ? u"\\\\" : nullptr;
        if (marker)
            S.replace(i, 1, QString::fromUtf16(marker));
    }
}

QString TExportTextStrategy::WithDefaultExtension(const QString& path)
{
    return WithDefaultSuffix(path, QStringLiteral(".csv"));
}

// Options that already name a file skip the dialog; the base Init still runs first either way.
bool TExportTextStrategy::Init(int aRecCount)
{
    const bool result = TExportStrategyAbs::Init(aRecCount);
    if (!FExportOpts.FileName.isEmpty())
        return result;
    return ChooseFile() && result;
}

bool TExportTextStrategy::ChooseFile()
{
    FExportOpts.FileName = ChooseExportFile(
        {QStringLiteral("Save to text file"), {QStringLiteral("Text files (*.csv)"), QStringLiteral("All files (*)")},
         QStringLiteral(".csv")},
        FExportOpts.Title, FExportOpts.DataSourceFiles);
    // An empty name means the user closed the dialog, and Init then returns false.
    return !FExportOpts.FileName.isEmpty();
}

bool TExportTextStrategy::BeginExport()
{
    FBuffer.reserve(2 * kFlushBytes);
    FDelimiter.clear();
    // The delimiter is encoded once here; its count of characters that Windows-1251 cannot hold is
    // kept so every plain record can add it per delimiter without encoding it again.
    FDelimiterReplaced = AppendWindows1251(FDelimiter, FExportOpts.ClmDelimiter);
    // A device given in the options is written to as it is: no file is opened and no hash is
    // taken.
    if (FExportOpts.Device) {
        FOut = FExportOpts.Device;
        return true;
    }
    FExportTextFile.setFileName(FExportOpts.FileName);
    if (FExportTextFile.open(QIODevice::WriteOnly)) {
        FOut = &FExportTextFile;
        // The hash starts empty with the file and is fed each block as Flush writes it, so the
        // digest covers exactly the bytes committed.
        FHash.emplace(); // the journal names the file by it: taken here, not read back
        return true;
    }
    ShowError(QStringLiteral("Impossible writing to file \"") + FExportOpts.FileName +
              QStringLiteral("\".\rCheck if the file is open in another program!(") + FExportTextFile.errorString() +
              QLatin1Char(')'));
    return false;
}

void TExportTextStrategy::WriteLine(const QString& line)
{
    // FReplaced sums the characters written as "?" across the whole export, for Notice.
    FReplaced += AppendWindows1251(FBuffer, line);
    EndLine();
}

void TExportTextStrategy::EndLine()
{
    FBuffer += "\r\n";
    if (FBuffer.size() >= kFlushBytes)
        Flush();
}

void TExportTextStrategy::Flush()
{
    if (FBuffer.isEmpty())
        return;
    // Cleared before the write so that a stale errno from earlier calls is not reported as this
    // write's reason.
    errno = 0;
    const qint64 written = FOut->write(FBuffer);
    const int reason = errno;
    // A partial write counts as a failure: the rest of the block is not retried.
    if (written != FBuffer.size())
        throw Exception(QStringLiteral("Writing to \"%1\" failed: %2")
                            .arg(FExportOpts.ShownName(), WriteFailure(*FOut, reason)));
    if (FHash)
        FHash->Add(FBuffer.constData(), std::size_t(FBuffer.size()));
    FBuffer.resize(0); // the capacity stays for the next lines
}

// Order matters: padding is applied to the bare value, then quotes go around it, then the
// delimiter follows, so quotes and delimiters are not counted in `Width`.
QString TExportTextStrategy::FormatCell(const TField* Field, int Width, const QString& Value, bool IsLast) const
{
    QString cell = Value;
    if (FExportOpts.FixedWidth && Width > 0) {
        // A cell without a field is padded as left-aligned.
        switch (Field ? Field->Alignment : taLeftJustify) {
        case taLeftJustify: PadRight(cell, Width, QLatin1Char(' ')); break;
        case taRightJustify: PadLeft(cell, Width, QLatin1Char(' ')); break;
        case taCenter: PadCenter(cell, Width, QLatin1Char(' ')); break;
        }
    }
    if (!FExportOpts.Quotes.isEmpty())
        cell = FExportOpts.Quotes + cell + FExportOpts.Quotes;
    if (!FExportOpts.ClmDelimiter.isEmpty() && !IsLast)
        cell += FExportOpts.ClmDelimiter;
    return cell;
}

// Callers pass only positions whose field GetExportField returns; `f` is not checked here.
QString TExportTextStrategy::NameCell(int position) const
{
    int width = 0;
    const TField* f = GetExportField(position, width);
    QString name = TrimControls(f->DisplayName());
    if (name.isEmpty())
        name = f->FieldName();
    EscapeControlChars(name);
    return FormatCell(f, width, name, position == FldCount - 1);
}

void TExportTextStrategy::WriteHeader()
{
    const QString& title = FExportOpts.Title;
    // A title in square brackets is written as its own line even without Header, and never gets
    // the underline or conditions.
    if (title.startsWith(QLatin1Char('[')) && title.endsWith(QLatin1Char(']'))) {
        WriteLine(title);
    } else if (FExportOpts.Header) {
        WriteLine(title);
        if (FExportOpts.Conditions && !FExportOpts.Conditions->isEmpty()) {
            WriteLine(QString(title.size(), QLatin1Char('=')));
            for (const QString& c : *FExportOpts.Conditions)
                WriteLine(c);
        } else {
            WriteLine(QString());
        }
    }
    if (!FExportOpts.Header && !FExportOpts.ClmNames)
        return;
    // Example: 3 columns give 30 dashes; 12 or more give the cap of 80.
    int dashes = std::min(FldCount * 10, 80);
    if (FExportOpts.FixedWidth) {
        int sum = 0;
        for (int i = 0; i < FldCount; ++i) {
            int width = 0;
            if (GetExportField(i, width))
                sum += width;
        }
        if (sum > 0)
            dashes = sum + (FExportOpts.ClmDelimiter.isEmpty() ? 0 : FldCount - 1);
    }
    const QString dashLine(dashes, QLatin1Char('-'));
    if (FExportOpts.Header)
        WriteLine(dashLine);
    QString row;
    for (int i = 0; i < FldCount; ++i) {
        int width = 0;
        if (GetExportField(i, width))
            row += NameCell(i);
    }
    // With ClmNames off but Header on, the names row is still written here.
    WriteLine(row);
    if (FExportOpts.Header)
        WriteLine(dashLine);
}

void TExportTextStrategy::WriteRecord()
{
    // Plain delimited rows, which is what the report windows export, go straight into the
    // output buffer; padded or quoted cells are laid out by FormatCell first.
    const bool plain = !FExportOpts.FixedWidth && FExportOpts.Quotes.isEmpty();
    if (plain) {
        WritePlainRecord();
        return;
    }
    FRow.clear();
    for (int i = 0; i < FldCount; ++i) {
        int width = 0;
        const TField* f = GetExportField(i, width);
        if (!f)
            continue;
        QString value;
        // A null value stays an empty cell; it is still padded and quoted below like any other.
        if (!f->IsNull())
            value = IsNumericFieldType(f->DataType()) || IsTemporalFieldType(f->DataType()) ? f->DisplayText()
                                                                                              : f->AsString();
        EscapeControlChars(value);
        FRow += FormatCell(f, width, value, i == FldCount - 1);
    }
    WriteLine(FRow);
}

void TExportTextStrategy::WritePlainRecord()
{
    // Each cell is escaped and encoded in one pass straight into the output buffer, read
    // where the row lies when it can (TField::TextView): no text is made per cell.
    static const TAsciiMarkers markers = [] {
        // Characters with no entry are encoded as usual; the four listed get the same markers
        // EscapeControlChars uses.
        TAsciiMarkers m{};
        m[u'\t'] = "\\-";
        m[u'\n'] = "\\_";
        m[u'\r'] = "\\.";
        m[u'\\'] = "\\\\";
        return m;
    }();
    for (int i = 0; i < FldCount; ++i) {
        int width = 0;
        const TField* f = GetExportField(i, width);
        if (!f)
            continue;
        QStringView value;
        const TFieldType type = f->DataType();
        // Only a field with a display format needs DisplayText; without one its text equals
        // AsString, which TextView can give without building a string.
        if (!f->DisplayFormat.isEmpty() && (IsNumericFieldType(type) || IsTemporalFieldType(type))) {
            FCell = f->IsNull() ? QString() : f->DisplayText();
            value = FCell;
        } else {
            value = f->TextView(FCell); // AsString(), which DisplayText() is without a format
        }
        // Escaping and encoding happen in the same pass, straight into the output buffer.
        FReplaced += AppendWindows1251Marked(FBuffer, value, markers);
        // The delimiter follows every column but the last position, whether or not the delimiter
        // option is empty.
        if (i != FldCount - 1) {
            FBuffer += FDelimiter;
            FReplaced += FDelimiterReplaced;
        }
    }
    EndLine();
}

void TExportTextStrategy::WriteFooter()
{
    // Without Header no footer is written at all, not even the bottom row.
    if (!FExportOpts.Header)
        return;
    WriteLine(QString());
    if (!FExportOpts.ClmBottoms)
        return;
    QString row;
    for (int i = 0; i < FldCount; ++i) {
        int width = 0;
        const TField* f = GetExportField(i, width);
        if (!f)
            continue;
        // ClmBottoms is indexed by export position, so it must have an entry for every position up
        // to the last column shown; a shorter list aborts the export.
        if (i >= FExportOpts.ClmBottoms->size())
            throw Exception(QStringLiteral("No bottom text for column %1").arg(i + 1));
        QString value = FExportOpts.ClmBottoms->at(i);
        EscapeControlChars(value);
        row += FormatCell(f, width, value, i == FldCount - 1);
    }
    WriteLine(row);
    WriteLine(QString());
    if (FExportOpts.Footer && !FExportOpts.Footer->isEmpty()) {
        WriteLine(QString());
        for (const QString& line : *FExportOpts.Footer)
            WriteLine(line);
    }
}

QString TExportTextStrategy::Notice() const
{
    // Empty when every character was encodable, so a caller can show the notice only when there is
    // one.
    if (FReplaced == 0)
        return {};
    return FReplaced == 1 ? QStringLiteral("1 character outside Windows-1251 was written as \"?\"")
                          : QStringLiteral("%1 characters outside Windows-1251 were written as \"?\"").arg(FReplaced);
}

void TExportTextStrategy::EndExport(bool Success)
{
    // A caller's device is not opened or closed here; on success the buffer is flushed into it
    // and, when it is a file, pushed on to the system.
    if (FOut && FOut == FExportOpts.Device) {
        // What went out cannot be taken back; the rest follows it only on success.
        if (!Success) {
            FOut = nullptr;
            // On failure the bytes not yet written are dropped; those already flushed stay in the
            // device.
            FBuffer.clear();
            return;
        }
        Flush();
        auto* file = qobject_cast<QFileDevice*>(FOut);
        FOut = nullptr;
        errno = 0;
        if (file && !file->flush())
            throw Exception(QStringLiteral("Writing to \"%1\" failed: %2")
                                .arg(FExportOpts.ShownName(), WriteFailure(*file, errno)));
        return;
    }
    if (!FExportTextFile.isOpen())
        return;
    if (!Success) {
        FExportTextFile.cancelWriting();
        // Commit after cancelWriting closes the save file without replacing the target.
        FExportTextFile.commit(); // closes and removes the temporary file; the target is untouched
        FBuffer.clear();
        return;
    }
    QString error;
    // The flush error is caught so the save file can be discarded before the same message is
    // thrown on, leaving the target as it was.
    try {
        Flush();
    } catch (const Exception& e) {
        error = e.Message();
    }
    if (!error.isEmpty()) {
        FExportTextFile.cancelWriting();
        FExportTextFile.commit();
        throw Exception(error);
    }
    errno = 0;
    // commit() writes the temporary file over the target; errno is read right after it for
    // WriteFailure.
    const bool committed = FExportTextFile.commit();
    const int reason = errno;
    if (!committed)
        throw Exception(QStringLiteral("Writing to \"%1\" failed: %2")
                            .arg(FExportOpts.ShownName(), WriteFailure(FExportTextFile, reason)));
    // Taken only after a successful commit, so FWrittenSha names the file that now exists.
    if (FHash)
        FWrittenSha = FHash->HexResult();
}
