#pragma once
// What the check tests on a database share: a check's findings read as rows of texts by column,
// their keys, the check of a key, and scratch tables named as the audit views on both engines.
#include "TestSupport.h"
#include "checks/CheckCatalogueUnit.h"
#include "checks/CheckQueryUnit.h"
#include "db/QueryUnit.h"
#include "reports/RepositoryUnit.h"

#include <QHash>
#include <gtest/gtest.h>

inline const QDate kCheckDay(2027, 1, 15);

using TRow = QHash<QString, QString>; // column alias -> its text

inline std::vector<TRow> Findings(TSqlDataManager& db, const TCheckDef& def, const TReportFilters& filters = {},
                           const TCheckParams& params = {})
{
    const TRepository repo(db.DbModel().DbType());
    TQuery q(&db.OpenConnection(), ckStatic);
    q.SetSQL(CheckQueryOn(db, repo, def, filters, params, kCheckDay).FindingsSql(def, filters, params));
    q.Open();
    std::vector<TRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        TRow row;
        for (int i = 0; i < def.Grid.ColumnCount; ++i) {
            const QString column = QString::fromUtf16(def.Grid.Columns[i].Column);
            const auto* field = q.FindField(column);
            if (!field) {
                ADD_FAILURE() << def.Key << " has no column " << column.toStdString();
                continue;
            }
            row[column] = field->AsString();
        }
        rows.push_back(row);
    }
    return rows;
}

inline QString KeyOf(const TCheckDef& def, const TRow& row)
{
    QStringList parts;
    for (int i = 0; i < def.KeyColumnCount; ++i)
        parts << row.value(QString::fromUtf16(def.Grid.Columns[i].Column));
    return parts.join(u'|');
}

inline QStringList Keys(const TCheckDef& def, const std::vector<TRow>& rows)
{
    QStringList keys;
    for (const TRow& row : rows)
        keys << KeyOf(def, row);
    keys.sort();
    return keys;
}

inline const TCheckDef& Check(const char* key) { return *FindCheckByKey(QString::fromLatin1(key)); }

// Scratch tables named as the views, dropped again when the test ends (left there, they
// would make the scratch database an audit database to the tests that follow).
class TScratchViews {
public:
    TScratchViews(TSqlDataManager& db, QStringList creates) : FDb(db)
    {
        for (const QString& create : creates) {
            const QString name = create.section(u' ', 2, 2);
            Drop(name);
            FNames << name;
            FDb.FastSql(create);
        }
    }
    ~TScratchViews()
    {
        for (const QString& name : FNames)
            Drop(name);
    }
    void Sql(const QString& sql) { FDb.FastSql(sql); }

private:
    void Drop(const QString& name)
    {
        const QString kind =
            FDb.DbModel().DbType() == dbPostgres
                ? FDb.FastSql(QStringLiteral("select case relkind when 'v' then 'view' else 'table' end from pg_class "
                                             "where relname = lower('%1') and relnamespace = 'public'::regnamespace")
                                  .arg(name))
                      .toString()
                : FDb.FastSql(QStringLiteral("select type from sqlite_master where name = '%1'").arg(name)).toString();
        // On PostgreSQL the views other tests build on a scratch table go with it.
        if (!kind.isEmpty())
            FDb.FastSql(QStringLiteral("drop %1 %2%3")
                            .arg(kind, name, FDb.DbModel().DbType() == dbPostgres ? QStringLiteral(" cascade") : QString()));
    }
    TSqlDataManager& FDb;
    QStringList FNames;
};

class ChecksOnScratch : public ::testing::TestWithParam<TDbType> {
protected:
    std::unique_ptr<TSqlDataManager> Db()
    {
        return TestManager(GetParam(), GetParam() == dbSqlite ? kScratchDsn : kScratchPgDsn);
    }
    QString Day(const char* iso) const
    {
        return GetParam() == dbPostgres ? QStringLiteral("date '%1'").arg(QLatin1StringView(iso))
                                        : QStringLiteral("'%1'").arg(QLatin1StringView(iso));
    }
};

