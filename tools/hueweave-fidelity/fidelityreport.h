#pragma once
// The fidelity report: how far Hueweave's simulation lies from the models
// colour scientists use, and what each of its own paths adds, computed
// afresh each time and written as docs/fidelity.md with its swatches.

#include <map>
#include <string>

// File name (relative to the output folder, "fidelity.md" and
// "fidelity/NAME.png") to its bytes.
using ReportFiles = std::map<std::string, std::string>;

ReportFiles BuildFidelityReport();
