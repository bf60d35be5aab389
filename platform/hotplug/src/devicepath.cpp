#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/devicenotify.h"

static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) == 28,
              "the path starts 28 bytes into the broadcast");

namespace {

bool KeptAsIs(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

}  // namespace

void HidD_GetHidGuid(GUID* guid)
{
    if (guid) {
        *guid = GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    }
}

std::string HidInterfacePath(uint16_t vendor, uint16_t product, const std::string& instance)
{
    char head[40];
    std::snprintf(head, sizeof head, "\\\\?\\HID#VID_%04X&PID_%04X#", vendor, product);
    std::string path = head;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : instance) {
        if (KeptAsIs(c)) {
            path.push_back(static_cast<char>(c));
        } else {
            path.push_back('%');
            path.push_back(kHex[c >> 4]);
            path.push_back(kHex[c & 0xF]);
        }
    }
    GUID hid;
    HidD_GetHidGuid(&hid);
    return path + "#" + GuidText(hid);
}

std::vector<unsigned char> DeviceInterfaceBroadcast(const GUID& classGuid, const std::string& path)
{
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    std::vector<unsigned char> record(nameOffset + path.size() + 1, 0);
    DEV_BROADCAST_DEVICEINTERFACE_A head{};
    head.dbcc_size = static_cast<uint32_t>(record.size());
    head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    head.dbcc_classguid = classGuid;
    std::memcpy(record.data(), &head, nameOffset);
    std::memcpy(record.data() + nameOffset, path.data(), path.size());
    return record;
}
