#include "softwareconversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "atomicfile.h"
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
    const auto save = [&](int fd) {
        const int own = dup(fd);
        std::FILE* file = own >= 0 ? fdopen(own, "wb") : nullptr;
        if (!file) {
            if (own >= 0) {
                close(own);
            }
            return false;
        }
        const bool saved = area.SaveBitmap(file) == kDisplayAreaOk && std::fflush(file) == 0;
        return std::fclose(file) == 0 && saved;
    };
    if (path == "-") {
        if (!save(STDOUT_FILENO)) {
            std::fprintf(stderr, "hueweave-sim %s: cannot write to the standard output: %s\n",
                         command, std::strerror(errno));
            return false;
        }
        return true;
    }
    std::string error;
    if (!hwfile::WriteOutputFile(path, save, error)) {
        std::fprintf(stderr, "hueweave-sim %s: %s\n", command, error.c_str());
        return false;
    }
    return true;
}
