// One result column of a query: field types and reading a cell (see FieldUnit.h).
#include "FieldUnit.h"

#include "FieldTextUnit.h"
#include "QueryUnit.h"
#include "ResultSetUnit.h"

#include <algorithm>

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <sqlucode.h>

const char* FieldTypeName(TFieldType t)
{
    static const char* const names[] = {
        "ftUnknown", "ftString", "ftWideString", "ftFixedChar", "ftFixedWideChar", "ftMemo", "ftWideMemo",
        "ftGuid", "ftShortint", "ftByte", "ftSmallint", "ftWord", "ftInteger", "ftLongWord", "ftLargeint",
        "ftAutoInc", "ftBoolean", "ftSingle", "ftFloat", "ftExtended", "ftCurrency", "ftBCD", "ftFMTBcd",
        "ftDate", "ftTime", "ftDateTime", "ftTimeStamp", "ftBytes", "ftVarBytes", "ftBlob"};
    return t < std::size(names) ? names[t] : "ftUnknown";
}

bool IsNumericFieldType(TFieldType t) { return t >= ftShortint && t <= ftFMTBcd && t != ftBoolean; }
bool IsTemporalFieldType(TFieldType t) { return t >= ftDate && t <= ftTimeStamp; }
bool IsTextFieldType(TFieldType t) { return t >= ftString && t <= ftWideMemo; }

namespace {

// A date or time read as the engine's text, as the program shows it: dd.MM.yyyy[ hh:mm:ss]
// or hh:mm:ss; a value it cannot show so (BC, "infinity", a date that does not exist)
// stays the engine's own text.
// The fraction of a second is shown as the engine wrote it ("12:34:56.5"), so that the grid,
// the text file and the workbook agree on what the database holds.
QString TemporalDisplay(const QString& text, TFieldType type)
{
    TIsoTemporal t;
    if (!ParseIsoTemporal(text, t))
        return text;
    if (type == ftTime)
        return t.HasDate ? text : FastTime(t.Hour, t.Minute, t.Second) + FractionText(t);
    if (!t.HasDate || (type == ftDate && t.HasTime))
        return text; // a time in a date column is not a date
    const bool withTime = type != ftDate && (t.Hour || t.Minute || t.Second || !t.Fraction.isEmpty());
    return FastDate(t.Year, t.Month, t.Day, withTime, t.Hour, t.Minute, t.Second) +
           (withTime ? FractionText(t) : QString());
}

// The plain ISO forms the engines write, read from their bytes: "yyyy-MM-dd" and
// "yyyy-MM-dd hh:mm:ss[.f...]" (or 'T') in a date or time stamp column, "hh:mm:ss[.f...]" in
// a time column. False for any other text (a zone, BC, "infinity", a date that does not
// exist), which ParseIsoTemporal then reads.
bool ParsePlainTemporal(std::string_view t, TFieldType type, TPlainTemporal& out)
{
    auto digits = [&t](size_t at, size_t count, int& value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            value = value * 10 + (t[i] - '0');
        }
        return true;
    };
    // "hh:mm:ss" at `at` and an optional fraction to the end: its length, or 0.
    auto timeAt = [&](size_t at) -> size_t {
        if (t.size() < at + 8 || t[at + 2] != ':' || t[at + 5] != ':' || !digits(at, 2, out.Hour) ||
            !digits(at + 3, 2, out.Minute) || !digits(at + 6, 2, out.Second) || out.Hour > 23 || out.Minute > 59 ||
            out.Second > 59)
            return 0;
        if (t.size() == at + 8)
            return 8;
        if (t[at + 8] != '.' || t.size() == at + 9)
            return 0;
        for (size_t i = at + 9; i < t.size(); ++i)
            if (t[i] < '0' || t[i] > '9')
                return 0;
        out.Fraction = true;
        return t.size() - at;
    };
    out = {};
    if (type == ftTime)
        return timeAt(0) == t.size();
    if (t.size() < 10 || t[4] != '-' || t[7] != '-' || !digits(0, 4, out.Year) || !digits(5, 2, out.Month) ||
        !digits(8, 2, out.Day) || out.Year < 1 || !QDate::isValid(out.Year, out.Month, out.Day))
        return false;
    out.HasDate = true;
    if (t.size() == 10)
        return true;
    if (type == ftDate || (t[10] != ' ' && t[10] != 'T'))
        return false;
    const size_t time = timeAt(11);
    return time != 0 && 11 + time == t.size();
}

