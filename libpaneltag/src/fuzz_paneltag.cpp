// Feeds arbitrary bytes to the parser and asks every tag number.
#include <cstddef>
#include <cstdint>

#include "libpaneltag/libpaneltag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto length = static_cast<std::uint16_t>(size);
    if (QrmpTagParse(data, &length) >= 0) {
        for (std::uint32_t tag = 0; tag < 257; ++tag) {
            std::uint8_t value[8] = {};
            std::uint32_t capacity = (tag % 3 == 0) ? 8 : 4;
            QrmpGetTagData(&tag, value, &capacity);
        }
    }
    QrmpReleaseTagData();
    return 0;
}
