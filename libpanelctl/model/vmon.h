#pragma once
// The virtual monitor: names and numbers that other parts share with it.
//
// A virtual monitor is a file "<number>.vmon" in the bus folder
// $XDG_RUNTIME_DIR/hueweave-vmon/. Creating the file plugs the monitor in,
// removing it unplugs it. The number is allocated by whoever adds the device;
// nothing a monitor reports (serial, model name) ever becomes part of a path.
//
// The C macros serve C code and shell-level tools; C++ code uses the
// constants in namespace vmon.

#define HUEWEAVE_VMON_USB_VENDOR_ID 0x3A7C
#define HUEWEAVE_VMON_USB_PRODUCT_ID 0x7F01
#define HUEWEAVE_VMON_BUS_FOLDER "hueweave-vmon"
#define HUEWEAVE_VMON_DEVICE_SUFFIX ".vmon"

#ifdef __cplusplus
#include <cstdint>
#include <string>

namespace vmon {

inline constexpr std::uint16_t kUsbVendorId = HUEWEAVE_VMON_USB_VENDOR_ID;
inline constexpr std::uint16_t kUsbProductId = HUEWEAVE_VMON_USB_PRODUCT_ID;
inline constexpr const char* kBusFolderName = HUEWEAVE_VMON_BUS_FOLDER;
inline constexpr const char* kDeviceSuffix = HUEWEAVE_VMON_DEVICE_SUFFIX;

// Answers of the device to one feature access, as the USB side sees them.
enum Status : std::int32_t {
    kStatusOk = 0,
    // The read went through but the monitor did not acknowledge it; the value
    // is still delivered. The ready query counts this as a read.
    kStatusNoAck = static_cast<std::int32_t>(0x80000017u),
    kStatusNoFeature = static_cast<std::int32_t>(0x80000021u),
    kStatusBadLength = static_cast<std::int32_t>(0x80000022u),
    kStatusBadAccess = static_cast<std::int32_t>(0x80000023u),
    kStatusBadValue = static_cast<std::int32_t>(0x80000024u),
    kStatusFailed = static_cast<std::int32_t>(0x80000025u),   // injected fault
    kStatusGone = static_cast<std::int32_t>(0x80000026u),     // unplugged
    kStatusCorrupt = static_cast<std::int32_t>(0x80000027u),  // device file unusable
};

}  // namespace vmon
#endif
