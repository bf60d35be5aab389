// Any text read as an INI file: a change of one key must read back and must
// leave every other key reading as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cinidocument.h"
#include "platform/hwtext.h"

using hwtext::IEquals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CIniDocument doc;
    doc.Parse(text);
    const auto before = doc.Entries();

    // Change the key the input itself names first, else a fixed one.
    std::string section = "type_P";
    std::string key = "GammaF";
    if (!before.empty() && !before.front().section.empty() && !before.front().key.empty()) {
        section = before.front().section;
        key = before.front().key;
    }
    CIniDocument changed = doc;
    if (!changed.Set(section, key, "2.200000")) {
        return 0;
    }
    std::string value;
    if (!changed.Get(section, key, value) || value != "2.200000") {
        std::abort();
    }
    CIniDocument reread;
    reread.Parse(changed.Serialize());
    for (const auto& e : before) {
        if (IEquals(e.section, section) && IEquals(e.key, key)) {
            continue;
        }
        std::string was;
        std::string now;
        const bool had = doc.Get(e.section, e.key, was);
        if (!had || !reread.Get(e.section, e.key, now) || now != was) {
            std::abort();
        }
    }
    if (!reread.Get(section, key, value) || value != "2.200000") {
        std::abort();
    }
    return 0;
}