// TemporalDisplay of the plain ISO forms, straight from the bytes into `out`.
bool PlainTemporalDisplay(std::string_view t, TFieldType type, QString& out)
{
    TPlainTemporal parts;
    if (!ParsePlainTemporal(t, type, parts))
        return false;
    auto put = [&out](size_t length) {
        out.resize(qsizetype(length));
        return reinterpret_cast<char16_t*>(out.data());
    };
    auto copy = [&t](char16_t* q, size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            *q++ = char16_t(static_cast<unsigned char>(t[i]));
        return q;
    };
    if (type == ftTime) {
        copy(put(t.size()), 0, t.size());
        return true;
    }
    // A midnight is not shown; a fraction always is, even ".000".
    const bool zero = !parts.Fraction && parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0;
    const size_t shown = zero ? 0 : t.size() - 10; // " hh:mm:ss[.f...]"; none after a date alone
    char16_t* q = put(10 + shown);
    q = copy(q, 8, 2);
    *q++ = u'.';
    q = copy(q, 5, 2);
    *q++ = u'.';
    q = copy(q, 0, 4);
    if (shown) {
        *q++ = u' ';
        copy(q, 11, shown - 1);
    }
    return true;
}

// A fraction of a second with a digit other than 0 after the third.
bool FinerThanMilliseconds(const TIsoTemporal& t)
{
    for (qsizetype i = 3; i < t.Fraction.size(); ++i)
        if (t.Fraction[i] != u'0')
            return true;
    return false;
}

// The typed value of such a text; the text itself when it is none, or when its fraction of
// a second is finer than the milliseconds a time value holds.
QVariant TemporalValue(const QString& text, TFieldType type)
{
    TIsoTemporal t;
    if (!ParseIsoTemporal(text, t))
        return text;
    if (FinerThanMilliseconds(t))
        return TemporalDisplay(text, type);
    const QTime time(t.Hour, t.Minute, t.Second, t.Microsecond / 1000);
    if (type == ftTime)
        return t.HasDate ? QVariant(text) : QVariant(time);
    if (!t.HasDate || (type == ftDate && t.HasTime))
        return text;
    const QDate date(t.Year, t.Month, t.Day);
    if (type == ftDate)
        return date;
    return QDateTime(date, time, Qt::UTC); // no zone travels with the value
}

// The floating-point kinds.
bool IsRealFieldType(TFieldType type)
{
    return type == ftSingle || type == ftFloat || type == ftExtended || type == ftCurrency;
}

// ASCII characters as the whole of `scratch`.
QStringView SetAscii(QString& scratch, const char* begin, const char* end)
{
    scratch.resize(qsizetype(end - begin));
    std::copy(begin, end, reinterpret_cast<char16_t*>(scratch.data()));
    return scratch;
}

// A number or boolean read as the engine's text (its bytes): the typed value when the text
// is exactly one of its column's type, else nothing (the text is shown).
QVariant NumberValue(std::string_view text, TFieldType type)
{
    if (type == ftBoolean) {
        if (text == "0" || text == "1")
            return text == "1";
        return {};
    }
    if (IsRealFieldType(type)) {
        double v = 0;
        return ParseStrictReal(text, v) ? QVariant(v) : QVariant();
    }
    qint64 v = 0;
    return ParseStrictInteger(text, v) ? QVariant::fromValue<qlonglong>(v) : QVariant();
}

