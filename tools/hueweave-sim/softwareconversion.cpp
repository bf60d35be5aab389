#include "softwareconversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "capturerequest.h"
#include "csettingstandard.h"

SoftwareConversion ResolveSoftwareConversion(const ParsedOptions& options)
{
    std::optional<SimulationType> type;
    std::optional<double> gamma;
    if (const auto text = options.Get("type")) {
        type = ParseSimulationType(*text, "--type");
    }
    if (const auto text = options.Get("gamma")) {
        gamma = ParseDouble(*text, "--gamma");
        if (!(*gamma > 0)) {
            throw UsageError("--gamma: must be greater than 0");
        }
    }
    CSettingStandard store;
    CaptureConversion chosen;
    const CaptureConversionResult result = ChooseCaptureConversion(store, type, gamma, chosen);
    if (result != CaptureConversionResult::Ready) {
        throw std::runtime_error(DescribeCaptureConversionResult(result));
    }
    return SoftwareConversion{chosen.type, chosen.gamma, chosen.matrix};
}

bool ConvertAndSave(CDisplayArea& area, const SoftwareConversion& conversion,
                    const std::string& path, const char* command)
{
    area.ApplySimulation(conversion.gamma, conversion.gamma, conversion.matrix);

    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        std::fprintf(stderr, "hueweave-sim %s: cannot create %s: %s\n", command, path.c_str(),
                     std::strerror(errno));
        return false;
    }
    // Permissions as a plainly created file would get them.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    bool ok = file != nullptr && area.SaveBitmap(file) == kDisplayAreaOk &&
              std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (file) {
        ok = std::fclose(file) == 0 && ok;
    } else {
        close(fd);
    }
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "hueweave-sim %s: cannot write %s: %s\n", command, path.c_str(),
                     std::strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    return true;
}
