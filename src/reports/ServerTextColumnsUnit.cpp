// The columns of a report read as the server's own text (see ServerTextColumnsUnit.h).
#include "reports/ServerTextColumnsUnit.h"

#include "db/QueryUnit.h"
#include "db/SqlDataManagerUnit.h"

std::vector<TFieldType> ServerTextKinds(const TQuery& described)
{
    std::vector<TFieldType> kinds;
    for (int i = 0; i < described.FieldCount(); ++i) {
        const TField& field = described.Fields(i);
        // The names psqlODBC gives them; a domain's column is described by its base type.
        const QString& name = field.EngineTypeName();
        const TFieldType type = field.DataType();
        const bool plain = (type == ftDate && name == QLatin1String("date")) ||
                           (type == ftTime && (name == QLatin1String("time") ||
                                               name == QLatin1String("time without time zone"))) ||
                           (type == ftDateTime && (name == QLatin1String("timestamp") ||
                                                   name == QLatin1String("timestamp without time zone")));
        kinds.push_back(plain ? type : ftUnknown);
    }
    return kinds;
}

void LearnServerTextColumns(TSqlDataManager& manager, const TRepository& repository, const TReportDef& def)
{
    const QString probe = repository.ServerTextProbe(def);
    if (probe.isEmpty())
        return;
    TQuery described(&manager.OpenConnection(), ckForwardOnly);
    described.SetSQL(probe);
    described.Open();
    repository.SetServerTextColumns(def, ServerTextKinds(described));
}
