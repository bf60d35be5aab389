// Any text read as a hive must give a document that writes out cleanly and
// reads back as the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cregdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CRegDocument doc;
    doc.Parse(text);
    const std::string out = doc.Serialize();
    CRegDocument again;
    if (again.Parse(out) != 0 || again.Serialize() != out) {
        std::abort();
    }
    if (again.Keys().size() != doc.Keys().size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < doc.Keys().size(); ++i) {
        const auto& a = doc.Keys()[i];
        const auto& b = again.Keys()[i];
        if (a.path != b.path || a.values.size() != b.values.size()) {
            std::abort();
        }
        for (std::size_t j = 0; j < a.values.size(); ++j) {
            if (a.values[j].name != b.values[j].name || a.values[j].type != b.values[j].type ||
                a.values[j].data != b.values[j].data) {
                std::abort();
            }
        }
    }
    return 0;
}