// The bytes of a value read as text (SQL_C_CHAR, UTF-8).
std::string_view EngineBytes(const std::byte* p, SQLLEN ind, const TColumn& col)
{
    const SQLLEN bytes = ind == SQL_NO_TOTAL ? col.ElemSize - 1 : std::min<SQLLEN>(ind, col.ElemSize - 1);
    return {reinterpret_cast<const char*>(p), size_t(bytes)};
}
QString EngineText(const std::byte* p, SQLLEN ind, const TColumn& col)
{
    const std::string_view bytes = EngineBytes(p, ind, col);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

bool TField::ReadCell(TCell& cell) const
{
    cell.Bytes = FQuery->Cell(FIndex, cell.Indicator);
    if (!cell.Bytes)
        return false;
    cell.Column = &FQuery->FResult->Columns[size_t(FIndex)];
    if (cell.Indicator == SQL_NULL_DATA && cell.Column->NullChecked)
        cell.Stored = FQuery->Overflow(FIndex);
    return true;
}

bool TField::IsNull() const
{
    TCell cell;
    return !ReadCell(cell) || (cell.Indicator == SQL_NULL_DATA && !cell.Stored);
}

QString TField::AsString() const
{
    TCell cell;
    if (!ReadCell(cell))
        return {};
    if (cell.Indicator == SQL_NULL_DATA)
        return cell.Stored ? *cell.Stored : QString();
    const std::byte* p = cell.Bytes;
    const SQLLEN ind = cell.Indicator;
    const TColumn& col = *cell.Column;
    if (col.TemporalText) {
        const QString* full = FQuery->Overflow(FIndex);
        return TemporalDisplay(full ? *full : EngineText(p, ind, col), FDataType);
    }
    if (col.NumberText) {
        if (const QString* full = FQuery->Overflow(FIndex))
            return *full; // longer than any number
        const QVariant v = NumberValue(EngineBytes(p, ind, col), FDataType);
        switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double: return DoubleToText(v.toDouble(), FDataType == ftSingle ? 7 : 15);
        case QMetaType::LongLong: return QString::number(v.toLongLong());
        default: return EngineText(p, ind, col);
        }
    }
    switch (col.CType) {
    case SQL_C_WCHAR: {
        if (const QString* full = FQuery->Overflow(FIndex))
            return *full;
        SQLLEN bytes = ind == SQL_NO_TOTAL ? col.ElemSize - 2 : std::min<SQLLEN>(ind, col.ElemSize - 2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), qsizetype(bytes / 2));
    }
    case SQL_C_CHAR: {
        const QString* full = FQuery->Overflow(FIndex);
        const QString s = full ? *full : EngineText(p, ind, col);
        if (FDataType == ftBCD || FDataType == ftFMTBcd)
            return PadDecimal(s, FScale);
        return s;
    }
    case SQL_C_SBIGINT: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        return QString::number(v);
    }
    case SQL_C_DOUBLE: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return DoubleToText(v, FDataType == ftSingle ? 7 : 15);
    }
    case SQL_C_BIT: return *reinterpret_cast<const unsigned char*>(p) ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_C_TYPE_DATE: {
        const auto* d = reinterpret_cast<const SQL_DATE_STRUCT*>(p);
        return FastDate(d->year, d->month, d->day, false, 0, 0, 0);
    }
    case SQL_C_TYPE_TIME: {
        const auto* t = reinterpret_cast<const SQL_TIME_STRUCT*>(p);
        return FastTime(t->hour, t->minute, t->second);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const auto* ts = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(p);
        const bool withTime = ts->hour || ts->minute || ts->second || ts->fraction;
        QString text = FastDate(ts->year, ts->month, ts->day, withTime, ts->hour, ts->minute, ts->second);
        if (ts->fraction && !text.isEmpty()) { // nanoseconds, shown without trailing zeros
            QString digits = QStringLiteral("%1").arg(ts->fraction, 9, 10, QLatin1Char('0'));
            while (digits.endsWith(QLatin1Char('0')))
                digits.chop(1);
            text += QLatin1Char('.') + digits;
        }
        return text;
    }
    case SQL_C_BINARY: {
        if (const QString* full = FQuery->Overflow(FIndex))
            return *full;
        return BytesToHex(p, std::min<SQLLEN>(ind, col.ElemSize));
    }
    }
    return {};
}

