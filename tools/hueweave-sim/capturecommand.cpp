// hueweave-sim capture: a rectangle of the screen through the software
// simulation, saved as a 24-bit bitmap, as the program's Capture command.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/apply/capturerequest.h"
#include "platform/cx11screencapture.h"
#include "tools/hueweave-sim/simcommand.h"
#include "tools/hueweave-sim/softwareconversion.h"

namespace {

const OptionSpec kOptions[] = {
    {"type", "P|D|T|NA", "simulation type (default: the current type, \"TypeCurrent\")"},
    {"gamma", "G", "decoding and encoding gamma (default: the type's \"GammaF\", 2.2)"},
    kModelOption,
    kDegreeOption,
    {"rect", "X,Y,W,H",
     "the area in virtual-screen pixels; the primary monitor's\n"
     "top-left corner is 0,0, monitors left of or above it have negative\n"
     "coordinates",
     true},
    {"help", "", "show this help"},
};

int RunCapture(const ParsedOptions& options)
{
    if (options.operands.size() != 1) {
        throw UsageError("needs one output bitmap (OUT.bmp)");
    }
    constexpr int kMax = std::numeric_limits<int32_t>::max();
    const std::vector<int> rect = ParseIntList(*options.Get("rect"), "--rect", 4, -kMax, kMax);
    if (rect[2] <= 0 || rect[3] <= 0) {
        throw UsageError("--rect: width and height must be greater than 0");
    }
    const CaptureRectangle rectangle{rect[0], rect[1], static_cast<uint32_t>(rect[2]),
                                     static_cast<uint32_t>(rect[3])};
    const SoftwareConversion conversion = ResolveSoftwareConversion(options);
    CX11ScreenCapture screen;
    CDisplayArea area;
    switch (const CaptureAreaResult result = CaptureScreenArea(screen, rectangle, area)) {
        case CaptureAreaResult::Grabbed:
            break;
        case CaptureAreaResult::GrabFailed: {
            const char* display = std::getenv("DISPLAY");
            if (!display || !*display) {
                std::fputs("hueweave-sim capture: no X display to grab (DISPLAY is not set)\n",
                           stderr);
            } else {
                std::fprintf(stderr,
                             "hueweave-sim capture: cannot grab the area from X display %s\n",
                             display);
            }
            return kExitFailure;
        }
        case CaptureAreaResult::Empty:
        case CaptureAreaResult::OutOfRange:
        case CaptureAreaResult::TooLarge:
            throw UsageError(std::string("--rect: ") + DescribeCaptureAreaResult(result));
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
