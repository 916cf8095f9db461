#pragma once
// The records in a file the exporter wrote, counted from the file itself as its layout puts
// them: a CSV's lines after its captions (and the heading of a check's export), a workbook's
// rows below the frozen heading of each sheet. What a bundle's manifest says is checked so.

#include <QString>

// The records of the CSV or workbook (by its extension) at `path`; -1 with `problem` set
// when it is no such file.
qint64 CountExportRecords(const QString& path, QString& problem);
