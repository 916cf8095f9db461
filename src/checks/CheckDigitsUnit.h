#pragma once
// The pattern checks of digits: stores whose daily takings end in some whole lev far too
// often (the last digit against a uniform spread, chi-square), with the pictures of the digits
// and of the takings per day: the catalogue entries, the aggregates read and the computation.

#include "CheckCatalogueUnit.h"

#include <span>

std::span<const TCheckDef> DigitPatternChecks();
