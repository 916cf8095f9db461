#pragma once
// What auditor-export writes in the audit's journal: its connections, exports and bundles. A
// journal that cannot be written is said once on standard error and the work goes on.

#include "app/ExportCommandLineUnit.h"
#include "db/SqlDataManagerUnit.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The connection of `manager` to the request's data source; the entry's SHA-256, or none when
// the journal cannot be written.
std::optional<QByteArray> JournalConnection(TSqlDataManager& manager, const TRequest& r);
// A report's or check's export done: what, with which filters and parameters, into which file,
// how many records, and the file's SHA-256 (none for standard output): `sha256` when the
// export took it as it wrote, else read from the file.
void JournalExport(const TRequest& r, const QString& file, qint64 records, const QString& sha256 = {});
// A bundle done: its folder, the SHA-256 of its manifest, what it holds.
void JournalBundle(const TRequest& r, int reports, int checks, qint64 records);
