// Test helper: one feature access through libpanelctl on monitor 0, from a
// process of its own.
//   panelctl_peer get PAGE CODE           prints the value
//   panelctl_peer set PAGE CODE VALUE
//   panelctl_peer hammer PAGE CODE FILL COUNT   writes an 18-byte array whose
//                                               bytes all equal FILL, COUNT times
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libpanelctl/libpanelctl.h"

int main(int argc, char** argv)
{
    if (argc < 4 || QrmUpdate() < 1) {
        return 2;
    }
    int32_t device = 0;
    if (QrmRetrieve(0, &device) < 0) {
        return 2;
    }
    const int page = static_cast<int>(std::strtol(argv[2], nullptr, 0));
    const int code = static_cast<int>(std::strtol(argv[3], nullptr, 0));
    if (std::strcmp(argv[1], "get") == 0) {
        uint32_t value = 0;
        const int32_t st = QrmGetFeatureValue(device, page, code, &value);
        std::printf("%d %u\n", st, value);
        return st < 0 ? 1 : 0;
    }
    if (std::strcmp(argv[1], "set") == 0 && argc == 5) {
        const auto value = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        return QrmSetFeatureValue(device, page, code, value) < 0 ? 1 : 0;
    }
    if (std::strcmp(argv[1], "hammer") == 0 && argc == 6) {
        uint8_t buf[18];
        std::memset(buf, static_cast<int>(std::strtol(argv[4], nullptr, 0)), sizeof buf);
        const long count = std::strtol(argv[5], nullptr, 0);
        for (long i = 0; i < count; ++i) {
            if (QrmSetFeatureArray(device, page, code, buf, sizeof buf) < 0) {
                return 1;
            }
        }
        return 0;
    }
    return 2;
}
