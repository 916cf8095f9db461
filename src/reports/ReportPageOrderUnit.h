#pragma once
// A page of a report read from either end on the engines whose page statements are the
// program's own (LIMIT/OFFSET): the report's ordering made total with every shown column after
// its own terms (rows equal in all of them look alike, whichever comes first), so that a page
// in the back half can be read with the ordering reversed from the end, a short OFFSET, and
// the rows put back in order by an outer query; the same rows as the OFFSET statement gives.

#include "RepositoryUnit.h"

#include <QString>
#include <optional>
#include <vector>

class TReportPageOrder {
public:
    // The total ordering of `def` after its ordering `orderBy` (" ORDER BY a DESC, b"); none
    // when a term of it is no column name, or two shown columns share a title (as far as
    // PostgreSQL keeps a name: 63 bytes). The columns marked in `asText` are selected as
    // text (TRepository::SetServerTextColumns) but ordered by as their type.
    static std::optional<TReportPageOrder> Of(const TReportDef& def, const QString& orderBy,
                                              const std::vector<bool>& asText = {});

    // " ORDER BY" with the own terms as written, then the shown columns not among them by
    // position (those read as text by name); `reversed` turns every term's direction.
    QString OrderBy(bool reversed) const;
    // The statement of page `page` (zero-based) of `pageSize` rows of a result of `total`
    // rows (-1: not known), selecting `textList` (the shown columns under their titles, those
    // read as text cast) `from` ("FROM ... WHERE ..."): LIMIT/OFFSET from the start, or for a
    // page in the back half from the end, whose rows are read as `list` (no column cast) and
    // cast by the outer query.
    QString PageStatement(const QString& list, const QString& textList, const QString& from, qint64 pageSize,
                          qint64 page, qint64 total) const;

private:
    struct TTerm {
        QString Inner;   // as the page's own select orders by it: a column's name, or its position
        QString Outer;   // as the outer query orders by it: the title, or the hidden key's name
        bool Descending;
    };
    std::vector<TTerm> FTerms;
    QStringList FHidden;      // ordered by but not shown: selected under a key's name inside
    QStringList FOuterList;   // the titles, quoted (those read as text cast), as the outer query selects them
};
