// The totals of a report window's amount columns (see ReportTotalsUnit.h).
#include "ReportTotalsUnit.h"

#include "DecimalSumUnit.h"
#include "db/Exception.h"
#include "db/SqlDataManagerUnit.h"

#include <QLocale>

namespace {

// Caption of the totals row, and the start of its failure caption and its left-out caption.
const QString kCaption = QStringLiteral("Общо");
// Shown in every amount cell while the sums wait for the page or are running.
const QString kRunning = QStringLiteral("…");

// Counts in the left-out text, with digits grouped as the Bulgarian locale groups them.
QString Count(qint64 n) { return QLocale(QLocale::Bulgarian).toString(n); }

// What was left out of one column's sum, in words; empty when nothing was.
QString LeftOutText(qint64 notNumbers, qint64 inexact)
{
    // One part for each nonzero count, in the singular form when the count is exactly 1. For
    // example (2, 1) gives both parts joined by " и ". (0, 0) gives an empty string, and Show then
    // leaves the cell unmarked and adds nothing to the caption.
    QStringList parts;
    if (notNumbers > 0)
        parts << (notNumbers == 1 ? QStringLiteral("1 стойност, която не е число")
                                  : QStringLiteral("%1 стойности, които не са числа").arg(Count(notNumbers)));
    if (inexact > 0)
        parts << (inexact == 1 ? QStringLiteral("1 число, което не е с точност до стотинка")
                               : QStringLiteral("%1 числа, които не са с точност до стотинка").arg(Count(inexact)));
    return parts.isEmpty() ? QString() : QStringLiteral("Не са събрани: ") + parts.join(QStringLiteral(" и ")) + u'.';
}

} // namespace

// The constructor wires the query's open and failure callbacks to Arrived and Failed. It then
// calls Show, so from the start the row has the amount cells, blank, under state Blank.
TReportTotals::TReportTotals(TSqlDataManager& manager, const TReportDef& def, TTotalsSql sqlOf, bool inHundredths,
                             TTotalsRow& row)
    : FManager(manager), FDef(def), FSqlOf(std::move(sqlOf)), FInHundredths(inHundredths), FRow(row)
{
    // Amount columns are kept in the catalogue's order. This is the order in which
    // TRepository::TotalsSelectList emits its three fields for each column, so the i-th triple in
    // ReadRow belongs to FColumns[i].
    for (int i = 0; i < def.ColumnCount; ++i)
        if (def.Columns[i].Role == TColumnRole::Amount)
            FColumns.push_back(i);
    FQuery.SetConnection(&manager.Connection());
    FQuery.SetRunMode(manager.QuickSelectSwitch());
    // Both callbacks capture this. The destructor clears them before it closes the query.
    FQuery.AfterOpen = [this] { Arrived(); };
    FQuery.OnOpenError = [this](const QString& message) { Failed(message); };
    Show();
}

TReportTotals::~TReportTotals()
{
    FQuery.AfterOpen = nullptr;
    FQuery.OnOpenError = nullptr;
    FQuery.Close();
}

std::vector<TReportTotals::TColumnTotal> TReportTotals::ReadRow(const TQuery& query, bool inHundredths)
{
    // Each amount column gives three fields: the sum, the count of values that are no number, and
    // the count of inexact values. With two amount columns that is six fields; a row of five
    // fields throws.
    if (!query.Active() || query.IsEmpty() || query.FieldCount() % 3 != 0)
        throw Exception(QStringLiteral("Заявката за сумите не върна очаквания ред."));
    std::vector<TColumnTotal> totals;
    for (int i = 0; i < query.FieldCount(); i += 3) {
        TColumnTotal t;
        const TField& sum = query.Fields(i);
        const QString text = sum.AsString();
        // A null sum is accepted and leaves t.Sum as constructed. On SQLite the text is a whole
        // count of hundredths from SqliteAmountTotals, so it is read with FromHundredths;
        // elsewhere it is a decimal's text.
        const bool read = sum.IsNull() || (inHundredths ? TDecimal::FromHundredths(text, t.Sum)
                                                        : TDecimal::Parse(text, t.Sum));
        if (!read)
            throw Exception(QStringLiteral("Сумата \"%1\" не е число.").arg(text));
        // Other engines select constant zeros here. toLongLong gives 0 for any text that is no
        // integer.
        t.NotNumbers = query.Fields(i + 1).AsString().toLongLong();
        t.Inexact = query.Fields(i + 2).AsString().toLongLong();
        totals.push_back(std::move(t));
    }
    return totals;
}

