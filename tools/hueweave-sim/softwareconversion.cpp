#include "softwareconversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cparameter.h"
#include "cregistry.h"
#include "csettingstandard.h"
#include "standardderivation.h"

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
    // The software path: params.ini's chromaticities with Judd-Vos, unit
    // gains, the type's vertices and Degree 100, no panel correction.
    CParameter p;
    StandardInputs in = DefaultStandardInputs(c.type);
    CMatrix chroma[4];
    store.ReadChromaticity(chroma[0], chroma[1], chroma[2], chroma[3]);
    for (int i = 0; i < 4; ++i) {
        in.chromaticity[2 * i] = chroma[i](0, 0);
        in.chromaticity[2 * i + 1] = chroma[i](0, 1);
    }
    store.ReadVertices(c.type, p);
    in.vertices = {p.m_point1R, p.m_point1G, p.m_point1B, p.m_point2R, p.m_point2G, p.m_point2B};
    in.degree = p.m_degree;
    in.transformation = p.m_transformation;
    DeriveStandard(in, c.type, p);
    c.matrix = p.m_rgbToRgb;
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
