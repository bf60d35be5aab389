// Mutex names reach the shared-memory namespace only in an encoded form:
// names can come from a monitor's identity strings, and no byte of those may
// steer the object to another path.
#include "platform/namedmutex/src/shmname.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/namedmutex/src/sha256.h"

namespace hwnamedmutex {

namespace {

// Object names live in one directory (NAME_MAX 255); keep well below it so
// that the prefix and scope always fit.
constexpr size_t kMaxEncoded = 160;

constexpr std::string_view kGlobal = "Global\\";
constexpr std::string_view kLocal = "Local\\";

bool IsPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string EscapeName(const std::string& text)
{
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsPlain(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    return out;
}

std::string ShmObjectName(const std::string& mutexName, bool* machineWide)
{
    std::string_view rest = mutexName;
    bool global = false;
    if (rest.substr(0, kGlobal.size()) == kGlobal) {
        global = true;
        rest.remove_prefix(kGlobal.size());
    } else if (rest.substr(0, kLocal.size()) == kLocal) {
        rest.remove_prefix(kLocal.size());
    }
    if (machineWide) {
        *machineWide = global;
    }
    // "e" and "h" keep the escaped and the hashed forms apart: an escaped
    // name is never longer than kMaxEncoded, a hashed one is only used when
    // the escaped form would be.
    std::string encoded = "e" + EscapeName(std::string(rest));
    if (encoded.size() > kMaxEncoded) {
        encoded = "h" + Sha256Hex(std::string(rest));
    }
    std::string prefix;
    if (const char* p = std::getenv("HUEWEAVE_SHM_PREFIX")) {
        prefix = EscapeName(p).substr(0, 40);
    }
    const std::string scope = global ? "g" : "u" + std::to_string(geteuid());
    return "/" + prefix + "hwmx." + scope + "." + encoded;
}

}  // namespace hwnamedmutex
