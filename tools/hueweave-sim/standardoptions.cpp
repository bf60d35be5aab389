/*
 * Builds the derivation inputs by laying command line values over the defaults of a type. Each
 * option is parsed before the result is filled in, so a bad value throws before any inputs exist.
 */
#include "tools/hueweave-sim/standardoptions.h"

#include <algorithm>
#include <vector>

#include "tools/hueweave-sim/softwareconversion.h"

StandardInputs ParseStandardInputs(const ParsedOptions& options, SimulationType type)
{
    const int transformation =
        options.Has("transformation")
            ? ParseInt(*options.Get("transformation"), "--transformation", 0, 3)
            : static_cast<int>(type);
    const int degree = ParseDegree(options);
    // The default vertices follow the transformation, not the type: with --transformation 2 they
    // are 100,0,0 and 0,100,100 whatever the type. Each vertex falls back on its own, so giving
    // only --vertex1 keeps the default second one.
    const VertexDefaults& defaults = *DefaultVertices(transformation);
    const std::vector<int> vertex1 =
        options.Has("vertex1")
            ? ParseIntList(*options.Get("vertex1"), "--vertex1", 3, 0, 100)
            : std::vector<int>{defaults.point1R, defaults.point1G, defaults.point1B};
    const std::vector<int> vertex2 =
        options.Has("vertex2")
            ? ParseIntList(*options.Get("vertex2"), "--vertex2", 3, 0, 100)
            : std::vector<int>{defaults.point2R, defaults.point2G, defaults.point2B};
    const std::vector<double> chroma = ParseDoubleList(
        options.Get("chromaticity").value_or("0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329"),
        "--chromaticity", 8);
    const std::vector<double> gains =
        ParseDoubleList(options.Get("gains").value_or("1,1,1"), "--gains", 3);

    // The normal-mode loader's steps, with the command line in place of the
    // monitor and params.ini.
    StandardInputs in = DefaultStandardInputs(type);
    std::copy(chroma.begin(), chroma.end(), in.chromaticity);
    in.juddVos = options.Has("no-judd-vos") ? 0 : 1;
    std::copy(gains.begin(), gains.end(), in.gains);
    in.degree = degree;
    in.transformation = transformation;
    in.vertices = {vertex1[0], vertex1[1], vertex1[2], vertex2[0], vertex2[1], vertex2[2]};
    return in;
}
