// The shared pieces of the checks' statements (see CheckSqlUnit.h).
#include "CheckSqlUnit.h"

#include "db/DbEngineUnit.h"

#include <QStringList>

#include <cmath>

// The repository is held by reference and must outlive this builder; the filters and parameters
// are kept as copies.
TCheckSql::TCheckSql(const TRepository& repository, const TReportFilters& filters, const TCheckParams& params,
                     QDate today)
    : FRepository(repository), FFilters(filters), FParams(params), FToday(today)
{
}

// Example: alias "s", no period, StoreN 3 and the other filters 0 gives "s.StoreN = 3".
QString TCheckSql::FilterTerms(const TFilterColumns& columns, QStringView alias) const
{
    const auto name = [alias](const char16_t* column) {
        return alias.isEmpty() ? QString::fromUtf16(column) : alias.toString() + u'.' + QString::fromUtf16(column);
    };
    // A null pointer and an empty name both mean the view has no such column, so that filter is
    // skipped.
    const auto set = [](const char16_t* column) { return column && *column; };
    QStringList terms;
    // The period applies only when both ends are set; one end alone adds no term.
    if (FFilters.FromDate != 0 && FFilters.ToDate != 0 && set(columns.Date)) {
        terms << name(columns.Date) + QStringLiteral(" >= ") + FRepository.SqlDate(FFilters.FromDate);
        terms << name(columns.Date) + QStringLiteral(" <= ") + FRepository.SqlDate(FFilters.ToDate);
    }
    // For these filters a value of 0 means unset.
    const std::pair<const char16_t*, int32_t> keyed[] = {
        {columns.Store, FFilters.StoreN}, {columns.Device, FFilters.FiscalDeviceN}, {columns.User, FFilters.UserN}};
    for (const auto& [column, value] : keyed)
        if (value != 0 && set(column))
            terms << name(column) + QStringLiteral(" = ") + QString::number(value);
    return terms.join(QStringLiteral(" AND "));
}

QString TCheckSql::WhereFilters(const TFilterColumns& columns, QStringView alias) const
{
    const QString terms = FilterTerms(columns, alias);
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms;
}

QString TCheckSql::AndFilters(const TFilterColumns& columns, QStringView alias) const
{
    const QString terms = FilterTerms(columns, alias);
    return terms.isEmpty() ? QString() : QStringLiteral(" AND ") + terms;
}

// Goes through the same SqlDate as the period's terms, so literals and filter dates compare in one
// form.
QString TCheckSql::DateLiteral(QDate date) const { return FRepository.SqlDate(DateToDays(date)); }

QString TCheckSql::TextLiteral(const QString& text) const
{
    // Without this return both forms below would build "()" from an empty text, which is no
    // expression.
    if (text.isEmpty())
        return QStringLiteral("''");
    switch (Engine().Find) {
    case TFindForm::SqliteGlob: {
        // char() takes so many arguments at most (127 in older SQLite): longer texts are joined.
        constexpr qsizetype kPerCall = 100;
        QStringList codes, calls;
        // Going through UCS-4 gives a character outside the Basic Multilingual Plane one code
        // instead of two surrogate halves; "Ab" becomes char(65,98).
        for (const char32_t c : text.toUcs4())
            codes << QString::number(quint32(c));
        // Example: 250 characters make three char() calls of 100, 100 and 50 codes, joined with
        // ||.
        for (qsizetype i = 0; i < codes.size(); i += kPerCall)
            calls << QStringLiteral("char(") + codes.mid(i, kPerCall).join(u',') + u')';
        return calls.size() == 1 ? calls.front() : u'(' + calls.join(QStringLiteral(" || ")) + u')';
    }
    case TFindForm::PostgresRegex:
        // The hex digits of the UTF-8 bytes never hold a quote; "A" becomes decode('41', 'hex').
        return QStringLiteral("pg_catalog.convert_from(pg_catalog.decode('%1', 'hex'), 'UTF8')")
            .arg(QString::fromLatin1(text.toUtf8().toHex()));
    case TFindForm::SqlAnywhereLike:
        break;
    }
    // SQL Anywhere: the quote and the backslash (an escape in its literals) as CHAR().
    QStringList parts;
    QString run;
    // Plain runs are quoted and each quote or backslash stands alone: O'K becomes ('O' || CHAR(39)
    // || 'K').
    for (const QChar c : text) {
        if (c == u'\'' || c == u'\\') {
            if (!run.isEmpty())
                parts << u'\'' + run + u'\'';
            run.clear();
            parts << QStringLiteral("CHAR(%1)").arg(c.unicode());
        } else {
            run += c;
        }
    }
    if (!run.isEmpty())
        parts << u'\'' + run + u'\'';
    return parts.size() == 1 ? parts.front() : u'(' + parts.join(QStringLiteral(" || ")) + u')';
}

