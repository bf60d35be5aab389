#include "creghive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>

#include "atomicfile.h"
#include "hivetrace.h"
#include "hwpaths.h"

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

bool MakeParentDirs(const std::string& file)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return true;
    }
    const std::string dir = file.substr(0, slash);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            if (mkdir(dir.substr(0, pos).c_str(), kDirMode) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

// Keeps a damaged hive next to the original under a new name, so that what
// could not be read is not lost when the clean file replaces it.
bool KeepAside(const std::string& path, const std::string& text, std::string& asideName)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 0; n < 100; ++n) {
        asideName = path + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : std::string());
        if (hwfile::WriteNewFile(asideName, text, kFileMode)) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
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
        HiveTrace("registry file " + path + " is damaged (" + std::to_string(bad) +
                  " unreadable lines) and could not be copied aside; it is left as it is");
        return false;
    }
    HiveTrace("registry file " + path + " was damaged (" + std::to_string(bad) +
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
    switch (hwfile::ReadWholeFile(m_path, text, &error)) {
        case hwfile::ReadStatus::Missing:
            doc = CRegDocument();
            return true;
        case hwfile::ReadStatus::Error:
            // The caller falls back to its defaults; no write replaces a
            // file that could not be read (the update reads it first).
            HiveTraceOnce("registry file " + error + "; the settings' defaults are used");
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
        nullptr, hwfile::ModeRule::Always);
    return true;
}

bool CRegHive::Update(const std::function<bool(CRegDocument&)>& change)
{
    if (m_path.empty() || !MakeParentDirs(m_path)) {
        return false;
    }
    std::string error;
    const bool updated = hwfile::UpdateFile(
        m_path, kFileMode,
        [&](std::string& text, bool) {
            CRegDocument doc;
            if (!ParseOrKeepAside(m_path, text, doc) || !change(doc)) {
                return false;
            }
            text = doc.Serialize();
            return true;
        },
        &error, hwfile::ModeRule::Always);
    if (!updated && !error.empty()) {
        HiveTraceOnce("registry file not written: " + error);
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
