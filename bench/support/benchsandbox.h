#pragma once
// A private folder for one benchmark run: HOME, the XDG folders, the shared
// parameter folder and the shared-memory names point into it or carry the
// run's own prefix, so a run neither reads nor changes the machine's
// settings, monitors or locks. The caller removes the folder at the end.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// The folder, or empty when it could not be made.
inline std::string MakeBenchSandbox(const char* name)
{
    std::string root = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(root.data())) {
        return {};
    }
    std::error_code ec;
    for (const char* d : {"home", "config", "data", "runtime"}) {
        std::filesystem::create_directories(root + "/" + d, ec);
    }
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all, ec);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("HUEWEAVE_SYSTEM_DATA_DIR", (root + "/system").c_str(), 1);
    setenv("HUEWEAVE_SHM_PREFIX", ("hwb" + std::to_string(getpid())).c_str(), 1);
    return root;
}
