/*
 * Keeps virtual monitors as files in one per-user folder, where a file's name carries the device
 * number and its presence means the device is plugged in. Listing and adding both go through
 * CheckBusDir first, so a folder that is a link, belongs to someone else or is writable by others
 * yields no devices. AddDevice writes the state to a temporary file and then links it to a number,
 * which makes the file system settle races between tools without a lock.
 */
#include "vmon/vmonbus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libpanelctl/model/stateio.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonprofile.h"

namespace vmon {

namespace {

constexpr unsigned kMaxNumber = 999999;

// Accepts one to six digits before the suffix, so the value stays within kMaxNumber and cannot
// overflow. Leading zeros pass: 007.vmon gives 7. number is written only on success.
bool ParseDeviceName(const char* name, unsigned& number)
{
    const std::size_t len = std::strlen(name);
    const std::size_t suffix = std::strlen(kDeviceSuffix);
    if (len <= suffix || len - suffix > 6 || std::strcmp(name + len - suffix, kDeviceSuffix) != 0) {
        return false;
    }
    unsigned v = 0;
    for (std::size_t i = 0; i < len - suffix; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        v = v * 10 + static_cast<unsigned>(name[i] - '0');
    }
    number = v;
    return true;
}

}  // namespace

std::string BusDir()
{
    // A relative value is ignored like a missing one. The fallback name carries the user id,
    // because all users share /tmp.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        return std::string(runtime) + "/" + kBusFolderName;
    }
    return "/tmp/" + std::string(kBusFolderName) + "-" + std::to_string(getuid());
}

std::string DevicePath(unsigned number)
{
    return BusDir() + "/" + std::to_string(number) + kDeviceSuffix;
}

bool CheckBusDir(std::string& error)
{
    const std::string dir = BusDir();
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link fails the folder test below even when it
    // points to a proper folder.
    if (lstat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        error = dir + " is not a folder of this user; it is not used";
        return false;
    }
    // Others may read it (the folder of a tool before this check was 0755),
    // but whoever may write into it could plant device files.
    if ((st.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = dir + " is open to other users (mode " + mode +
                "); it is not used until it is private again (chmod 700)";
        return false;
    }
    return true;
}

std::vector<BusEntry> ListDevices(std::string* error)
{
    std::vector<BusEntry> list;
    const std::string dir = BusDir();
    std::string why;
    if (!CheckBusDir(why)) {
        // A missing folder just means no devices yet and leaves error empty, so existence is asked
        // again here to tell that from a refusal.
        if (error) {
            *error = access(dir.c_str(), F_OK) == 0 || errno != ENOENT ? why : std::string();
        }
        return list;
    }
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* d = dirFd >= 0 ? fdopendir(dirFd) : nullptr;
    if (!d) {
        // fdopendir takes over the descriptor only when it succeeds; after a failure it is closed
        // here, otherwise closedir does it.
        if (dirFd >= 0) {
            close(dirFd);
        }
        if (error) {
            *error = dir + ": " + std::strerror(errno);
        }
        return list;
    }
    while (dirent* e = readdir(d)) {
        unsigned number = 0;
        struct stat st {};
        if (ParseDeviceName(e->d_name, number) &&
            fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid()) {
            list.push_back({number, dir + "/" + e->d_name});
        }
    }
    closedir(d);
    std::sort(list.begin(), list.end(),
              [](const BusEntry& a, const BusEntry& b) { return a.number < b.number; });
    if (error) {
        error->clear();
    }
    return list;
}

bool EnsureBusDir(std::string& error)
{
    const std::string dir = BusDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    return CheckBusDir(error);
}

long AddDevice(const VmonState& state, std::string& error)
{
    if (!EnsureBusDir(error)) {
        return -1;
    }
    const std::string dir = BusDir();
    const std::string temp = WriteTempFile(dir, &state, sizeof state, "device file", error);
    if (temp.empty()) {
        return -1;
    }
    // Starts above the highest number in use, so gaps are not refilled: devices 1 and 4 lead to 5.
    unsigned next = 1;
    for (const auto& e : ListDevices()) {
        next = std::max(next, e.number + 1);
    }
    // link() never replaces an existing name, so two tools adding at once
    // each end up with their own number.
    for (; next <= kMaxNumber; ++next) {
        const std::string path = DevicePath(next);
        // Both names then refer to the same complete file, so dropping the temporary one leaves
        // the device in place.
        if (link(temp.c_str(), path.c_str()) == 0) {
            unlink(temp.c_str());
            return static_cast<long>(next);
        }
        if (errno != EEXIST) {
            error = "cannot plug in " + path + ": " + std::strerror(errno);
            break;
        }
    }
    if (error.empty()) {
        error = "no free device number";
    }
    unlink(temp.c_str());
    return -1;
}

long AddDevice(const DeviceSpec& spec, std::string& error)
{
    VmonState s;
    if (!BuildDevice(spec, s, error)) {
        return -1;
    }
    return AddDevice(s, error);
}

bool RemoveDevice(unsigned number, std::string& error)
{
    const std::string path = DevicePath(number);
    if (unlink(path.c_str()) != 0) {
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vmon
