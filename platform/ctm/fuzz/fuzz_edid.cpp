// Any bytes as a monitor's EDID: the parse stays inside them, and what it
// gives back is bounded text and in-range coordinates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "edidinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ctm::EdidInfo info = ctm::ParseEdid(data, size);
    if (info.name.size() > 13 || info.serialText.size() > 13) {
        std::abort();
    }
    for (auto v : info.xy10) {
        if (v > 1023 || ctm::To10000(v) > 9990) {
            std::abort();
        }
    }
    return 0;
}
