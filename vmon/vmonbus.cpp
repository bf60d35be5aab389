#include "vmonbus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vmon.h"
#include "vmonprofile.h"

namespace vmon {

namespace {

constexpr unsigned kMaxNumber = 999999;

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

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string BusDir()
{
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

std::vector<BusEntry> ListDevices()
{
    std::vector<BusEntry> list;
    const std::string dir = BusDir();
    DIR* d = opendir(dir.c_str());
    if (!d) {
        return list;
    }
    while (dirent* e = readdir(d)) {
        unsigned number = 0;
        if (ParseDeviceName(e->d_name, number)) {
            list.push_back({number, dir + "/" + e->d_name});
        }
    }
    closedir(d);
    std::sort(list.begin(), list.end(),
              [](const BusEntry& a, const BusEntry& b) { return a.number < b.number; });
    return list;
}

bool EnsureBusDir(std::string& error)
{
    const std::string dir = BusDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        error = dir + " is not a folder of this user";
        return false;
    }
    return true;
}

long AddDevice(const VmonState& state, std::string& error)
{
    if (!EnsureBusDir(error)) {
        return -1;
    }
    const std::string dir = BusDir();
    std::string temp = dir + "/.new-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a device file in " + dir + ": " + std::strerror(errno);
        return -1;
    }
    fchmod(fd, 0600);
    const bool written = WriteAll(fd, &state, sizeof state) && fsync(fd) == 0;
    close(fd);
    if (!written) {
        error = "cannot write the device file: " + std::string(std::strerror(errno));
        unlink(temp.c_str());
        return -1;
    }
    unsigned next = 1;
    for (const auto& e : ListDevices()) {
        next = std::max(next, e.number + 1);
    }
    // link() never replaces an existing name, so two tools adding at once
    // each end up with their own number.
    for (; next <= kMaxNumber; ++next) {
        const std::string path = DevicePath(next);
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
