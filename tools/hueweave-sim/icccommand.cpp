// hueweave-sim icc: a display profile that makes a colour-managing
// compositor show the simulation (see iccprofile.h).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/cparameter.h"
#include "engine/iccprofile.h"
#include "engine/standardderivation.h"
#include "platform/atomicfile.h"
#include "tools/hueweave-sim/simcommand.h"
#include "tools/hueweave-sim/simjson.h"
#include "tools/hueweave-sim/softwareconversion.h"
#include "tools/hueweave-sim/standardoptions.h"

namespace {

// One table feeds the parser, the required check and the help text, and the help lists the rows in
// this order. Options that suit only the hueweave model are accepted by the parser for every
// model; RunIcc refuses them by name later.
const OptionSpec kOptions[] = {
    {"type", "P|D|T|NA", "simulation type", true},
    kDegreeOption,
    {"model", "NAME",
     "hueweave (default: the program's model, derived as the matrix command\n"
     "derives it), vienot1999 (protan and deutan only) or machado2009;\n"
     "brettel1997 needs two matrices and cannot be put in a profile"},
    kTransformationOption,
    kVertex1Option,
    kVertex2Option,
    kChromaticityOption,
    kNoJuddVosOption,
    kGainsOption,
    {"help", "", "show this help"},
};

// The word goes into the profile description. TypeNA falls to the empty text, but RunIcc chooses
// another sentence for that type before it would call this.
const char* TypeName(SimulationType type)
{
    switch (type) {
        case TypeP:
            return "protan";
        case TypeD:
            return "deutan";
        case TypeT:
            return "tritan";
        default:
            return "";
    }
}

// Flattens row by row: element (1, 2) lands at index 1 * 3 + 2 = 5. The loops read three rows and
// three columns whatever the size of m, so m must have at least that many.
Matrix3 ToMatrix3(const CMatrix& m)
{
    Matrix3 out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[static_cast<size_t>(r * 3 + c)] = m(r, c);
        }
    }
    return out;
}

IccDateTime UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    IccDateTime t;
    // std::tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
    // leaves as 2024 and 3.
    t.year = static_cast<uint16_t>(utc.tm_year + 1900);
    t.month = static_cast<uint16_t>(utc.tm_mon + 1);
    t.day = static_cast<uint16_t>(utc.tm_mday);
    t.hour = static_cast<uint16_t>(utc.tm_hour);
    t.minute = static_cast<uint16_t>(utc.tm_min);
    t.second = static_cast<uint16_t>(utc.tm_sec);
    return t;
}

// write may take fewer bytes than offered, so the loop goes on from the first byte not yet taken.
// An empty vector succeeds without any write.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal came before any byte was taken; done has not moved, so the same range is
        // offered again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, since a descriptor that takes nothing would keep the loop
        // running forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gets the matrix from one of two sources, the program's own derivation or a published model, then
// describes, builds and writes the profile. The output is not touched until the whole profile
// stands in memory, so a bad option or a failed build leaves an existing file as it was.
int RunIcc(const ParsedOptions& options)
{
    if (options.operands.size() != 1) {
        throw UsageError("needs one output file (OUT.icc)");
    }
    // Get can be dereferenced unchecked because the table marks --type as required and main calls
    // RequireOptions before this function.
    const SimulationType type = ParseSimulationType(*options.Get("type"), "--type");
    SimulationModel model = SimulationModel::Hueweave;
    if (const auto text = options.Get("model")) {
        const auto named = SimulationModelFromName(*text);
        if (!named) {
            throw UsageError("--model: \"" + *text +
                             "\" is not one of hueweave, vienot1999, machado2009");
        }
        model = *named;
    }

    SimulationProfileRequest request;
    std::string description = type == TypeNA
                                  ? "Hueweave original picture (no simulation)"
                                  : std::string("Hueweave ") + TypeName(type) + " simulation";
    if (model == SimulationModel::Hueweave) {
        CParameter p;
        // The derivation fills every step in p, but only the final RGB to R'G'B' matrix goes into
        // the profile.
        DeriveStandard(ParseStandardInputs(options, type), type, p);
        if (!IsFiniteMatrix(p.m_rgbToRgb) || !IsUsableConversion(p.m_rgbToRgb)) {
            std::fputs(
                "hueweave-sim icc: these parameters give no usable conversion (the RGB to "
                "R'G'B' matrix is not finite or all zeros)\n",
                stderr);
            return kExitFailure;
        }
        request.linearRgbToRgb = ToMatrix3(p.m_rgbToRgb);
    } else {
        // The other models take nothing but type and degree. Any further option is an error
        // instead of being ignored, so nobody gets a profile that differs from what was asked for.
        for (const auto& [name, value] : options.values) {
            if (name != "type" && name != "degree" && name != "model") {
                throw UsageError("--" + name + " applies to the hueweave model only");
            }
        }
        // Must come before the derivation: only the first matrix of the result is used below, and
        // the second would be dropped without a word.
        if (model == SimulationModel::Brettel1997) {
            throw UsageError(
                "--model brettel1997 converts with two matrices, which a profile cannot hold");
        }
        const auto conversion =
            DeriveModelConversion(model, type, ParseDegree(options), kSrgbPanel);
        // An empty result means that the model has no matrix for this type, as with vienot1999 and
        // T.
        if (!conversion) {
            throw UsageError("--model " + std::string(SimulationModelName(model)) +
                             " does not define type " + std::string(SimulationTypeLetter(type)));
        }
        request.linearRgbToRgb = conversion->first;
    }
    // Type NA simulates nothing, so its description names neither model nor degree.
    if (type != TypeNA) {
        if (model != SimulationModel::Hueweave) {
            description += " (" + std::string(SimulationModelName(model)) + ")";
        }
        description += ", degree " + std::to_string(ParseDegree(options));
    }
    request.description = description;
    request.copyright = "No copyright, use freely";
    request.created = UtcNow();

    std::vector<uint8_t> profile;
    std::string error;
    if (!BuildSimulationProfile(request, profile, error)) {
        std::fprintf(stderr, "hueweave-sim icc: %s\n", error.c_str());
        return kExitFailure;
    }
    // The parser hands a lone "-" over as an operand. The bytes go straight to the descriptor,
    // past stdio.
    if (options.operands[0] == "-") {
        if (!WriteAll(STDOUT_FILENO, profile)) {
            std::fprintf(stderr, "hueweave-sim icc: cannot write to the standard output: %s\n",
                         std::strerror(errno));
            return kExitFailure;
        }
        return kExitOk;
    }
    // The lambda holds profile by reference, so it may only be used while this call lasts.
    if (!hwfile::WriteOutputFile(
            options.operands[0], [&](int fd) { return WriteAll(fd, profile); }, error)) {
        std::fprintf(stderr, "hueweave-sim icc: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

const SimCommand kIccCommand = {
    "icc",
    "write an ICC v4 display profile that makes a colour-managed desktop simulate a type",
    "OUT.icc",
    kOptions,
    RunIcc,
};
