#include "platform/hwpaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hwpaths {

namespace {

// XDG base folders given as relative paths do not count.
std::string AbsoluteEnv(const char* name)
{
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string XdgOrHome(const char* var, const char* underHome)
{
    std::string dir = AbsoluteEnv(var);
    if (dir.empty()) {
        const std::string home = AbsoluteEnv("HOME");
        if (!home.empty()) {
            dir = home + underHome;
        }
    }
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

bool IsWritableDir(const std::string& dir)
{
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(dir.c_str(), W_OK | X_OK) == 0;
}

bool IsDir(const std::string& dir)
{
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its parents; false with the reason when one
// cannot be made.
bool MakeDirs(const std::string& dir, std::string& problem)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                problem = part + ": cannot create the folder: " + std::strerror(errno);
                return false;
            }
        }
    }
    if (!IsDir(dir)) {
        problem = dir + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace

std::string ConfigHome()
{
    return XdgOrHome("XDG_CONFIG_HOME", "/.config");
}

std::string DataHome()
{
    return XdgOrHome("XDG_DATA_HOME", "/.local/share");
}

std::string ParamFolder(std::string* problem)
{
    std::string systemRoot = AbsoluteEnv("HUEWEAVE_SYSTEM_DATA_DIR");
    if (systemRoot.empty()) {
        systemRoot = "/var/lib";
    }
    const std::string shared = systemRoot + "/Quorvi/Hueweave";
    if (IsWritableDir(shared)) {
        return shared;
    }
    std::string why;
    std::string& reason = problem ? *problem : why;
    const std::string data = DataHome();
    if (data.empty()) {
        reason = "there is no data folder (neither XDG_DATA_HOME nor HOME names one)";
        return {};
    }
    // A folder that may only be read still gives its values; what cannot
    // be written there is reported by the writer.
    const std::string own = data + "/Quorvi/Hueweave";
    return MakeDirs(own, reason) ? own : std::string();
}

}  // namespace hwpaths
