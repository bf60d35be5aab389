// hueweave-sim matrix: one parameter set derived by the normal-mode loader's
// steps, from the command line or from params.ini, printed as JSON.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cparameter.h"
#include "csettingstandard.h"
#include "fixedpoint.h"
#include "simcommand.h"
#include "simjson.h"
#include "softwareconversion.h"
#include "standardderivation.h"
#include "standardloader.h"

namespace {

const OptionSpec kOptions[] = {
    {"type", "P|D|T|NA", "simulation type (default P)"},
    {"transformation", "0-3",
     "cone signal the projection replaces: 0 L, 1 M, 2 S, 3 custom\n"
     "(default: the type's value; NA gives 3)"},
    kDegreeOption,
    {"vertex1", "R,G,B",
     "first vertex of the projection plane in percent of full drive\n"
     "(default: 0,10,100 for transformations 0 and 1, 100,0,0 for 2, 0,0,0 for 3)"},
    {"vertex2", "R,G,B",
     "second vertex (default: 100,100,100 for 0 and 1, 0,100,100 for 2, 0,0,0 for 3)"},
    {"chromaticity", "rx,ry,gx,gy,bx,by,wx,wy",
     "CIE 1931 x,y of the red, green and blue primaries and the white point\n"
     "(default 0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329)"},
    {"no-judd-vos", "", "use the chromaticities without the Judd-Vos correction"},
    {"gains", "r,g,b", "linear gain of each channel of the monitor's white (default 1,1,1)"},
    {"from-params", "",
     "take gamma, chromaticities and vertices from params.ini as the software\n"
     "capture does (missing keys get their defaults, which are written back);\n"
     "only --type may be given with it"},
    {"help", "", "show this help"},
};

std::string EncodedRow(const CMatrix& m, double scale)
{
    // An element outside the 16-bit range would wrap; no writer sends it, so
    // neither is a number shown for it.
    const FixedMatrix16 encoded = FixedEncodeMatrix16(m, scale);
    std::string text = "[";
    for (size_t i = 0; i < encoded.size(); ++i) {
        text += i ? ", " : "";
        text += FixedFits16(m.Data()[i], scale) ? std::to_string(encoded[i]) : "null";
    }
    return text + "]";
}

// Every step of a derived parameter set as JSON; withGamma adds the gamma
// a loader read.
int PrintParameter(const CParameter& p, bool withGamma)
{
    const struct {
        const char* key;
        const CMatrix* matrix;
    } matrices[] = {
        {"rgbToXyz", &p.m_rgbToXyz}, {"xyzToLms", &p.m_xyzToLms}, {"lmsToLms", &p.m_lmsToLms},
        {"xyzToXyz", &p.m_xyzToXyz}, {"rgbToRgb", &p.m_rgbToRgb},
    };
    for (const auto& m : matrices) {
        if (!IsFiniteMatrix(*m.matrix)) {
            std::fprintf(stderr, "hueweave-sim matrix: these parameters give no finite %s matrix\n",
                         m.key);
            return kExitFailure;
        }
    }
    // All-zero vertices or chromaticities derive all zeros: a black screen.
    if (!IsUsableConversion(p.m_rgbToRgb)) {
        std::fputs(
            "hueweave-sim matrix: these parameters give no usable conversion (the RGB to "
            "R'G'B' matrix is all zeros)\n",
            stderr);
        return kExitFailure;
    }
    for (const double v : {p.m_compressScale, p.m_compressOffset, p.m_gamma}) {
        if (!std::isfinite(v)) {
            std::fputs(
                "hueweave-sim matrix: these parameters give no finite compression or gamma\n",
                stderr);
            return kExitFailure;
        }
    }
    std::string json = "{\n";
    for (const auto& m : matrices) {
        json += "  \"" + std::string(m.key) + "\": " + JsonMatrix(*m.matrix) + ",\n";
    }
    json += "  \"compressScale\": " + JsonNumber(p.m_compressScale) + ",\n";
    json += "  \"compressOffset\": " + JsonNumber(p.m_compressOffset) + ",\n";
    if (withGamma) {
        json += "  \"gamma\": " + JsonNumber(p.m_gamma) + ",\n";
    }
    json += "  \"encoded\": {\"8192\": " + EncodedRow(p.m_rgbToRgb, kFixedScaleMethod2) +
            ", \"512\": " + EncodedRow(p.m_rgbToRgb, kFixedScaleMethod01) + "}\n}\n";
    std::fputs(json.c_str(), stdout);
    return kExitOk;
}

int RunMatrixFromParams(const ParsedOptions& options, SimulationType type)
{
    for (const auto& [name, value] : options.values) {
        if (name != "type" && name != "from-params") {
            throw UsageError("--" + name + " cannot be combined with --from-params");
        }
    }
    CSettingStandard store;
    CParameter p;
    if (LoadStandard(store, type, p, true, TargetMonitor{}) == LoadResult::Conflicting) {
        std::fputs(
            "hueweave-sim matrix: params.ini was not read: another application that drives "
            "the monitors is running\n",
            stderr);
        return kExitFailure;
    }
    return PrintParameter(p, true);
}

int RunMatrix(const ParsedOptions& options)
{
    if (!options.operands.empty()) {
        throw UsageError("unexpected argument \"" + options.operands.front() + "\"");
    }
    const SimulationType type = ParseSimulationType(options.Get("type").value_or("P"), "--type");
    if (options.Has("from-params")) {
        return RunMatrixFromParams(options, type);
    }
    const int transformation =
        options.Has("transformation")
            ? ParseInt(*options.Get("transformation"), "--transformation", 0, 3)
            : static_cast<int>(type);
    const int degree = ParseDegree(options);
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
    CParameter p;
    DeriveStandard(in, type, p);
    return PrintParameter(p, false);
}

}  // namespace

const SimCommand kMatrixCommand = {
    "matrix",  "derive one type's RGB to R'G'B' matrix and print every step as JSON", "", kOptions,
    RunMatrix,
};
