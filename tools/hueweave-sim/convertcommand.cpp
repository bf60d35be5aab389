// hueweave-sim convert: a picture file through the software simulation,
// saved as a 24-bit bitmap.
#include <cstdio>

#include "tools/hueweave-sim/imagefile.h"
#include "tools/hueweave-sim/simcommand.h"
#include "tools/hueweave-sim/softwareconversion.h"

namespace {

const OptionSpec kOptions[] = {
    {"type", "P|D|T|NA", "simulation type (default: the current type, \"TypeCurrent\")"},
    {"gamma", "G", "decoding and encoding gamma (default: the type's \"GammaF\", 2.2)"},
    kModelOption,
    kDegreeOption,
    {"help", "", "show this help"},
};

int RunConvert(const ParsedOptions& options)
{
    if (options.operands.size() != 2) {
        throw UsageError("needs an input picture and an output bitmap (IN OUT.bmp)");
    }
    const SoftwareConversion conversion = ResolveSoftwareConversion(options);
    RgbImage image;
    std::string error;
    if (!ReadImageFile(options.operands[0], image, error)) {
        std::fprintf(stderr, "hueweave-sim convert: %s: %s\n", options.operands[0].c_str(),
                     error.c_str());
        return kExitFailure;
    }
    CDisplayArea area;
    if (area.SetImage(image.width, image.height, image.pixels) != kDisplayAreaOk) {
        std::fprintf(stderr, "hueweave-sim convert: %s: picture too large\n",
                     options.operands[0].c_str());
        return kExitFailure;
    }
    return ConvertAndSave(area, conversion, options.operands[1], "convert") ? kExitOk
                                                                            : kExitFailure;
}

}  // namespace

const SimCommand kConvertCommand = {
    "convert",    "convert a picture (BMP, PNG) as the program converts a capture, save a bitmap",
    "IN OUT.bmp", kOptions,
    RunConvert,
};