QStringView TField::TextView(QString& scratch) const
{
    TCell cell;
    if (!ReadCell(cell))
        return {};
    const TColumn& col = *cell.Column;
    const bool plain = cell.Indicator != SQL_NULL_DATA && !col.TemporalText && !col.NumberText &&
                       !FQuery->Overflow(FIndex);
    const bool decimal = FDataType == ftBCD || FDataType == ftFMTBcd;
    const bool plainText = plain && !decimal;
    if (plain && decimal && col.CType == SQL_C_CHAR) {
        // ASCII digits as the driver wrote them, padded to the scale as PadDecimal does.
        const std::string_view bytes = EngineBytes(cell.Bytes, cell.Indicator, col);
        scratch.resize(qsizetype(bytes.size()));
        char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
        qsizetype dot = -1;
        bool number = true;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            out[i] = char16_t(static_cast<unsigned char>(c));
            if (c == '.' && dot < 0)
                dot = qsizetype(i);
            else if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+')
                number = false;
        }
        if (!number || FScale <= 0) {
            if (!number) // not ASCII digits: the general way, which knows any bytes
                scratch = AsString();
            return scratch;
        }
        if (dot < 0) {
            scratch += QLatin1Char('.');
            dot = scratch.size() - 1;
        }
        for (qsizetype have = scratch.size() - dot - 1; have < FScale; ++have)
            scratch += QLatin1Char('0');
        return scratch;
    }
    if (std::string_view bytes; TemporalBytes(cell, bytes) && PlainTemporalDisplay(bytes, FDataType, scratch))
        return scratch;
    if (cell.Indicator != SQL_NULL_DATA && col.NumberText && FDataType != ftBoolean && !FQuery->Overflow(FIndex)) {
        // A number read as the engine's text, written as AsString writes its value.
        const std::string_view bytes = EngineBytes(cell.Bytes, cell.Indicator, col);
        char digits[64];
        size_t count = 0;
        if (IsRealFieldType(FDataType)) {
            double v = 0;
            if (ParseStrictReal(bytes, v))
                count = DoubleToChars(v, FDataType == ftSingle ? 7 : 15, digits);
        } else if (qint64 v = 0; ParseStrictInteger(bytes, v)) {
            count = size_t(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
        }
        if (count > 0)
            return SetAscii(scratch, digits, digits + count);
    }
    if (plain && col.CType == SQL_C_SBIGINT) {
        qint64 v;
        std::memcpy(&v, cell.Bytes, sizeof v);
        char digits[24];
        return SetAscii(scratch, digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
    if (plainText && col.CType == SQL_C_WCHAR) {
        const SQLLEN bytes = cell.Indicator == SQL_NO_TOTAL ? col.ElemSize - 2
                                                            : std::min<SQLLEN>(cell.Indicator, col.ElemSize - 2);
        return {reinterpret_cast<const char16_t*>(cell.Bytes), qsizetype(bytes / 2)};
    }
    if (plainText && col.CType == SQL_C_CHAR) {
        // What QString::fromUtf8 gives (a leading BOM dropped, malformed bytes replaced);
        // never more UTF-16 units than bytes.
        thread_local QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const std::string_view bytes = EngineBytes(cell.Bytes, cell.Indicator, col);
        scratch.resize(qsizetype(bytes.size()));
        const QChar* end = utf8.appendToBuffer(scratch.data(), QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        scratch.truncate(end - scratch.constData());
        return scratch;
    }
    scratch = AsString();
    return scratch;
}

bool TField::TemporalBytes(const TCell& cell, std::string_view& bytes) const
{
    if (cell.Indicator == SQL_NULL_DATA || !cell.Column->TemporalText || cell.Column->CType != SQL_C_CHAR ||
        FQuery->Overflow(FIndex))
        return false;
    bytes = EngineBytes(cell.Bytes, cell.Indicator, *cell.Column);
    return true;
}

bool TField::PlainTemporal(TPlainTemporal& parts) const
{
    TCell cell;
    std::string_view bytes;
    return ReadCell(cell) && TemporalBytes(cell, bytes) && ParsePlainTemporal(bytes, FDataType, parts);
}

bool TField::TextBytes(std::string_view& bytes) const
{
    TCell cell;
    if (!IsTextFieldType(FDataType) || !ReadCell(cell) || cell.Indicator == SQL_NULL_DATA ||
        cell.Column->CType != SQL_C_CHAR || cell.Column->TemporalText || cell.Column->NumberText ||
        FQuery->Overflow(FIndex))
        return false;
    bytes = EngineBytes(cell.Bytes, cell.Indicator, *cell.Column);
    return true;
}

QVariant TField::Value() const
{
    TCell cell;
    if (!ReadCell(cell))
        return {};
    if (cell.Indicator == SQL_NULL_DATA)
        return cell.Stored ? QVariant(*cell.Stored) : QVariant();
    const std::byte* p = cell.Bytes;
    const SQLLEN ind = cell.Indicator;
    const TColumn& col = *cell.Column;
    if (col.TemporalText) {
        const QString* full = FQuery->Overflow(FIndex);
        return TemporalValue(full ? *full : EngineText(p, ind, col), FDataType);
    }
    if (col.NumberText) {
        if (const QString* full = FQuery->Overflow(FIndex))
            return *full;
        const QVariant v = NumberValue(EngineBytes(p, ind, col), FDataType);
        if (!v.isValid())
            return EngineText(p, ind, col);
        if (v.typeId() == QMetaType::LongLong && FDataType != ftLargeint && FDataType != ftLongWord &&
            v.toLongLong() >= INT_MIN && v.toLongLong() <= INT_MAX)
            return QVariant::fromValue<int>(int(v.toLongLong()));
        return v;
    }
    switch (col.CType) {
    case SQL_C_SBIGINT: {
        // An integer kind keeps its 64 bits: a value beyond its declared size (SQLite stores
        // any integer in any column) is not narrowed.
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        if (FDataType == ftLargeint || FDataType == ftLongWord || v < INT_MIN || v > INT_MAX)
            return QVariant::fromValue<qlonglong>(v);
        return QVariant::fromValue<int>(int(v));
    }
    case SQL_C_DOUBLE: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_C_BIT: return bool(*reinterpret_cast<const unsigned char*>(p));
    case SQL_C_TYPE_DATE: {
        const auto* d = reinterpret_cast<const SQL_DATE_STRUCT*>(p);
        return QDate(d->year, d->month, d->day);
    }
    case SQL_C_TYPE_TIME: {
        const auto* t = reinterpret_cast<const SQL_TIME_STRUCT*>(p);
        return QTime(t->hour, t->minute, t->second);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        // No zone travels with the value: it is kept as the wall-clock time it is.
        const auto* ts = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(p);
        return QDateTime(QDate(ts->year, ts->month, ts->day),
                         QTime(ts->hour, ts->minute, ts->second, int(ts->fraction / 1000000)), Qt::UTC);
    }
    case SQL_C_CHAR:
        if (FDataType == ftBCD || FDataType == ftFMTBcd)
            return AsString().toDouble();
        return AsString();
    case SQL_C_BINARY: return QByteArray::fromHex(AsString().toLatin1());
    default: return AsString();
    }
}

QString TField::DisplayText() const
{
    if (DisplayFormat.isEmpty() || IsNull())
        return AsString();
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString)
        return v.toString(); // a value that is none of its column's type: as the engine gave it
    if (IsNumericFieldType(FDataType))
        return FormatNumber(v.toDouble(), DisplayFormat);
    switch (FDataType) {
    case ftDate: return v.toDate().toString(DisplayFormat);
    case ftTime: return v.toTime().toString(DisplayFormat);
    case ftDateTime:
    case ftTimeStamp: return v.toDateTime().toString(DisplayFormat);
    default: return AsString();
    }
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

double TField::AsFloat() const { return Value().toDouble(); }

bool TField::DecimalBytes(std::string_view& bytes) const
{
    TCell cell;
    if ((FDataType != ftBCD && FDataType != ftFMTBcd) || !ReadCell(cell) || cell.Indicator == SQL_NULL_DATA
        || cell.Column->CType != SQL_C_CHAR || cell.Indicator == SQL_NO_TOTAL
        || cell.Indicator > cell.Column->ElemSize - 1 || FQuery->Overflow(FIndex))
        return false;
    bytes = std::string_view(reinterpret_cast<const char*>(cell.Bytes), size_t(cell.Indicator));
    return true;
}
