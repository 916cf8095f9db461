#pragma once
// A copy of the SQLite demo database under a data source of its own (in an odbc.ini that
// holds the test data sources too), and another program's lock on such a file: for tests
// that lock the file, stop its readers or aim an export at it.
#include "ExporterRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TDatabaseCopy {
public:
    // `sections` is more of the odbc.ini, with "%1" for the copy's file.
    explicit TDatabaseCopy(const QString& sections = {})
    {
        EXPECT_TRUE(QFile::copy(OdbcDataSourceSetting(kSqliteDsn, "Database"), File()));
        QByteArray ini = ReadAll(TestDataDir() + QStringLiteral("/odbc.ini"));
        ini += QStringLiteral("\n[%1]\nDriver=SQLite3\nDatabase=%2\n").arg(Dsn, File()).toUtf8();
        if (!sections.isEmpty())
            ini += sections.arg(File()).toUtf8();
        WriteFile(Ini(), ini);
    }
    QString File() const { return Dir.filePath(QStringLiteral("copy.sqlite")); }
    QString Ini() const { return Dir.filePath(QStringLiteral("odbc.ini")); }
    // The environment of an exporter that reads this odbc.ini; `tmpdir` its TMPDIR when given.
    QProcessEnvironment Environment(const QString& tmpdir = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ODBCINI"), Ini());
        if (!tmpdir.isEmpty())
            env.insert(QStringLiteral("TMPDIR"), tmpdir);
        return env;
    }

    const QString Dsn = QStringLiteral("AuditCopy");
    QTemporaryDir Dir;
};

// The sqlite3 program holding BEGIN EXCLUSIVE on a file: no other connection reads it until
// Release (or the end of this object).
class TSqliteLock {
public:
    explicit TSqliteLock(const QString& file)
    {
        FHolder.start(QStringLiteral("sqlite3"), {file});
        FHolder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QByteArray said;
        while (!said.contains("locked") && FHolder.waitForReadyRead(30000))
            said += FHolder.readAllStandardOutput();
        EXPECT_TRUE(said.contains("locked")) << FHolder.readAllStandardError().toStdString();
    }
    ~TSqliteLock() { Release(); }
    void Release()
    {
        if (FHolder.state() == QProcess::NotRunning)
            return;
        FHolder.write("ROLLBACK;\n");
        FHolder.closeWriteChannel();
        EXPECT_TRUE(FHolder.waitForFinished(30000));
    }

private:
    QProcess FHolder;
};

// A copy of the PostgreSQL demo database (CREATE DATABASE ... TEMPLATE) named `database`,
// under the data source `dsn` of an odbc.ini that holds the test data sources too and that
// this process reads (ODBCINI) while the copy lives; dropped at its end, when no session is
// left on it.
class TPostgresDatabaseCopy {
public:
    TPostgresDatabaseCopy(const QString& database, const QString& dsn) : Database(database), Dsn(dsn)
    {
        const QString demoDb = OdbcDataSourceSetting(kPostgresDsn, "Database");
        {
            auto admin = TestManager(dbPostgres, kScratchPgDsn);
            admin->FastSql(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Database));
            admin->FastSql(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(Database, demoDb));
        }
        WriteFile(Ini(), ReadAll(TestDataDir() + QStringLiteral("/odbc.ini")) +
                             QStringLiteral("\n[%1]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\n"
                                            "Database=%3\n")
                                 .arg(Dsn, OdbcDataSourceSetting(kPostgresDsn, "Port"), Database)
                                 .toUtf8());
        FOldIni = qgetenv("ODBCINI");
        qputenv("ODBCINI", Ini().toUtf8());
    }
    ~TPostgresDatabaseCopy()
    {
        qputenv("ODBCINI", FOldIni);
        TestManager(dbPostgres, kScratchPgDsn)->FastSql(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Database));
    }
    TPostgresDatabaseCopy(const TPostgresDatabaseCopy&) = delete;
    TPostgresDatabaseCopy& operator=(const TPostgresDatabaseCopy&) = delete;
    QString Ini() const { return Dir.filePath(QStringLiteral("odbc.ini")); }

    const QString Database;
    const QString Dsn;
    QTemporaryDir Dir;

private:
    QByteArray FOldIni;
};