bool TReportTotals::HasAmounts(const TReportDef& def)
{
    for (int i = 0; i < def.ColumnCount; ++i)
        if (def.Columns[i].Role == TColumnRole::Amount)
            return true;
    return false;
}

// Unchanged SQL with sums already Done keeps them. Otherwise a Done or Failed display is saved in
// FBefore so that PageGivenUp can restore it; any other state saves the blank default.
bool TReportTotals::BeforeRun(const TReportFilters& filters, std::chrono::milliseconds patience)
{
    const QString sql = FSqlOf(filters);
    if (sql == FSql && FState == TState::Done)
        return true; // the same filters: the sums shown stay
    FBefore = FState == TState::Done || FState == TState::Failed
                  ? TShown{FState, FSql, FSums, FTotals, FLeftOut, FFailure}
                  : TShown{};
    // Sums under way (for these filters or others) give the connection to the new page; their
    // transaction ends only once their statement has let go.
    if (!FQuery.TryClose(patience)) {
        // FSql is cleared so that a later call with the same filters does not count as "same
        // filters" and skip the sums.
        FState = TState::Blank;
        FSql.clear();
        Show();
        return false;
    }
    // The earlier sums' transaction ends before a new one is held. ReleaseTransaction does nothing
    // when none is held.
    ReleaseTransaction();
    FState = TState::Blank;
    FFilters = filters;
    FSql = sql;
    FFailure.clear();
    // The row is shown blank before the hold. If HoldReadTransaction throws, the state stays Blank
    // with FHolding false and the row stays blank. Only after a successful hold does the row show
    // "…".
    Show();
    FManager.HoldReadTransaction();
    FHolding = true;
    FState = TState::Waiting;
    Show();
    return true;
}

void TReportTotals::PageArrived()
{
    if (FState != TState::Waiting)
        return;
    // Running is set before OpenAsync. If OpenAsync throws, Failed then moves the state from
    // Running to Failed and ends the held transaction.
    FState = TState::Running;
    // Made again: a window whose statements rest on what the run prepared (a computed check's
    // findings) gives the sums' statement only once that is there.
    FSql = FSqlOf(FFilters);
    FQuery.SetSQL(FSql);
    try {
        FQuery.OpenAsync();
    } catch (const Exception& e) {
        Failed(e.Message());
    }
}

void TReportTotals::PageFailed()
{
    if (FState != TState::Waiting)
        return;
    // The held transaction ends and FSql is cleared, so the next BeforeRun for the same filters
    // computes the sums again.
    ReleaseTransaction();
    FState = TState::Blank;
    FSql.clear();
    Show();
}

void TReportTotals::PageGivenUp()
{
    // Nothing is held any more in this case, and ReleaseTransaction's FHolding check makes the
    // call end a transaction at most once.
    if (FState == TState::Blank && !FQuery.Executing())
        ReleaseTransaction(); // of sums given up for a page that had not started yet
    if (FState != TState::Waiting)
        return;
    ReleaseTransaction();
    // All shown fields come back from the snapshot. If the run started from Blank or Waiting, the
    // snapshot is the default: state Blank and empty fields.
    FState = FBefore.State;
    FSql = FBefore.Sql;
    FSums = FBefore.Sums;
    FTotals = FBefore.Totals;
    FLeftOut = FBefore.LeftOut;
    FFailure = FBefore.Failure;
    Show();
}

bool TReportTotals::Interrupt(std::chrono::milliseconds patience)
{
    // Only a running statement has to yield. FHolding is left as it is, so the transaction stays
    // held and PageArrived, which acts only in Waiting, can open the statement again inside it.
    if (FState != TState::Running)
        return true;
    if (!FQuery.TryClose(patience))
        return false;
    FState = TState::Waiting;
    return true;
}

