#pragma once
// Just enough JSON for hueweave-sim's reports, locale-independent.

#include <string>

#include "engine/cmatrix.h"

// Shortest text that reads back as exactly this value.
std::string JsonNumber(double value);
// 17 significant digits, as a matrix element is printed.
std::string JsonNumber17(double value);
// [[a, b, c], [d, e, f], ...] with JsonNumber17 elements.
std::string JsonMatrix(const CMatrix& m);
// JSON has no infinities or NaN: a report with one is refused.
bool IsFiniteMatrix(const CMatrix& m);
