#include "softwareconversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cregistry.h"
#include "csettingstandard.h"
#include "standardloader.h"

SoftwareConversion ResolveSoftwareConversion(const ParsedOptions& options)
{
    SoftwareConversion c;
    if (const auto type = options.Get("type")) {
        c.type = ParseSimulationType(*type, "--type");
    } else {
        c.type = CRegistry().GetTypeCurrent();
    }
    CSettingStandard store;
    if (const auto gamma = options.Get("gamma")) {
        c.gamma = ParseDouble(*gamma, "--gamma");
        if (!(c.gamma > 0)) {
            throw UsageError("--gamma: must be greater than 0");
        }
    } else {
        store.ReadGamma(c.type, c.gamma);
    }
    GetSoftwareMatrix(store, c.type, c.matrix);
    if (c.matrix == CMatrix(3, 3)) {
        // The program's software path reads no parameters while one runs.
        throw std::runtime_error(
            "params.ini was not read: another application that drives the monitors is running");
    }
    return c;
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
