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
    if (!def.Computation)
        throw Exception(QStringLiteral("Проверката не се изчислява в програмата."));
    if (inputs.RecordCount() > kMaxInputRows)
        throw Exception(QStringLiteral("Данните за проверката са %1 реда, повече от %2: базата данни не е каквато "
                                       "проверката очаква.")
                            .arg(QLocale(QLocale::Bulgarian).toString(inputs.RecordCount()),
                                 QLocale(QLocale::Bulgarian).toString(kMaxInputRows)));
    inputs.First();
    return std::make_shared<const TComputedFindings>(def.Computation->Compute(sql, inputs));
}

std::shared_ptr<const TComputedFindings> ComputeFindings(const TCheckDef& def, const TCheckSql& sql,
                                                         TSqlDataManager& manager)
{
    if (!def.Computation)
        throw Exception(QStringLiteral("Проверката не се изчислява в програмата."));
    TQuery inputs(&manager.OpenConnection(), ckStatic);
    inputs.SetSQL(def.Computation->InputsSql(sql));
    inputs.SetRunMode(manager.QuickSelectSwitch());
    inputs.Open();
    return ComputeFindings(def, sql, inputs);
}

QString ProbabilityText(double p)
{
    return p < 0.000001 ? QStringLiteral("< 0.000001") : QString::number(p, 'f', 6);
}

QString FigureWords(double value, int decimals) { return QLocale(QLocale::Bulgarian).toString(value, 'f', decimals); }
