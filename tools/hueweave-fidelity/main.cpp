// hueweave-fidelity OUTDIR: writes OUTDIR/fidelity.md and its swatches in
// OUTDIR/fidelity/ (the repository's docs folder is where they belong).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/hueweave-fidelity/fidelityreport.h"

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fputs(
            "Usage: hueweave-fidelity OUTDIR\n"
            "Writes OUTDIR/fidelity.md and the pictures in OUTDIR/fidelity/.\n",
            stderr);
        return 2;
    }
    try {
        const std::filesystem::path dir(argv[1]);
        std::filesystem::create_directories(dir / "fidelity");
        for (const auto& [name, bytes] : BuildFidelityReport()) {
            const std::filesystem::path path = dir / name;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "hueweave-fidelity: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hueweave-fidelity: %s\n", e.what());
        return 1;
    }
    return 0;
}
