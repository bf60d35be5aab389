// hueweave-sim matrix: one parameter set derived by the normal-mode loader's
// steps, from the command line or from params.ini, printed as JSON.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/apply/standardloader.h"
#include "engine/cparameter.h"
#include "engine/fixedpoint.h"
#include "engine/standardderivation.h"
#include "settings/csettingstandard.h"
#include "tools/hueweave-sim/simcommand.h"
#include "tools/hueweave-sim/simjson.h"
#include "tools/hueweave-sim/softwareconversion.h"
#include "tools/hueweave-sim/standardoptions.h"

namespace {

// The same table serves both ways of running: --from-params excludes every other option but
// --type, which RunMatrixFromParams enforces.
const OptionSpec kOptions[] = {
    {"type", "P|D|T|NA", "simulation type (default P)"},
    kTransformationOption,
    kDegreeOption,
    kVertex1Option,
    kVertex2Option,
    kChromaticityOption,
    kNoJuddVosOption,
    kGainsOption,
    {"from-params", "",
     "take gamma, chromaticities and vertices from params.ini as the software\n"
     "capture does (missing keys get their defaults, which are written back);\n"
     "only --type may be given with it"},
    {"help", "", "show this help"},
};

// Gives the elements as one flat JSON array in storage order, not as nested rows like JsonMatrix.
std::string EncodedRow(const CMatrix& m, double scale)
{
    // An element outside the 16-bit range would wrap; no writer sends it, so
    // neither is a number shown for it.
    const FixedMatrix16 encoded = FixedEncodeMatrix16(m, scale);
    std::string text = "[";
    for (size_t i = 0; i < encoded.size(); ++i) {
        text += i ? ", " : "";
        // At a scale of 8192 an element of 9 would become 73728, too large for any 16-bit number,
        // so null is printed; at 512 it is 4608 and is shown.
        text += FixedFits16(m.Data()[i], scale) ? std::to_string(encoded[i]) : "null";
    }
    return text + "]";
}

// Every step of a derived parameter set as JSON; withGamma adds the gamma
// a loader read.
int PrintParameter(const CParameter& p, bool withGamma)
{
    // The list sets the keys, their order in the report and the order of the finite check, so the
    // error names the first matrix in it that went wrong. It points into p and copies nothing.
    const struct {
        const char* key;
        const CMatrix* matrix;
    } matrices[] = {
        {"rgbToXyz", &p.m_rgbToXyz}, {"xyzToLms", &p.m_xyzToLms}, {"lmsToLms", &p.m_lmsToLms},
        {"xyzToXyz", &p.m_xyzToXyz}, {"rgbToRgb", &p.m_rgbToRgb},
    };
    // Every check comes before the first output, so the standard output receives either a complete
    // report or nothing.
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
    // JSON has no text for infinity or NaN. Gamma is tested even when withGamma is false and it
    // will not be printed.
    for (const double v : {p.m_compressScale, p.m_compressOffset, p.m_gamma}) {
        if (!std::isfinite(v)) {
            std::fputs(
                "hueweave-sim matrix: these parameters give no finite compression or gamma\n",
                stderr);
            return kExitFailure;
        }
    }
    std::string json = "{\n";
    // Each entry can end with a comma because "encoded" always follows as the last key.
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
    // The file supplies everything but the type, so a second source for a value is refused. This
    // happens before the store is opened, so a bad command line causes no write to params.ini.
    for (const auto& [name, value] : options.values) {
        if (name != "type" && name != "from-params") {
            throw UsageError("--" + name + " cannot be combined with --from-params");
        }
    }
    CSettingStandard store;
    CParameter p;
    // Conflicting is the one result that stops here; after any other, p goes on to the checks in
    // PrintParameter.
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
    // The command takes no operands. A stray one is an error, which catches a value typed without
    // its option.
    if (!options.operands.empty()) {
        throw UsageError("unexpected argument \"" + options.operands.front() + "\"");
    }
    const SimulationType type = ParseSimulationType(options.Get("type").value_or("P"), "--type");
    // Branches off before ParseStandardInputs, since in this mode the values do not come from the
    // command line.
    if (options.Has("from-params")) {
        return RunMatrixFromParams(options, type);
    }
    const StandardInputs in = ParseStandardInputs(options, type);
    CParameter p;
    DeriveStandard(in, type, p);
    // The option table has no gamma, so the report leaves that key out.
    return PrintParameter(p, false);
}

}  // namespace

const SimCommand kMatrixCommand = {
    "matrix",  "derive one type's RGB to R'G'B' matrix and print every step as JSON", "", kOptions,
    RunMatrix,
};
