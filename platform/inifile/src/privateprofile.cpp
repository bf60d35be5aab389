#include "platform/privateprofile.h"

#include "platform/atomicfile.h"
#include "platform/cinidocument.h"

namespace hwini {

namespace {

// New INI files are meant to be shared when the folder is; the umask decides.
constexpr mode_t kNewFileMode = 0666;

void Cut(std::string& value, std::size_t bufferSize)
{
    const std::size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;
    if (value.size() > limit) {
        value.resize(limit);
    }
}

}  // namespace

ProfileRead ReadProfileDocument(const std::string& path, CIniDocument& doc, std::string* error,
                                std::size_t maxBytes)
{
    doc = CIniDocument();
    std::string text;
    switch (hwfile::ReadWholeFile(path, text, error, maxBytes)) {
        case hwfile::ReadStatus::Missing:
            return ProfileRead::Missing;
        case hwfile::ReadStatus::Error:
            return ProfileRead::Unreadable;
        case hwfile::ReadStatus::TooLarge:
            return ProfileRead::TooLarge;
        case hwfile::ReadStatus::Ok:
            break;
    }
    doc.Parse(text);
    return ProfileRead::Found;
}

ProfileRead ReadPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& path, std::string& value,
                                     std::string* error, std::size_t bufferSize)
{
    value.clear();
    CIniDocument doc;
    const ProfileRead read = ReadProfileDocument(path, doc, error);
    if (read != ProfileRead::Found) {
        return read;
    }
    if (!doc.Get(section, key, value)) {
        value.clear();
        return ProfileRead::Missing;
    }
    Cut(value, bufferSize);
    return ProfileRead::Found;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultText, const std::string& path,
                                    std::size_t bufferSize)
{
    std::string value;
    if (ReadPrivateProfileString(section, key, path, value, nullptr, bufferSize) !=
        ProfileRead::Found) {
        value = defaultText;
        const auto end = value.find_last_not_of(" \t");
        value.erase(end == std::string::npos ? 0 : end + 1);
        Cut(value, bufferSize);
    }
    return value;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               std::string* error)
{
    return WriteProfileStrings(path, {CIniDocument::Entry{section, key, value}}, error);
}

bool WriteProfileStrings(const std::string& path, const std::vector<CIniDocument::Entry>& changes,
                         std::string* error, std::size_t maxBytes, CIniDocument* written)
{
    return hwfile::UpdateFile(
        path, kNewFileMode,
        [&](std::string& text, bool) {
            CIniDocument doc;
            doc.Parse(text);
            // A name the format cannot hold is left out; the others go in.
            bool changed = false;
            for (const auto& c : changes) {
                changed = doc.Set(c.section, c.key, c.value) || changed;
            }
            if (!changed) {
                return false;
            }
            text = doc.Serialize();
            if (written) {
                *written = std::move(doc);
            }
            return true;
        },
        error, hwfile::ModeRule::KeepExisting, maxBytes);
}

}  // namespace hwini
