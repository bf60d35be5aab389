// hueweave-sim capture: a rectangle of the screen through the software
// simulation, saved as a 24-bit bitmap, as the program's Capture command.
#include <cstdio>
#include <limits>

#include "cx11screencapture.h"
#include "simcommand.h"
#include "softwareconversion.h"

namespace {

const OptionSpec kOptions[] = {
    {"type", "P|D|T|NA", "simulation type (default: the current type, \"TypeCurrent\")"},
    {"gamma", "G", "decoding and encoding gamma (default: the type's \"GammaF\", 2.2)"},
    {"rect", "X,Y,W,H",
     "the area in virtual-screen pixels; the primary monitor's top-left corner\n"
     "is 0,0, monitors left of or above it have negative coordinates"},
    {"help", "", "show this help"},
};

int RunCapture(const ParsedOptions& options)
{
    if (options.operands.size() != 1) {
        throw UsageError("needs one output bitmap (OUT.bmp)");
    }
    const auto rectText = options.Get("rect");
    if (!rectText) {
        throw UsageError("--rect X,Y,W,H is required");
    }
    constexpr int kMax = std::numeric_limits<int32_t>::max();
    const std::vector<int> rect = ParseIntList(*rectText, "--rect", 4, -kMax, kMax);
    if (rect[2] <= 0 || rect[3] <= 0) {
        throw UsageError("--rect: width and height must be greater than 0");
    }
    if (int64_t{rect[0]} + rect[2] > kMax || int64_t{rect[1]} + rect[3] > kMax) {
        throw UsageError("--rect: the area ends beyond the coordinate range");
    }
    const SoftwareConversion conversion = ResolveSoftwareConversion(options);
    CX11ScreenCapture screen;
    CDisplayArea area;
    if (area.Capture(screen, rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]) !=
        kDisplayAreaOk) {
        std::fputs("hueweave-sim capture: cannot grab the screen (is DISPLAY set?)\n", stderr);
        return kExitFailure;
    }
    return ConvertAndSave(area, conversion, options.operands[0], "capture") ? kExitOk
                                                                            : kExitFailure;
}

}  // namespace

const SimCommand kCaptureCommand = {
    "capture",
    "grab a screen area, convert it as the program's Capture command does, save a bitmap",
    "OUT.bmp",
    kOptions,
    RunCapture,
};
