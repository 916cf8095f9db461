#pragma once
// The catalogue of audit checks, as data: for every check its key on the command line, its
// group on the ribbon, its title and the one sentence of what it looks for, the filters and
// parameters it takes, the columns of its findings (laid out as a report's) and the builder
// of the statement that finds them. The windows, the overview and the exporter read it.

#include "CheckParamsUnit.h"
#include "reports/ReportListUnit.h"
#include "reports/RepositoryUnit.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <span>
#include <vector>

class TCheckSql;
struct TCheckComputation;

// The groups of the ribbon tab, in their order there.
enum class TCheckGroup : std::uint8_t { Numbering, Sums, Reversals, Times, People, Patterns, Sample };
// "Номерация", "Суми", …
QString CheckGroupCaption(TCheckGroup group);

// What the rows behind a finding are found by (the finding's columns that hold it are
// named in TCheckDef::EvidenceColumns).
enum class TEvidenceKind : std::uint8_t {
    Sales,    // UNPs: the sales' summary, lines, payments, reversal, revocation and log entries
    Item,     // an item code: the item and its sold lines
    Partner,  // a partner's Bulstat: the partner
    Operator, // an operator's number: the operator and his log entries
    // An item code or a partner's Bulstat, as the finding's "Kind" column says: a partner
    // where it is kPartnerKind, else an item (resolved by EvidenceKindOf).
    ItemOrPartner,
    Store, // a store's number: the store
    // The run's sales whose amounts due start with a finding's digits: a condition on the
    // sales' summary (TCheckDef::EvidenceQuery).
    AmountDigits,
};

// The "Kind" of a finding about a partner, where items and partners share a check.
inline constexpr char16_t kPartnerKind[] = u"Партньор";
// The evidence kind of one finding: the check's own, or for ItemOrPartner the one its Kind
// column (`findingKind`) names.
inline TEvidenceKind EvidenceKindOf(TEvidenceKind checkKind, QStringView findingKind)
{
    if (checkKind != TEvidenceKind::ItemOrPartner)
        return checkKind;
    return findingKind == QStringView(kPartnerKind) ? TEvidenceKind::Partner : TEvidenceKind::Item;
}

// The findings statement of a check: a SELECT whose columns carry the aliases of the
// check's Grid columns, in any order, with no ORDER BY and no paging (TCheckQuery wraps it).
using TCheckBuilder = QString (*)(const TCheckSql& sql);

// The rows behind a finding found by a condition rather than by keys: the condition on the
// view of its evidence kind (the run's filters in the text, the finding's values as bound
// parameters, one "?" each) and those parameters.
struct TEvidenceQuery {
    QString Condition;
    std::vector<QVariant> Params;
};
// The evidence query of a finding from the values of the check's evidence columns (null
// QVariant for NULL), in their order.
using TEvidenceBuilder = TEvidenceQuery (*)(const TCheckSql& sql, const std::vector<QVariant>& values);

struct TCheckDef {
    const char* Key; // on the command line, e.g. "unp-gaps"
    TCheckGroup Group;
    const char16_t* Title;   // of its window, its ribbon command and its overview line
    const char16_t* Purpose; // what it looks for, in one sentence
    TReportUIFilters Filters;
    TCheckParamSet Params;
    // The findings' columns, own ordering (a total order: ORDER BY over the findings' column
    // aliases) and memory name (u"check:unp-gaps"); View is unused (nullptr), Kind too.
    TReportDef Grid;
    // The leading columns that tell one finding from another (for expected findings).
    int KeyColumnCount;
    // The column whose sum is the amount the findings involve; -1 for none.
    int AmountColumn;
    TEvidenceKind Evidence;
    // Comma-separated aliases of the columns the rows behind a finding are found by (for
    // Sales: the UNPs, e.g. u"PrevUNP,NextUNP").
    const char16_t* EvidenceColumns;
    TCheckBuilder Build;
    // Checks computed in the program: their inputs and computation (Build then writes the
    // computed findings, TCheckSql::Computed, as a statement); nullptr for checks the engine
    // computes whole.
    const TCheckComputation* Computation = nullptr;
    // Where the rows behind a finding are found by a condition (TEvidenceKind::AmountDigits);
    // nullptr where they are found by the keys in EvidenceColumns.
    TEvidenceBuilder EvidenceQuery = nullptr;
};

// Every check, in ribbon order (group by group).
std::span<const TCheckDef> CheckList();
// The check a command-line key names (exact, case-sensitive); nullptr for none.
const TCheckDef* FindCheckByKey(QStringView key);
// "unp-gaps, unp-doubles, …".
QString CheckKeys();
