#pragma once
// The checks computed in the program: the one statement of aggregates such a check reads
// from the engine, the findings and pictures it computes from those rows, and running the two
// on a connection. The findings then become a statement of their own (literal rows, or rows of
// the views chosen by them), so that windows, overview and exporter page, sort, search, sum and
// export them as any check's.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TCheckSql;
class TQuery;
class TSqlDataManager;
struct TCheckDef;

// A picture of a computed check: bars (one value a category and series) or lines (one point a
// category and series), with marks across it (a median, a threshold).
struct TCheckChart {
    enum class TKind { Bars, Lines };
    struct TSeries {
        QString Name;               // in the legend
        std::vector<double> Values; // one a category
        QString Label = {};         // in the tooltips (the name when empty)
    };
    struct TMark {
        QString Name;
        double Value = 0;
    };
    TKind Kind = TKind::Bars;
    QString Title;       // in the list of pictures and in a saved SVG
    QStringList Heading; // the lines drawn above the picture (the title when none)
    QString AxisTitle;   // of the values
    QString CategoryTitle = {}; // under the categories (none when empty)
    QStringList Categories; // short, under the bars
    QStringList Labels;     // the categories in full, for the tooltips (the categories when none)
    bool DateCategories = false; // lines over days: the categories are days as "2025-03-01"
    std::vector<TSeries> Series;
    // Lines drawn over bars, a point a category (an expected frequency).
    std::vector<TSeries> Curves = {};
    std::vector<TMark> Marks;
};

// What a computation gives: the findings, either as rows (one value a column of the check's
// grid, in its order: amounts as whole stotinki, numbers as double or qint64, texts, dates) or
// as a statement over the views (a sample's sales); its pictures; and a note on the run.
struct TComputedFindings {
    std::vector<std::vector<QVariant>> Rows;
    // Numbers the findings' statement is made from instead of rows (a sample's start and
    // interval).
    std::vector<qint64> Figures;
    QString FindingsSql;
    std::vector<TCheckChart> Charts;
    QString Note;
};

// A pass over ordered rows that findings take where the engine's statements cannot give them
// (SQL Anywhere has no window functions to rely on): its statement, read forward once, and
// what each row adds. The pass keeps only what it adds: its memory does not grow with the rows.
struct TCheckPass {
    QString Sql; // empty: no pass
    // A row at a time, on the thread of the pass, the query standing on it.
    std::function<void(TQuery& row)> Row;
    // After the last row: the findings completed.
    std::function<void(TComputedFindings& findings)> End;
};

struct TCheckComputation {
    // The statement whose rows the findings are computed from: aggregates, a few rows for each
    // store, operator, day or digit, read whole.
    QString (*InputsSql)(const TCheckSql& sql);
    // The findings from the inputs' rows (the query open on its first row). Throws Exception
    // with the message to show when the rows are not what the statement gives.
    TComputedFindings (*Compute)(const TCheckSql& sql, TQuery& inputs);
    // The pass the findings computed from the inputs still take on this engine; none (no
    // function, or a pass without a statement) where the findings' statement does the rest.
    TCheckPass (*Pass)(const TCheckSql& sql, const TComputedFindings& computed) = nullptr;
};

// The inputs of `def` (a computed check) read on the connection of `manager` and its findings
// computed, on the calling thread; throws Exception (EDatabaseError) on failure.
std::shared_ptr<const TComputedFindings> ComputeFindings(const TCheckDef& def, const TCheckSql& sql,
                                                         TSqlDataManager& manager);
// The same from inputs already read (by the caller, asynchronously); a pass the findings still
// take (PassOf) is the caller's to run.
std::shared_ptr<const TComputedFindings> ComputeFindings(const TCheckDef& def, const TCheckSql& sql, TQuery& inputs);

// The pass `def` takes after `computed` on the engine of `sql` (one without a statement when none).
TCheckPass PassOf(const TCheckDef& def, const TCheckSql& sql, const TComputedFindings& computed);
// Reads the pass's rows on the calling thread with `query` (forward only, on the connection to
// read), `cancelled` looked at between rows (TQuery::Interrupt stops a statement or fetch), and
// ends the pass into `findings`. Throws EDatabaseError or Exception.
void RunPass(const TCheckPass& pass, TQuery& query, TComputedFindings& findings, const std::atomic<bool>* cancelled);

// A probability as a finding's column holds it: "0.000013", "< 0.000001" (6 decimals, sortable
// as text).
QString ProbabilityText(double p);
// A figure in a finding's sentence, as Bulgarian writes it: "8,57".
QString FigureWords(double value, int decimals = 2);
// A probability in a finding's sentence: "0,000013", "< 0,000001".
inline QString ProbabilityWords(double p) { return ProbabilityText(p).replace(u'.', u','); }
// A p-value in a sentence: "p = 0,000013", "p < 0,000001".
inline QString PValueWords(double p)
{
    const QString words = ProbabilityWords(p);
    return words.startsWith(u'<') ? QStringLiteral("p ") + words : QStringLiteral("p = ") + words;
}

// The most rows an inputs statement may give: aggregates of a real shop's data stay far below;
// more is a database that is not what the check reads, refused.
inline constexpr qint64 kMaxInputRows = 2'000'000;
