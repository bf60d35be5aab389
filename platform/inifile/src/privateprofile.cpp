#include "privateprofile.h"

#include "atomicfile.h"
#include "cinidocument.h"

namespace hwini {

namespace {

// New INI files are meant to be shared when the folder is; the umask decides.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultText, const std::string& path,
                                    std::size_t bufferSize)
{
    std::string value;
    std::string text;
    CIniDocument doc;
    if (hwfile::ReadWholeFile(path, text) == hwfile::ReadStatus::Ok) {
        doc.Parse(text);
    }
    if (!doc.Get(section, key, value)) {
        value = defaultText;
        const auto end = value.find_last_not_of(" \t");
        value.erase(end == std::string::npos ? 0 : end + 1);
    }
    const std::size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;
    if (value.size() > limit) {
        value.resize(limit);
    }
    return value;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path)
{
    return hwfile::UpdateFile(path, kNewFileMode, [&](std::string& text, bool) {
        CIniDocument doc;
        doc.Parse(text);
        if (!doc.Set(section, key, value)) {
            return false;
        }
        text = doc.Serialize();
        return true;
    });
}

}  // namespace hwini
