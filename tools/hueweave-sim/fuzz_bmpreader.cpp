// Any byte string through the bitmap reader: no crash, no read past the end,
// and an accepted picture has exactly width x height pixels.
#include <cstdlib>

#include "tools/hueweave-sim/bmpreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RgbImage image;
    std::string error;
    if (ReadBmp(data, size, image, error) &&
        image.pixels.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        std::abort();
    }
    return 0;
}
