#pragma once
// The pattern checks of operators: the operators whose rates of reversals, revocations or
// chosen log activities stand out among their store's (the modified z-score): the catalogue
// entries, the aggregates read and the computation of the findings and their pictures.

#include "CheckCatalogueUnit.h"

#include <span>

std::span<const TCheckDef> OperatorPatternChecks();
