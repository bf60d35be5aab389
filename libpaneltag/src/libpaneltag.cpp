// The tag block parser. The kept block is a private copy, so the caller may
// free its buffer right after the parse.
#include "libpaneltag/libpaneltag.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Record {
    std::uint8_t tag;
    std::vector<std::uint8_t> data;
};

std::mutex g_mutex;
bool g_parsed = false;
std::vector<Record> g_records;

constexpr std::size_t kHeaderSize = 4;

}  // namespace

extern "C" {

int QrmpTagParse(const uint8_t* block, const uint16_t* length)
{
    if (!block || !length) {
        return QRMP_E_ARGUMENT;
    }
    const std::size_t n = *length;
    try {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_parsed = false;
        g_records.clear();
        if (n < kHeaderSize || block[0] != 'Q' || block[1] != 'T' || block[2] != 1) {
            return QRMP_E_FORMAT;
        }
        const std::size_t count = block[3];
        std::vector<Record> records;
        records.reserve(count);
        std::size_t pos = kHeaderSize;
        for (std::size_t i = 0; i < count; ++i) {
            if (n - pos < 2) {
                return QRMP_E_TRUNCATED;
            }
            const std::uint8_t tag = block[pos];
            const std::size_t len = block[pos + 1];
            pos += 2;
            if (n - pos < len) {
                return QRMP_E_TRUNCATED;
            }
            records.push_back({tag, std::vector<std::uint8_t>(block + pos, block + pos + len)});
            pos += len;
        }
        g_records = std::move(records);
        g_parsed = true;
        return static_cast<int>(count);
    } catch (const std::bad_alloc&) {
        return QRMP_E_MEMORY;
    }
}

int QrmpGetTagData(const uint32_t* tag, void* value, uint32_t* size)
{
    if (!tag || !value || !size) {
        return QRMP_E_ARGUMENT;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!g_parsed) {
        return QRMP_E_NOT_PARSED;
    }
    for (const auto& r : g_records) {
        if (r.tag != *tag) {
            continue;
        }
        const auto len = static_cast<uint32_t>(r.data.size());
        if (len > *size) {
            *size = len;
            return QRMP_E_TOO_SMALL;
        }
        if (len > 0) {
            std::memcpy(value, r.data.data(), len);
        }
        *size = len;
        return QRMP_OK;
    }
    return QRMP_E_NO_TAG;
}

int QrmpReleaseTagData(void)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_records.clear();
    g_records.shrink_to_fit();
    g_parsed = false;
    return QRMP_OK;
}

}  // extern "C"
