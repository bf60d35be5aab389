#pragma once
// Ready-made virtual monitors: one profile per monitor the program knows,
// plus class monitors reached only through their tags, and changes on top.

#include <cstdint>
#include <string>
#include <vector>

#include "libpanelctl/model/vmonstate.h"

namespace vmon {

struct ProfileInfo {
    std::string name;
    std::string description;
};

const std::vector<ProfileInfo>& Profiles();

// A complete initial state for a profile. serial is the identity's first
// string (1 to 8 bytes, no NUL; padded with NULs to 8).
bool BuildProfile(const std::string& profile, const std::string& serial, VmonState& out,
                  std::string& error);

// A monitor to plug in: a profile, its serial, the display it is shown on
// and KEY=VALUE overrides (see OverrideHelp()).
struct DeviceSpec {
    std::string profile;
    std::string serial;
    std::vector<std::string> overrides;
    std::string displayMonitor;  // RandR monitor name, "" = none
    std::string xDisplay;        // X display, "" = any
};
bool BuildDevice(const DeviceSpec& spec, VmonState& out, std::string& error);

// How the model name is padded in the identity feature.
enum class Padding { Nul, Blank, BlankThenNul };

// Rebuilds 0xFF00/53 from a serial and model name: bytes 0-7 the serial,
// then the model name padded to `length` bytes in total.
bool SetIdentity(VmonState& s, const std::string& serial, const std::string& model, Padding padding,
                 std::uint32_t length, std::string& error);

// The first identity string (bytes 0-7) up to its first NUL, and the model
// name as the monitor pads it.
std::string IdentitySerial(const VmonState& s);

// Tag block in the layout libpaneltag reads (see libpaneltag.h): every
// (tag, value) pair as a 4-byte little-endian record.
struct TagValue {
    std::uint8_t tag;
    std::uint32_t value;
};
bool SetTags(VmonState& s, const std::vector<TagValue>& tags, std::string& error);
std::vector<TagValue> DefaultTags(bool usable, bool multistep, bool informationScreen);

// One KEY=VALUE change on top of a profile (see ApplyOverrideHelp()).
bool ApplyOverride(VmonState& s, const std::string& assignment, std::string& error);
const char* OverrideHelp();

// Locale-independent number parsing: decimal, or hex with 0x.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out);
bool ParseSigned(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out);
bool ParseDecimal(const std::string& text, double& out);
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out);

// "0xFF00:21" or "65280:21".
bool ParseFeatureId(const std::string& text, int& page, int& code);

}  // namespace vmon
