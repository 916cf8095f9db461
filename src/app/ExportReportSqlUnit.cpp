// A whole report's export statement on PostgreSQL (see ExportReportSqlUnit.h).
#include "app/ExportReportSqlUnit.h"

#include "app/ServerWaitUnit.h"
#include "db/QueryUnit.h"

#include <algorithm>

namespace {

// The kind of a column the server sends as the plain text the data layer reads for that
// kind: date, time and time stamp without zone, by the names psqlODBC gives them (a domain's
// column is described by its base type).
// psqlODBC gives a time stamp with zone converted to the session's zone without it, and a
// time with zone as text already.
TFieldType PlainTemporalKind(const TField& field)
{
    const QString& name = field.EngineTypeName();
    const TFieldType type = field.DataType();
    const bool plain = (type == ftDate && name == QLatin1String("date")) ||
                       (type == ftTime && (name == QLatin1String("time") ||
                                           name == QLatin1String("time without time zone"))) ||
                       (type == ftDateTime && (name == QLatin1String("timestamp") ||
                                               name == QLatin1String("timestamp without time zone")));
    return plain ? type : ftUnknown;
}

} // namespace

void ReadPlainTemporalsAsServerText(TSqlDataManager& manager, const TRepository& repository, TReportKind kind,
                                    TExportJob& job)
{
    if (repository.Dialect() != dbPostgres || job.Filters.RecordsPerPage > 0)
        return;
    std::vector<bool> asText;
    std::vector<TFieldType> types;
    {
        // The statement's columns as the server describes them, without a row.
        TQuery probe(&manager.OpenConnection(), ckForwardOnly);
        probe.SetSQL(QStringLiteral("SELECT * FROM (") + job.Sql + QStringLiteral(") AS described LIMIT 0"));
        struct TIdleAfter {
            ~TIdleAfter() { TServerWaitWatch::Idle(); }
        } idleAfter;
        TServerWaitWatch::Expect();
        probe.Open();
        for (int i = 0; i < probe.FieldCount(); ++i) {
            types.push_back(PlainTemporalKind(probe.Fields(i)));
            asText.push_back(types.back() != ftUnknown);
        }
    }
    if (std::find(asText.begin(), asText.end(), true) == asText.end())
        return;
    job.Sql = repository.ReportSqlReadingText(kind, job.Filters, asText);
    job.ComputedTypes = std::move(types);
}
