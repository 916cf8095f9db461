/*
 * Implements the shared test helpers: descriptors and writable data managers for the SQLite and
 * PostgreSQL test data sources, the generator's expected numbers loaded once, event-loop pumping
 * for a time or until a condition holds, a poller that answers modal dialogs, and the filters and
 * check queries built from generator records. TestManager builds its descriptor through TestModel.
 * CheckQueryOn computes a check's findings on the given manager before it returns the query. A
 * DialogAnswerer's timer runs from construction for as long as the object lives.
 */
#include "TestSupport.h"

#include "checks/CheckComputeUnit.h"
#include "checks/CheckSqlUnit.h"

#include <QProcess>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QJsonDocument>
#include <stdexcept>

QString TestDataDir() { return QStringLiteral(AUDITOR_TEST_DATA_DIR); }

TSqlDBModel TestModel(TDbType type, const QString& dsn)
{
    // An empty dsn picks the engine's demo data source; any engine other than these two throws
    // std::invalid_argument.
    switch (type) {
    case dbSqlite: return TSqlDBModel(dsn.isEmpty() ? kSqliteDsn : dsn, QStringLiteral("SQLite3"));
    case dbPostgres: {
        TSqlDBModel m(dsn.isEmpty() ? kPostgresDsn : dsn, QStringLiteral("PostgreSQL Unicode"));
        m.UserName = kPgUser;
        m.Password = kPgPassword;
        return m;
    }
    default: throw std::invalid_argument("no test data source for this engine");
    }
}

std::unique_ptr<TSqlDataManager> TestManager(TDbType type, const QString& dsn)
{
    TSqlDBModel m = TestModel(type, dsn);
    auto manager = TSqlDataModule::CreateManager(&m);
    // Tests build their tables through it, so its session may write, unlike the program's:
    // no read-only access mode or transactions, the data source's own file and no libpq
    // options.
    TOdbcConnection& connection = manager->Connection();
    connection.SetReadOnly(false);
    connection.SetOwnTransactions(false);
    std::vector<TOdbcConnectParam> params;
    for (const TOdbcConnectParam& p : connection.Params())
        if (p.Key != QLatin1String("Database") && p.Key != QLatin1String("NoCreat") && p.Key != QLatin1String("pqopt"))
            params.push_back(p);
    connection.SetParams(std::move(params));
    // A scratch file that is not there yet is made (empty: an empty SQLite database).
    const QString file = type == dbSqlite ? OdbcDataSourceSetting(m.DSN, "Database") : QString();
    // Only SQLite yields a file name here; for PostgreSQL it stays empty and this step is skipped.
    if (!file.isEmpty() && !QFile::exists(file)) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }
    return manager;
}

const QJsonObject& ExpectedNumbers()
{
    // The file is read on the first call only. A file that is not valid JSON gives an empty object
    // rather than an exception.
    static const QJsonObject numbers = [] {
        QFile f(TestDataDir() + QStringLiteral("/expected.json"));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("expected.json missing: run scripts/setup-test-data.sh");
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return numbers;
}

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    // Each processEvents call is capped at 20 ms, so the clock is looked at about that often.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // done is asked again after the loop so that a condition that came true in the last pass is
    // still reported.
    return done();
}

DialogAnswerer::DialogAnswerer()
{
    answer = [](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    };
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        QWidget* w = QApplication::activeModalWidget();
        // last keeps a dialog from being recorded and answered twice while its queued answer is
        // pending; it is cleared once the answer has run.
        if (!w || w == last || (ignore && ignore(w)))
            return;
        last = w;
        QString text = QString::fromLatin1(w->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(w))
            text += QStringLiteral(": ") + box->text();
        seen << text;
        // The answer is queued with w as its context object, so Qt drops it if the dialog is
        // destroyed first.
        QTimer::singleShot(0, w, [this, w] {
            answer(w);
            last = nullptr;
        });
    });
    timer.start();
}

TReportFilters FiltersOf(const QJsonObject& rec)
{
    TReportFilters f;
    auto day = [](const QJsonValue& v) {
        // A null date becomes 0.0; any other value is read as an ISO date such as "2026-03-01".
        return v.isNull() ? 0.0 : DateToDays(QDate::fromString(v.toString(), Qt::ISODate));
    };
    f.FromDate = day(rec[QStringLiteral("FromDate")]);
    f.ToDate = day(rec[QStringLiteral("ToDate")]);
    f.StoreN = rec[QStringLiteral("StoreN")].toInt();
    f.FiscalDeviceN = rec[QStringLiteral("FiscalDeviceN")].toInt();
    f.UserN = rec[QStringLiteral("UserN")].toInt();
    return f;
}

TCheckQuery CheckQueryOn(TSqlDataManager& db, const TRepository& repository, const TCheckDef& def,
                         const TReportFilters& filters, const TCheckParams& params, QDate day)
{
    TCheckQuery query(repository, day);
    TCheckParams seeded = params;
    // A zero seed counts as none given and becomes kTestSeed, so 0 turns into 20261212.
    if (seeded.Seed == 0)
        seeded.Seed = kTestSeed;
    // Only checks with a Computation get findings computed up front; any other check returns the
    // query as made.
    if (def.Computation)
        query.SetComputed(ComputeFindings(def, TCheckSql(repository, filters, seeded, day), db));
    return query;
}

QString ProgramOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most 60 s; the text returned is whatever the program has written by then.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
