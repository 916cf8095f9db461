#pragma once
// A check's findings as auditor-export writes them: the export job of a check (its title,
// its statements, the lines under the title with what it looks for, its filters and its
// parameters), and the name of its file in a bundle.

#include "app/ExportRunUnit.h"
#include "checks/CheckCatalogueUnit.h"
#include "checks/CheckParamsUnit.h"

#include <QDate>

class TSqlDataManager;

// `today` is the day of the check. A check computed in the program reads its inputs on the
// connection of `manager` and computes its findings here (throws Exception on failure); a
// sample without a seed takes one at random.
TExportJob CheckExportJob(TSqlDataManager& manager, const TRepository& repository, const TCheckDef& def,
                          const TReportFilters& filters, TCheckParams params, QDate today);

// "check-unp-gaps.csv".
QString BundleCheckFileName(const TCheckDef& def, TExportKind kind);
