// Any bytes as a monitor's EDID: the parse stays inside them, and what it
// gives back is bounded, printable text and in-range coordinates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/edid.h"

namespace {

// Descriptor text as the parser promises it: 1 to 13 printable bytes, no
// blank at the end.
void CheckText(const std::string& text, bool mayBeEmpty)
{
    if (text.empty()) {
        if (!mayBeEmpty) {
            std::abort();
        }
        return;
    }
    if (text.size() > 13 || text.back() == ' ') {
        std::abort();
    }
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const edid::EdidInfo info = edid::ParseEdid(data, size);
    CheckText(info.name, true);
    CheckText(info.serialText, true);
    if (info.serialTexts.size() > 4 ||
        (info.serialTexts.empty() ? !info.serialText.empty()
                                  : info.serialText != info.serialTexts.front())) {
        std::abort();
    }
    for (const auto& text : info.serialTexts) {
        CheckText(text, false);
    }
    for (auto v : info.xy10) {
        if (v > 1023 || edid::To10000(v) > 9990) {
            std::abort();
        }
    }
    if (edid::Serials(data, size).size() > info.serialTexts.size() + 1) {
        std::abort();
    }
    return 0;
}
