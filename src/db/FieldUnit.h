#pragma once
// One result column of a query (TField) and the field types: a cell of the current row
// read as plain text, as a typed value and as display text.

#include <QString>

#include <string_view>
#include <QVariant>
#include <cstdint>
#include <cstddef>
#include <sql.h>
#include <sqltypes.h>

enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString, ftWideString, ftFixedChar, ftFixedWideChar, ftMemo, ftWideMemo, ftGuid,
    ftShortint, ftByte, ftSmallint, ftWord, ftInteger, ftLongWord, ftLargeint, ftAutoInc,
    ftBoolean,
    ftSingle, ftFloat, ftExtended, ftCurrency, ftBCD, ftFMTBcd,
    ftDate, ftTime, ftDateTime, ftTimeStamp,
    ftBytes, ftVarBytes, ftBlob,
};
const char* FieldTypeName(TFieldType t);
bool IsNumericFieldType(TFieldType t);   // integer, floating-point, currency and decimal kinds
bool IsTemporalFieldType(TFieldType t);  // date, time, date-time, time-stamp
bool IsTextFieldType(TFieldType t);      // the character kinds, fixed, varying and long

// A date or time in one of the plain ISO forms the engines write ("yyyy-MM-dd",
// "yyyy-MM-dd hh:mm:ss[.f]", "hh:mm:ss[.f]"), read from its bytes.
struct TPlainTemporal {
    bool HasDate = false; // a time column's value has none
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    bool Fraction = false; // digits of a second follow the seconds
};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

class TQuery;
struct TColumn;

// One result column, read at the query's current row.
class TField {
public:
    const QString& FieldName() const { return FFieldName; }
    QString DisplayLabel;                    // empty: DisplayName() is the field name
    QString DisplayName() const { return DisplayLabel.isEmpty() ? FFieldName : DisplayLabel; }
    // Format of DisplayText: for numbers "0.00"-style patterns ("#,##0.00" groups
    // thousands), for dates and times a QDateTime pattern; empty: the default text.
    QString DisplayFormat;
    int DisplayWidth = 0;                    // characters
    TAlignment Alignment = taLeftJustify;

    TFieldType DataType() const { return FDataType; }
    SQLSMALLINT SqlType() const { return FSqlType; }
    // The engine's own name of the column's type ("date", "timestamptz", "varchar"...).
    const QString& EngineTypeName() const { return FEngineTypeName; }
    int Index() const { return FIndex; }
    int Size() const { return FSize; }       // characters for text, precision for numbers
    int Scale() const { return FScale; }

    bool IsNull() const;
    QString AsString() const;    // plain text value; empty for NULL
    // AsString() without a copy where it can: text the driver gave as UTF-16 is seen where it
    // lies (valid until the query moves), UTF-8 text is decoded into `scratch`, whose
    // capacity is kept from cell to cell; anything else is AsString() in `scratch`.
    QStringView TextView(QString& scratch) const;
    QString DisplayText() const; // text as shown: DisplayFormat applied, dates dd.MM.yyyy
    QVariant Value() const;      // typed value; NULL is the empty QVariant
    qint64 AsLargeInt() const;
    double AsFloat() const;
    // A decimal that the driver hands over as text: its bytes as they came (ASCII, not
    // padded to the scale), valid until the query moves. False for NULL, for other
    // columns, and for a value too long for its buffer.
    bool DecimalBytes(std::string_view& bytes) const;
    // A date or time the driver hands over as the engine's text, in one of the plain forms
    // (a date in a date column, a date or date and time in a time stamp column, a time in a
    // time column): its parts, the value Value() gives when there is no fraction. False for
    // NULL, for any other text (which Value() reads) and for other columns.
    bool PlainTemporal(TPlainTemporal& parts) const;
    // A text column's value as the driver hands it over in UTF-8: its bytes as they came
    // (AsString() is their decoding), valid until the query moves. False for NULL, for other
    // columns, for text in UTF-16 and for a value too long for its buffer.
    bool TextBytes(std::string_view& bytes) const;

private:
    friend class TQuery;
    // The cell at the query's row: its bytes and indicator, its column, and for a NULL the
    // text a driver hid there (a value it could not convert). False when there is no row.
    struct TCell {
        const std::byte* Bytes = nullptr;
        SQLLEN Indicator = SQL_NULL_DATA;
        const TColumn* Column = nullptr;
        const QString* Stored = nullptr;
    };
    bool ReadCell(TCell& cell) const;
    // A date or time the driver gave as the engine's text, whole in its slot: its bytes.
    bool TemporalBytes(const TCell& cell, std::string_view& bytes) const;

    TQuery* FQuery = nullptr;
    int FIndex = 0;
    QString FFieldName;
    TFieldType FDataType = ftUnknown;
    SQLSMALLINT FSqlType = 0;
    QString FEngineTypeName;
    int FSize = 0;
    int FScale = 0;
};
