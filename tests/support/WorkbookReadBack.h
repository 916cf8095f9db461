#pragma once
// A workbook read back for the tests: every worksheet as read_xlsx.py prints it (cells with
// value, type, format and borders, merged ranges, widths, page set-up, properties).
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

inline QJsonArray ReadWorkbook(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(AUDITOR_SOURCE_DIR "/tests/support/read_xlsx.py"), path});
    p.waitForFinished(120000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}
