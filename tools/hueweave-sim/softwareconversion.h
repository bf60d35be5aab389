#pragma once
// What convert and capture share: the type, gamma and matrix of the
// program's software simulation, and saving the converted picture.

#include <string>

#include <optional>
#include "engine/cdisplayarea.h"

#include "engine/cmatrix.h"
#include "engine/cmodelkernel.h"
#include "engine/cvdmodels.h"
#include "tools/hueweave-sim/simoptions.h"

struct SoftwareConversion {
    SimulationType type = TypeP;
    double gamma = 2.2;
    CMatrix matrix;
    // Set for a model other than the program's own: its conversion of
    // linear sRGB and the curve the picture is decoded and encoded with.
    std::optional<ModelConversion> model;
    TransferCurve curve;
};

// The options convert and capture share beyond --type and --gamma.
inline constexpr OptionSpec kModelOption = {
    "model", "NAME",
    "hueweave (default: the program's model, as the Capture command converts),\n"
    "brettel1997, vienot1999 (protan and deutan only) or machado2009; the other\n"
    "models take the picture as sRGB and decode and encode it with the sRGB\n"
    "curve unless --gamma is given"};
inline constexpr OptionSpec kDegreeOption = {
    "degree", "N",
    "severity in percent, 0-100 (default 100, dichromacy): a linear blend between\n"
    "normal and dichromat cone signals"};

// --type and --gamma from the command line, each missing one from the
// settings as the program's Capture command takes them ("TypeCurrent", the
// type's "GammaF"); the matrix from params.ini like the program's software
// path, at --degree. With another --model, that model's conversion instead.
// Throws UsageError for a bad value.
SoftwareConversion ResolveSoftwareConversion(const ParsedOptions& options);

// --degree, 0-100, or kFullDegree when it is not given. Throws UsageError.
int ParseDegree(const ParsedOptions& options);

// Converts the area and saves it as a bitmap at path ("-" for the standard
// output), replacing a file only once the whole picture is written (see
// hwfile::WriteOutputFile). Prints what failed and returns false.
bool ConvertAndSave(CDisplayArea& area, const SoftwareConversion& conversion,
                    const std::string& path, const char* command);
