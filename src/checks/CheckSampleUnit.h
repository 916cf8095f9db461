#pragma once
// The samples of sales to check on paper: a plain random sample and a monetary-unit sample,
// drawn by the program from a seed it shows, the same on every engine: the catalogue entries,
// the count or total they read and the choice of the sales.

#include "CheckCatalogueUnit.h"

#include <span>

std::span<const TCheckDef> SampleChecks();
