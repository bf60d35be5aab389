#pragma once
// What convert and capture share: the type, gamma and matrix of the
// program's software simulation, and saving the converted picture.

#include <string>

#include "cdisplayarea.h"
#include "cmatrix.h"
#include "simoptions.h"

struct SoftwareConversion {
    SimulationType type = TypeP;
    double gamma = 2.2;
    CMatrix matrix;
};

// --type and --gamma from the command line, each missing one from the
// settings as the program's Capture command takes them ("TypeCurrent", the
// type's "GammaF"); the matrix from params.ini like the program's software
// path. Throws UsageError for a bad value.
SoftwareConversion ResolveSoftwareConversion(const ParsedOptions& options);

// Converts the area and saves it as a bitmap at path ("-" for the standard
// output), replacing a file only once the whole picture is written (see
// hwfile::WriteOutputFile). Prints what failed and returns false.
bool ConvertAndSave(CDisplayArea& area, const SoftwareConversion& conversion,
                    const std::string& path, const char* command);
