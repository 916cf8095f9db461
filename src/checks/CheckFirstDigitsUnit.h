#pragma once
// The first-two-digit test of the sales' amounts due (Benford's law), over all stores and
// per store: the digit pairs far more frequent than Benford's law expects, with each scope's
// mean absolute deviation, conformity band and chi-square; the catalogue entry, the counts
// read, the computation, its pictures and the sales behind a finding.

#include "CheckCatalogueUnit.h"

#include <span>

std::span<const TCheckDef> FirstDigitChecks();

// How the test over all stores is named in its findings.
inline constexpr char16_t kAllStoresScope[] = u"Всички обекти";
