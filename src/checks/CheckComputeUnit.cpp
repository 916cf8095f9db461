// Running the checks computed in the program (see CheckComputeUnit.h).
#include "CheckComputeUnit.h"

#include "CheckCatalogueUnit.h"
#include "CheckSqlUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"
#include "db/SqlDataManagerUnit.h"

#include <QLocale>

std::shared_ptr<const TComputedFindings> ComputeFindings(const TCheckDef& def, const TCheckSql& sql, TQuery& inputs)
{
    // A check without a Computation cannot be computed, so it is refused before any row is read.
    if (!def.Computation)
        throw Exception(QStringLiteral("Проверката не се изчислява в програмата."));
    // The limit is checked before Compute runs. Both counts appear in the message with Bulgarian
    // digit grouping.
    if (inputs.RecordCount() > kMaxInputRows)
        throw Exception(QStringLiteral("Данните за проверката са %1 реда, повече от %2: базата данни не е каквато "
                                       "проверката очаква.")
                            .arg(QLocale(QLocale::Bulgarian).toString(inputs.RecordCount()),
                                 QLocale(QLocale::Bulgarian).toString(kMaxInputRows)));
    // Compute expects the query standing on its first row, so the query is rewound here.
    inputs.First();
    return std::make_shared<const TComputedFindings>(def.Computation->Compute(sql, inputs));
}

std::shared_ptr<const TComputedFindings> ComputeFindings(const TCheckDef& def, const TCheckSql& sql,
                                                         TSqlDataManager& manager)
{
    if (!def.Computation)
        throw Exception(QStringLiteral("Проверката не се изчислява в програмата."));
    // A static cursor lets RecordCount report the inputs' size for the limit check. The pass reads
    // its rows forward only.
    TQuery inputs(&manager.OpenConnection(), ckStatic);
    inputs.SetSQL(def.Computation->InputsSql(sql));
    inputs.SetRunMode(manager.QuickSelectSwitch());
    inputs.Open();
    std::shared_ptr<const TComputedFindings> computed = ComputeFindings(def, sql, inputs);
    // The pass can only be chosen once the findings exist, because what it reads depends on them.
    const TCheckPass pass = PassOf(def, sql, *computed);
    if (pass.Sql.isEmpty())
        return computed;
    inputs.Close();
    // The computed findings are const and shared, so the pass fills a copy of them.
    auto findings = std::make_shared<TComputedFindings>(*computed);
    TQuery rows(&manager.OpenConnection(), ckForwardOnly);
    // A null pointer means this pass cannot be cancelled.
    RunPass(pass, rows, *findings, nullptr);
    return findings;
}

TCheckPass PassOf(const TCheckDef& def, const TCheckSql& sql, const TComputedFindings& computed)
{
    if (!def.Computation || !def.Computation->Pass)
        return {};
    return def.Computation->Pass(sql, computed);
}

void RunPass(const TCheckPass& pass, TQuery& query, TComputedFindings& findings, const std::atomic<bool>* cancelled)
{
    query.SetSQL(pass.Sql);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        // Cancellation is checked before each row and raised with the SQLSTATE HY008, the standard
        // code for an operation that was cancelled. End is then never called.
        if (cancelled && *cancelled)
            throw EDatabaseError(QStringLiteral("Operation cancelled"), QStringLiteral("HY008"), 0);
        pass.Row(query);
    }
    query.Close();
    pass.End(findings);
}

QString ProbabilityText(double p)
{
    // For example, 0.0000134 gives "0.000013". Anything under one millionth gives the bound
    // instead. Six fixed decimals keep the texts in numeric order when they are sorted as text.
    return p < 0.000001 ? QStringLiteral("< 0.000001") : QString::number(p, 'f', 6);
}

// For example, 8.567 with 2 decimals gives "8,57".
QString FigureWords(double value, int decimals) { return QLocale(QLocale::Bulgarian).toString(value, 'f', decimals); }
