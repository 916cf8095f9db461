#pragma once
// The pattern check of round amounts: operators whose sales come to whole leva, or to
// multiples of 5 or 10 leva, far more often than their store's others (binomial, the level
// shared by every test): the catalogue entry, the aggregates read and the computation.

#include "CheckCatalogueUnit.h"

#include <span>

std::span<const TCheckDef> RoundAmountChecks();
