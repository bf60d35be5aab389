// Any bytes as a device-change broadcast: the check must answer without
// reading outside the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libdevwatch/libdevwatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12) {
        return 0;
    }
    // The record states its own size; keep that honest so the fuzzer probes
    // the reading of the path, not a lie about the buffer.
    std::vector<uint8_t> record(data, data + size);
    uint32_t declared = 0;
    std::memcpy(&declared, record.data(), 4);
    if (declared > size) {
        declared = static_cast<uint32_t>(size);
        std::memcpy(record.data(), &declared, 4);
    }
    for (WPARAM event : {WPARAM{0x8000}, WPARAM{0x8004}, WPARAM{0x8003}}) {
        const int r = QrmCheckDeviceChange(event, reinterpret_cast<LPARAM>(record.data()));
        if (r < 0 || r > 2) {
            __builtin_trap();
        }
    }
    return 0;
}