bool TReportTotals::TryStop(std::chrono::milliseconds patience)
{
    // The transaction ends only when the statement has let go. The state leaves Running or Waiting
    // whether or not it stopped, so nothing restarts it; Done and Failed keep their figures.
    const bool stopped = FQuery.TryClose(patience);
    if (stopped)
        ReleaseTransaction();
    if (FState == TState::Running || FState == TState::Waiting) {
        FState = TState::Blank;
        FSql.clear();
    }
    return stopped;
}

void TReportTotals::ReleaseTransaction()
{
    // std::exchange clears the flag as it reads it, so each hold is ended at most once however
    // many paths call this.
    if (!std::exchange(FHolding, false))
        return;
    FManager.EndReadTransaction();
}

void TReportTotals::Arrived()
{
    // Every path below (success, wrong row, read error) ends the transaction here. The Failed call
    // that follows then finds nothing held.
    ReleaseTransaction();
    std::vector<TColumnTotal> totals;
    try {
        totals = ReadRow(FQuery, FInHundredths);
        // A statement from FSqlOf with a different number of amount columns than def has gives a
        // well-formed row of the wrong width. That row is refused here.
        if (totals.size() != FColumns.size())
            throw Exception(QStringLiteral("Заявката за сумите не върна очаквания ред."));
    } catch (const Exception& e) {
        FQuery.Close();
        Failed(e.Message());
        return;
    }
    FQuery.Close();
    FTotals = std::move(totals);
    FSums.clear();
    FLeftOut.clear();
    for (const TColumnTotal& t : FTotals) {
        // Text(2) gives the grid's form with two decimals, for example "1234.50".
        FSums << t.Sum.Text(2);
        // One left-out figure per column: both counts added together, for example 2 + 1 = 3.
        FLeftOut.push_back(t.NotNumbers + t.Inexact);
    }
    FState = TState::Done;
    Show();
}

void TReportTotals::Failed(const QString& message)
{
    ReleaseTransaction();
    FFailure = message;
    FState = TState::Failed;
    Show();
}

// Cells are indexed by report column. The vector grows to the highest amount column, so the other
// columns get default cells; amount columns 7 to 10 give 11 cells, of which 0 to 6 are default.
void TReportTotals::Show()
{
    std::vector<TTotalsRow::TCell> cells;
    const TReportDef& def = FDef;
    QStringList leftOutWords;
    for (int i = 0; i < int(FColumns.size()); ++i) {
        const int column = FColumns[size_t(i)];
        if (int(cells.size()) <= column)
            cells.resize(size_t(column) + 1);
        TTotalsRow::TCell& cell = cells[size_t(column)];
        const QString caption = QString::fromUtf16(def.Columns[column].Caption);
        switch (FState) {
        case TState::Waiting:
        case TState::Running:
            cell.Text = kRunning;
            cell.ToolTip = QStringLiteral("Сумата се изчислява…");
            break;
        case TState::Done: {
            // FTotals and FSums are indexed by i, the amount column's position, not by its report
            // column.
            const QString leftOut = LeftOutText(FTotals[size_t(i)].NotNumbers, FTotals[size_t(i)].Inexact);
            cell.Text = FSums[i] + (leftOut.isEmpty() ? QString() : QStringLiteral(" *"));
            cell.Marked = !leftOut.isEmpty();
            cell.ToolTip = QStringLiteral("„%1“ общо: %2").arg(caption, FSums[i]);
            if (!leftOut.isEmpty()) {
                cell.ToolTip += u'\n' + leftOut;
                leftOutWords << QStringLiteral("„%1“: %2").arg(caption, leftOut);
            }
            break;
        }
        case TState::Blank:
        case TState::Failed: break;
        }
    }
    FRow.SetCells(std::move(cells));
    if (FState == TState::Failed) {
        // The caption takes the failure's first line only; the tooltip carries the whole message.
        const QString firstLine = FFailure.section(u'\n', 0, 0);
        FRow.SetCaption(QStringLiteral("%1: сумите не са изчислени – %2").arg(kCaption, firstLine),
                        QStringLiteral("Сумите не са изчислени:\n") + FFailure, true);
    } else if (!leftOutWords.isEmpty()) {
        FRow.SetCaption(kCaption + QStringLiteral(" * без стойности, които не могат да се съберат"),
                        leftOutWords.join(u'\n'), true);
    } else {
        FRow.SetCaption(kCaption, QStringLiteral("Суми на колоните за целия резултат (всички страници)"));
    }
}
