#pragma once
// The inputs of the normal-mode derivation from the command line, shared by
// the commands that derive a type's matrix the way the program's normal mode
// does (matrix, icc).

#include "engine/standardderivation.h"
#include "tools/hueweave-sim/simoptions.h"

inline constexpr OptionSpec kTransformationOption = {
    "transformation", "0-3",
    "cone signal the projection replaces: 0 L, 1 M, 2 S, 3 custom\n"
    "(default: the type's value; NA gives 3)"};
inline constexpr OptionSpec kVertex1Option = {
    "vertex1", "R,G,B",
    "first vertex of the projection plane in percent of full drive\n"
    "(default: 0,10,100 for transformations 0 and 1, 100,0,0 for 2, 0,0,0 for 3)"};
inline constexpr OptionSpec kVertex2Option = {
    "vertex2", "R,G,B",
    "second vertex (default: 100,100,100 for 0 and 1, 0,100,100 for 2, 0,0,0 for 3)"};
inline constexpr OptionSpec kChromaticityOption = {
    "chromaticity", "rx,ry,gx,gy,bx,by,wx,wy",
    "CIE 1931 x,y of the red, green and blue primaries and the white point\n"
    "(default 0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329)"};
inline constexpr OptionSpec kNoJuddVosOption = {
    "no-judd-vos", "", "use the chromaticities without the Judd-Vos correction"};
inline constexpr OptionSpec kGainsOption = {
    "gains", "r,g,b", "linear gain of each channel of the monitor's white (default 1,1,1)"};

// The options above and --degree, each missing one at its default for the
// type. Throws UsageError for a bad value.
StandardInputs ParseStandardInputs(const ParsedOptions& options, SimulationType type);
