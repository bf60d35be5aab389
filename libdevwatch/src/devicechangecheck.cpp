#include <cstddef>
#include <cstring>
#include <string>

#include "libdevwatch/libdevwatch.h"
#include "platform/devicebroadcast.h"

namespace {

// The maker's USB vendor identifiers as they appear in a device path.
constexpr const char* kVendorIds[] = {"VID_3A7C", "VID_3A7D", "VID_3A7E"};

}  // namespace

int QrmCheckDeviceChange(WPARAM event, LPARAM data)
{
    if (data == 0) {
        return QRM_OTHER;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    DEV_BROADCAST_HDR header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return QRM_OTHER;
    }
    // The path runs to its NUL, but never past the record's own size: a
    // short or unterminated record is read no further than it reaches.
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    if (header.dbch_size <= offset) {
        return QRM_OTHER;
    }
    const char* name = reinterpret_cast<const char*>(bytes + offset);
    std::string path(name, strnlen(name, header.dbch_size - offset));
    for (char& c : path) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    bool maker = false;
    for (const char* id : kVendorIds) {
        maker = maker || path.find(id) != std::string::npos;
    }
    if (maker && event == DBT_DEVICEARRIVAL) {
        return QRM_MAKER_ARRIVED;
    }
    if (maker && event == DBT_DEVICEREMOVECOMPLETE) {
        return QRM_MAKER_REMOVED;
    }
    return QRM_OTHER;
}
