#include "platform/creghive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <functional>

#include "platform/atomicfile.h"
#include "platform/filetrace.h"
#include "platform/hwpaths.h"

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

// A real hive holds a few KB. One far larger is not ours to read: parsing
// it cost seconds and hundreds of MB at every settings read.
constexpr std::size_t kMaxHiveBytes = 1024 * 1024;

// Creates the folders of the file; false with the reason when one cannot be.
bool MakeParentDirs(const std::string& file, std::string& error)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return true;
    }
    const std::string dir = file.substr(0, slash);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), kDirMode) != 0 && errno != EEXIST) {
                error = part + ": cannot create the folder: " + std::strerror(errno);
                return false;
            }
        }
    }
    return true;
}

std::string Stamp()
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return stamp;
}

// The n-th name tried for a damaged hive kept aside.
std::string DamagedName(const std::string& name, const std::string& stamp, int n)
{
    return name + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : std::string());
}

// Keeps a damaged hive next to the original under a new name, so that what
// could not be read is not lost when the clean file replaces it.
bool KeepAside(const std::string& path, const std::string& text, std::string& asideName)
{
    const std::string stamp = Stamp();
    for (int n = 0; n < 100; ++n) {
        asideName = DamagedName(path, stamp, n);
        if (hwfile::WriteNewFile(asideName, text, kFileMode)) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// A hive too large to be ours is kept aside as a damaged one is, by a
// rename, so that it is neither read nor copied; its place is free for a
// clean file. True when it was moved.
bool SetAsideIfTooLarge(const std::string& path)
{
    const std::string stamp = Stamp();
    std::string aside;
    std::string error;
    if (hwfile::SetAsideIfLarger(
            path, kMaxHiveBytes,
            [&](const std::string& base, int n) { return DamagedName(base, stamp, n); }, aside,
            error)) {
        FileTrace("registry file " + path +
                  " was damaged (larger than 1 MiB, which no settings need); kept as " + aside +
                  " unread, the settings' defaults are used");
        return true;
    }
    if (!error.empty()) {
        FileTraceOnce("registry file " + path +
                      " is larger than 1 MiB and could not be moved aside (" + error +
                      "); the settings' defaults are used and nothing is saved");
    }
    return false;
}

// Parses the text of the file; when it is damaged, keeps it aside and says
// so. False when the damaged text could not be kept (then it must not be
// replaced).
bool ParseOrKeepAside(const std::string& path, const std::string& text, CRegDocument& doc)
{
    const int bad = doc.Parse(text);
    if (bad == 0) {
        return true;
    }
    std::string aside;
    if (!KeepAside(path, text, aside)) {
        FileTrace("registry file " + path + " is damaged (" + std::to_string(bad) +
                  " unreadable lines) and could not be copied aside; it is left as it is");
        return false;
    }
    FileTrace("registry file " + path + " was damaged (" + std::to_string(bad) +
              " unreadable lines); kept as " + aside + ", its readable values are used");
    return true;
}

}  // namespace

CRegHive::CRegHive() : m_path(DefaultPath()) {}

CRegHive::CRegHive(std::string filePath) : m_path(std::move(filePath)) {}

CRegHive::~CRegHive() = default;

std::string CRegHive::DefaultPath()
{
    const std::string config = hwpaths::ConfigHome();
    return config.empty() ? std::string() : config + "/Quorvi/hkcu.reg";
}

bool CRegHive::Load(CRegDocument& doc) const
{
    if (m_path.empty()) {
        return false;
    }
    std::string text;
    std::string error;
    hwfile::ReadStatus read = hwfile::ReadWholeFile(m_path, text, &error, kMaxHiveBytes);
    if (read == hwfile::ReadStatus::TooLarge && SetAsideIfTooLarge(m_path)) {
        // Its place is empty now, or holds what another process wrote since.
        read = hwfile::ReadWholeFile(m_path, text, &error, kMaxHiveBytes);
    }
    switch (read) {
        case hwfile::ReadStatus::Missing:
            doc = CRegDocument();
            return true;
        case hwfile::ReadStatus::TooLarge:
            // Said when it could not be moved aside.
            return false;
        case hwfile::ReadStatus::Error:
            // The caller falls back to its defaults; no write replaces a
            // file that could not be read (the update reads it first).
            FileTraceOnce("registry file " + error + "; the settings' defaults are used");
            return false;
        case hwfile::ReadStatus::Ok:
            break;
    }
    if (doc.Parse(text) == 0) {
        return true;
    }
    // Damaged: repair under the update lock (another process may be at it
    // already), and answer from what could be read.
    hwfile::UpdateFile(
        m_path, kFileMode,
        [&](std::string& current, bool exists) {
            if (!exists) {
                return false;
            }
            CRegDocument fresh;
            if (fresh.Parse(current) == 0 || !ParseOrKeepAside(m_path, current, fresh)) {
                return false;
            }
            current = fresh.Serialize();
            return true;
        },
        nullptr, hwfile::ModeRule::Always, kMaxHiveBytes);
    return true;
}

bool CRegHive::Update(const std::function<bool(CRegDocument&)>& change)
{
    // A setting that cannot be saved is lost at the next start: say so.
    if (m_path.empty()) {
        FileTraceOnce(
            "registry file: there is no configuration folder (neither XDG_CONFIG_HOME nor HOME "
            "names one); no setting is saved");
        return false;
    }
    std::string error;
    if (!MakeParentDirs(m_path, error)) {
        FileTraceOnce("registry file " + m_path + " not written: " + error +
                      "; no setting is saved");
        return false;
    }
    const auto update = [&] {
        return hwfile::UpdateFile(
            m_path, kFileMode,
            [&](std::string& text, bool) {
                CRegDocument doc;
                if (!ParseOrKeepAside(m_path, text, doc) || !change(doc)) {
                    return false;
                }
                text = doc.Serialize();
                return true;
            },
            &error, hwfile::ModeRule::Always, kMaxHiveBytes);
    };
    bool updated = update();
    if (!updated && !error.empty() && SetAsideIfTooLarge(m_path)) {
        updated = update();
    }
    if (!updated && !error.empty()) {
        FileTraceOnce("registry file not written: " + error);
    }
    return updated;
}

bool CRegHive::KeyExists(const std::string& keyPath) const
{
    CRegDocument doc;
    return Load(doc) && doc.KeyExists(keyPath);
}

bool CRegHive::CreateKey(const std::string& keyPath)
{
    return Update([&](CRegDocument& doc) { return doc.CreateKey(keyPath); });
}

bool CRegHive::QueryValue(const std::string& keyPath, const std::string& name, std::uint32_t& type,
                          std::string& data) const
{
    CRegDocument doc;
    if (!Load(doc)) {
        return false;
    }
    const CRegDocument::Value* v = doc.FindValue(keyPath, name);
    if (!v) {
        return false;
    }
    type = v->type;
    data = v->data;
    return true;
}

bool CRegHive::SetValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                        const std::string& data)
{
    return Update([&](CRegDocument& doc) { return doc.SetValue(keyPath, name, type, data); });
}
