// The device-file reader against whatever a file may hold: a valid header
// over a random body, files cut short, and raw bytes. A state the reader
// accepts must then take every feature access, the shown matrix and the
// JSON view without a fault. The same bytes also go through a real device
// file, the way every tool and libpanelctl open one.
//
// The first input byte chooses the shape, the rest is the file's content.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"
#include "libpanelctl/model/vmonstate.h"
#include "tools/hueweave-vmon/vmonjson.h"
#include "vmon/cvmondevice.h"

using namespace vmon;

namespace {

constexpr std::size_t kHeaderBytes = offsetof(VmonState, generation);

std::vector<std::uint8_t> FileBytes(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return {};
    }
    const std::uint8_t shape = data[0] % 3;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (shape == 2) {
        return bytes;  // raw
    }
    VmonState header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kStateVersion;
    header.size = sizeof(VmonState);
    std::vector<std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(&header),
                                   reinterpret_cast<const std::uint8_t*>(&header) + kHeaderBytes);
    file.insert(file.end(), bytes.begin(), bytes.end());
    if (shape == 0) {
        file.resize(sizeof(VmonState));  // random body, zero-padded
    } else if (file.size() > sizeof(VmonState)) {
        file.resize(sizeof(VmonState) - 1);  // cut short
    }
    return file;
}

void Exercise(VmonState& s)
{
    std::uint8_t buffer[4096];
    for (int page : {kPageMain, kPageExt}) {
        for (int code = 0; code < 256; ++code) {
            std::int32_t length = 0;
            if (HostGetFixedData(s, page, code, &length) != kStatusOk) {
                continue;
            }
            std::uint32_t value = 0;
            HostGetValue(s, page, code, &value, 0);
            const std::int32_t n = length > 0 && length <= 4096 ? length : 1;
            std::memset(buffer, 0, sizeof buffer);
            HostGetArray(s, page, code, buffer, n, 0);
            HostSetArray(s, page, code, buffer, n, 0);
            HostSetValue(s, page, code, value, 0);
        }
    }
    double m[9];
    ShownMatrix(s, m);
    if (StateJson(1, "/x", s).empty() || IdentitySerial(s).size() > 8) {
        std::abort();
    }
}

std::string DeviceFile()
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/fuzz_vmondevice-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        path = name;
        std::atexit([] { unlink(path.c_str()); });
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file = FileBytes(data, size);
    // Every access waits the answer time; the reader's limit on it has a
    // test of its own, and the fuzzer must not sleep.
    constexpr std::size_t kSlow = offsetof(VmonState, slowAnswerUs);
    if (file.size() >= kSlow + sizeof(std::uint32_t)) {
        std::memset(file.data() + kSlow, 0, sizeof(std::uint32_t));
    }
    VmonState s;
    const char* problem = nullptr;
    const std::int32_t read = ReadStateBytes(file.data(), file.size(), s, &problem);
    if ((read == kStatusOk) != (problem == nullptr) ||
        (read == kStatusOk && file.size() != sizeof(VmonState))) {
        std::abort();
    }
    if (read == kStatusOk) {
        Exercise(s);
    }

    const std::string path = DeviceFile();
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        std::abort();
    }
    close(fd);
    std::string why;
    auto dev = CVmonDevice::Open(path, &why);
    if ((dev != nullptr) != (read == kStatusOk)) {
        std::abort();
    }
    if (dev) {
        std::uint32_t value = 0;
        std::uint8_t buffer[18] = {};
        dev->GetValue(kPageMain, 21, &value);
        dev->SetValue(kPageMain, 21, 1);
        dev->GetArray(kPageExt, 212, buffer, sizeof buffer);
        VmonState back;
        if (dev->Snapshot(back) != kStatusOk) {
            std::abort();
        }
    }
    return 0;
}