// ---- numbering and times

QString TCheckSql::MomentSeconds(const QString& date, const QString& time) const
{
    switch (Dialect()) {
    case dbSqlite:
        // strftime gives NULL for a text that is no date or time, and the CAST keeps that NULL.
        return QStringLiteral("CAST(strftime('%s', %1 || ' ' || %2) AS INTEGER)").arg(date, time);
    case dbPostgres:
        // A date plus a time of day is a timestamp, whose epoch is taken.
        return QStringLiteral("CAST(EXTRACT(EPOCH FROM (%1 + %2)) AS BIGINT)").arg(date, time);
    default:
        // Example: day 1970-01-02 at 00:01:00 gives 1 * 86400 + 60 = 86460.
        return QStringLiteral("(CAST(DATEDIFF(day, '1970-01-01', %1) AS BIGINT) * 86400 + %2)")
            .arg(date, TimeSeconds(time));
    }
}

QString TCheckSql::TimeSeconds(const QString& time) const
{
    switch (Dialect()) {
    case dbSqlite:
        // A time of day alone is a time on 2000-01-01 to strftime.
        return QStringLiteral("(CAST(strftime('%s', %1) AS INTEGER) - 946684800)").arg(time);
    case dbPostgres:
        return QStringLiteral("CAST(EXTRACT(EPOCH FROM %1) AS INTEGER)").arg(time);
    default:
        // Example: 01:02:03 gives 3600 + 120 + 3 = 3723.
        return QStringLiteral("(HOUR(%1) * 3600 + MINUTE(%1) * 60 + SECOND(%1))").arg(time);
    }
}

// ---- sums, reversals, people: amounts in stotinki and day counts

QString TCheckSql::Cents(const QString& expr) const
{
    switch (Dialect()) {
    case dbSqlite:
        // The CASE has no ELSE, so a text or blob in the column yields NULL instead of being
        // rounded; 12.34 gives 1234.
        return QStringLiteral("CASE WHEN %1 THEN CAST(round(%2 * 100) AS INTEGER) END").arg(IsAmount(expr), expr);
    case dbPostgres: return QStringLiteral("round(%1 * 100)").arg(expr);
    default: return QStringLiteral("ROUND(%1 * 100, 0)").arg(expr);
    }
}

// The number is cast to a whole-number type before it becomes text, so 4812 or 4812.0 both give
// "48".
QString TCheckSql::LeadingDigits(const QString& centsExpr) const
{
    // As a whole number with no decimals and no exponent, whatever type the amount has.
    switch (Dialect()) {
    case dbSqlite: return QStringLiteral("substr(CAST(%1 AS TEXT), 1, 2)").arg(centsExpr);
    case dbPostgres: return QStringLiteral("substr(CAST(CAST(%1 AS numeric) AS text), 1, 2)").arg(centsExpr);
    default: return QStringLiteral("SUBSTR(CAST(CAST(%1 AS NUMERIC(30,0)) AS VARCHAR(40)), 1, 2)").arg(centsExpr);
    }
}

// Outside SQLite only NULL is tested.
QString TCheckSql::IsAmount(const QString& expr) const
{
    if (Dialect() == dbSqlite)
        return QStringLiteral("typeof(%1) IN ('integer', 'real')").arg(expr);
    return expr + QStringLiteral(" IS NOT NULL");
}

// Dividing by 100.0 keeps the division from being whole: 1234 gives 12.34, where 1234 / 100 would
// give 12.
QString TCheckSql::Lev(const QString& centsExpr) const
{
    if (Dialect() == dbSqlite)
        return QStringLiteral("(%1) / 100.0").arg(centsExpr);
    return QStringLiteral("CAST((%1) / 100.0 AS NUMERIC(15,2))").arg(centsExpr);
}

QString TCheckSql::DaysBetween(const QString& from, const QString& to) const
{
    switch (Dialect()) {
    case dbSqlite:
        // The julianday difference is truncated to whole days.
        return QStringLiteral("CAST(julianday(%2) - julianday(%1) AS INTEGER)").arg(from, to);
    case dbPostgres:
        // Subtracting two dates gives whole days.
        return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(from, to);
    default:
        return QStringLiteral("DATEDIFF(day, %1, %2)").arg(from, to);
    }
}

