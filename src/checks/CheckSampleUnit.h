#pragma once
// The samples of sales to check on paper: a plain random sample of sales, drawn by the
// program from a seed it shows, the same on every engine: the catalogue entry, the count it
// reads and the choice of the sales.

#include "CheckCatalogueUnit.h"

#include <span>

std::span<const TCheckDef> SampleChecks();
