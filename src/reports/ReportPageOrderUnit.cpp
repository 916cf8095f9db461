// A page read from either end (see ReportPageOrderUnit.h).
#include "ReportPageOrderUnit.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

QString Quoted(QStringView title)
{
    return QLatin1Char('"') + title.toString().replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A name as PostgreSQL keeps it: its first 63 bytes of UTF-8, cut where a character ends.
QByteArray NameAsPostgresKeepsIt(const QString& name)
{
    constexpr qsizetype kLongest = 63;
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= kLongest)
        return bytes;
    qsizetype end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end; // bytes[end] continues the character before it: that one does not fit
    bytes.truncate(end);
    return bytes;
}

} // namespace

std::optional<TReportPageOrder> TReportPageOrder::Of(const TReportDef& def, const QString& orderBy,
                                                     const std::vector<bool>& asText)
{
    static const QString kOrderBy = QStringLiteral(" ORDER BY ");
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    TReportPageOrder order;
    // The outer query names the columns by their titles, which PostgreSQL cuts to their first
    // 63 bytes (at a character's end): two titles alike that far would name one column.
    QSet<QByteArray> titles;
    for (int i = 0; i < def.ColumnCount; ++i) {
        const QString title = QString::fromUtf16(def.Columns[i].Caption);
        const QByteArray name = NameAsPostgresKeepsIt(title);
        if (titles.contains(name) || name.startsWith("page_key_"))
            return std::nullopt;
        titles.insert(name);
        order.FOuterList << Quoted(title);
    }
    // A column read as text is ordered by its typed value: inside by its name, outside by the
    // inner query's column (qualified, so not the outer text of the same title).
    const auto text = [&asText](int i) { return size_t(i) < asText.size() && asText[size_t(i)]; };
    QStringList outerTerms = order.FOuterList;
    for (int i = 0; i < def.ColumnCount; ++i) {
        if (!text(i))
            continue;
        outerTerms[i] = QStringLiteral("page_from_end.") + order.FOuterList[i];
        order.FOuterList[i] = QStringLiteral("CAST(%1 AS varchar) AS %2").arg(outerTerms[i], order.FOuterList[i]);
    }
    std::vector<bool> used(size_t(def.ColumnCount), false);
    if (!orderBy.isEmpty()) {
        if (!orderBy.startsWith(kOrderBy))
            return std::nullopt;
        for (const QString& part : orderBy.mid(kOrderBy.size()).split(u',')) {
            QString name = part.trimmed();
            bool descending = false;
            if (name.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) {
                descending = true;
                name.chop(5);
            } else if (name.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) {
                name.chop(4);
            }
            name = name.trimmed();
            if (!kName.match(name).hasMatch())
                return std::nullopt;
            int shown = -1;
            for (int i = 0; i < def.ColumnCount && shown < 0; ++i)
                if (name.compare(QStringView(def.Columns[i].Column), Qt::CaseInsensitive) == 0)
                    shown = i;
            if (shown >= 0) {
                if (used[size_t(shown)])
                    continue; // a column ordered by twice: its first term decides
                used[size_t(shown)] = true;
                order.FTerms.push_back(TTerm{name, outerTerms[shown], descending});
            } else {
                order.FHidden << name;
                order.FTerms.push_back(TTerm{name, QStringLiteral("page_key_%1").arg(order.FHidden.size()), descending});
            }
        }
    }
    for (int i = 0; i < def.ColumnCount; ++i)
        if (!used[size_t(i)])
            order.FTerms.push_back(TTerm{text(i) ? QString::fromUtf16(def.Columns[i].Column) : QString::number(i + 1),
                                         outerTerms[i], false});
    return order;
}

QString TReportPageOrder::OrderBy(bool reversed) const
{
    QString sql = QStringLiteral(" ORDER BY ");
    for (size_t i = 0; i < FTerms.size(); ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += FTerms[i].Inner;
        if (FTerms[i].Descending != reversed)
            sql += QStringLiteral(" DESC");
    }
    return sql;
}

QString TReportPageOrder::PageStatement(const QString& list, const QString& textList, const QString& from,
                                        qint64 pageSize, qint64 page, qint64 total) const
{
    const qint64 skipped = pageSize * page;
    const qint64 end = std::min(total, skipped + pageSize); // past the page's last row
    const qint64 fromEnd = total - end;                       // rows after the page
    if (total < 0 || skipped >= total || fromEnd >= skipped)
        return QStringLiteral("SELECT ") + textList + from + OrderBy(false) +
               QStringLiteral(" LIMIT %1 OFFSET %2").arg(pageSize).arg(skipped);
    // The rows come last first; the outer query puts them back in the report's order, by the
    // titles and the keys that are not shown.
    QString inner = QStringLiteral("SELECT ") + list;
    for (qsizetype k = 0; k < FHidden.size(); ++k)
        inner += QStringLiteral(", %1 AS page_key_%2 ").arg(FHidden[k]).arg(k + 1);
    inner += from + OrderBy(true) + QStringLiteral(" LIMIT %1 OFFSET %2").arg(end - skipped).arg(fromEnd);
    QString outer = QStringLiteral(" ORDER BY ");
    for (size_t i = 0; i < FTerms.size(); ++i) {
        if (i > 0)
            outer += QStringLiteral(", ");
        outer += FTerms[i].Outer;
        if (FTerms[i].Descending)
            outer += QStringLiteral(" DESC");
    }
    return QStringLiteral("SELECT ") + FOuterList.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + inner +
           QStringLiteral(") AS page_from_end") + outer;
}