QString TCheckSql::MultipleOf(const QString& value, int by) const
{
    // SQL Anywhere takes MOD(); the others take the % operator. Example: 300 and 100 give a true
    // condition.
    if (Dialect() == dbSybase)
        return QStringLiteral("MOD(%1, %2) = 0").arg(value, QString::number(by));
    return QStringLiteral("(%1) % %2 = 0").arg(value, QString::number(by));
}

QString TCheckSql::WholeDivision(const QString& value, int by) const
{
    // Truncating division equals rounding down only for values of 0 or more.
    if (Dialect() == dbSqlite || Dialect() == dbPostgres) // whole numbers divide as whole numbers
        return QStringLiteral("((%1) / %2)").arg(value).arg(by);
    // Example: 7 and 2 give FLOOR(7 / 2.0) = FLOOR(3.5) = 3.
    return QStringLiteral("CAST(FLOOR((%1) / %2.0) AS INTEGER)").arg(value).arg(by);
}

// ---- checks computed in the program

QString TCheckSql::LiteralRows(std::span<const TReportColumn> columns, const std::vector<std::vector<QVariant>>& rows) const
{
    // Every value carries its type, NULLs too: the engine types the union's columns from them.
    const auto value = [this](const QVariant& v, TColumnRole role) -> QString {
        const bool null = !v.isValid() || v.isNull();
        switch (role) {
        case TColumnRole::Amount:
            // Amounts arrive as whole stotinki and go through Lev, NULL too, so every row carries
            // the same decimal type.
            return Lev(null ? QStringLiteral("NULL") : QString::number(v.toLongLong()));
        case TColumnRole::Date:
            return null ? QStringLiteral("CAST(NULL AS DATE)") : DateLiteral(v.toDate());
        case TColumnRole::Text:
            return null ? QStringLiteral("CAST(NULL AS VARCHAR(1))") : TextLiteral(v.toString());
        case TColumnRole::Time: // as the views' times come: "hh:mm:ss"
            return null ? QStringLiteral("CAST(NULL AS VARCHAR(1))")
                        : TextLiteral(v.typeId() == QMetaType::QTime ? v.toTime().toString(QStringLiteral("HH:mm:ss"))
                                                                      : v.toString());
        default:
            break;
        }
        if (null)
            return QStringLiteral("CAST(NULL AS NUMERIC(18,4))");
        // Infinity and NaN have no SQL literal, so they are written as a typed NULL.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return QStringLiteral("CAST(NULL AS NUMERIC(18,4))");
            // Up to 6 decimals, no trailing zeros: "1.47", "6", "0.000012" alike on every engine.
            QString text = QString::number(d, 'f', 6);
            // Example: 1.470000 becomes 1.47, 6.000000 becomes 6, and -0.0000001 becomes
            // -0.000000, then -0, then 0.
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
            return text == u"-0" ? QStringLiteral("0") : text;
        }
        // Every other value, such as integers and booleans, is written as a whole number.
        return QString::number(v.toLongLong());
    };
    const auto select = [&](const std::vector<QVariant>* row) {
        QStringList values;
        for (size_t c = 0; c < columns.size(); ++c) {
            // A missing row, or one shorter than the columns, gives NULLs typed by each column's
            // role.
            const QVariant v = row && c < row->size() ? (*row)[c] : QVariant();
            values << value(v, columns[c].Role) + QStringLiteral(" AS ") + QString::fromUtf16(columns[c].Column);
        }
        return QStringLiteral("SELECT ") + values.join(QStringLiteral(", ")) +
               (Dialect() == dbSybase ? QStringLiteral(" FROM dummy") : QString());
    };
    if (rows.empty())
        return select(nullptr) + QStringLiteral(" WHERE 1 = 0");
    QStringList parts;
    parts.reserve(qsizetype(rows.size()));
    for (const std::vector<QVariant>& row : rows)
        parts << select(&row);
    if (Dialect() != dbSqlite)
        return parts.join(QStringLiteral(" UNION ALL "));
    // SQLite allows 500 selects in a compound; the rows go in as subqueries of at most that many.
    constexpr qsizetype kChunk = 400;
    QStringList chunks;
    // Example: 900 rows make three subqueries of 400, 400 and 100 selects; up to 400 rows stay one
    // plain UNION ALL.
    for (qsizetype i = 0; i < parts.size(); i += kChunk)
        chunks << QStringLiteral("SELECT * FROM (") + parts.mid(i, kChunk).join(QStringLiteral(" UNION ALL ")) +
                      u')';
    return chunks.size() == 1 ? parts.join(QStringLiteral(" UNION ALL ")) : chunks.join(QStringLiteral(" UNION ALL "));
}
