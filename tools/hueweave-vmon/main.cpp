// hueweave-vmon: plugs in, shows, changes and unplugs virtual monitors.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hwversion.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonbytes.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"
#include "tools/hueweave-vmon/vmonjson.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"

namespace {

// The bus folder or a device file could not be used, although the command itself was well formed.
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

// The folder and suffix macros are string literals that the compiler joins with their neighbours,
// so the path shown follows the constants. The limits named in the text, such as mode 0..15, are
// repeated by hand in the command functions and must be kept in step with them.
const char* kUsage =
    "Usage: hueweave-vmon COMMAND [ARGUMENTS]\n"
    "       hueweave-vmon --help\n"
    "       hueweave-vmon --version\n"
    "\n"
    "Virtual monitors for Hueweave. Each is a device file in the bus folder\n"
    "("
    "$XDG_RUNTIME_DIR/" HUEWEAVE_VMON_BUS_FOLDER "/<number>" HUEWEAVE_VMON_DEVICE_SUFFIX
    "); Hueweave drives it\n"
    "as it would drive a real monitor. DEVICE is a serial number, or @N for\n"
    "device number N.\n"
    "\n"
    "Commands:\n"
    "  add PROFILE SERIAL [--display MONITOR] [--x-display DISPLAY] [--set KEY=VALUE]...\n"
    "        plug in a new monitor; prints its device number. SERIAL is 1 to 8\n"
    "        bytes; MONITOR is the RandR monitor (xrandr --listmonitors) it is\n"
    "        shown on, on X display DISPLAY (default: any)\n"
    "  profiles              list the profiles\n"
    "  list [--json]         list the plugged-in monitors (a damaged device file\n"
    "        shows as damaged, with the reason)\n"
    "  show DEVICE [--json]  every feature's value and the matrix the monitor shows\n"
    "  set-mode DEVICE MODE  switch the colour mode (0..15), as at the monitor\n"
    "  set-feature DEVICE PAGE CODE VALUE... [--slot N]\n"
    "        change a feature as at the monitor: a value feature takes one number;\n"
    "        a matrix takes nine integers as the feature holds them (PAGE 0xFF01\n"
    "        CODE 210 or 215 with --slot N, 255 = panel slot); a chromaticity\n"
    "        takes X Y; any other array takes its bytes in hex\n"
    "  menu DEVICE main|information|close   press the monitor's menu buttons\n"
    "  busy DEVICE MS|on|off [--after-write MS]\n"
    "        busy for MS milliseconds, until 'off', or after every write\n"
    "  fail DEVICE PAGE CODE read|write|both|none   make accesses of a feature fail\n"
    "  ready DEVICE yes|no [--noack|--ack]   the ready answer (0xFF00/201)\n"
    "  slow DEVICE MICROSECONDS   every access takes at least this long\n"
    "  remove DEVICE         unplug the monitor (@N removes a damaged one too)\n"
    "\n"
    "Exit status: 0 done, 1 the bus folder or a device file could not be used,\n"
    "2 bad input (also: no such monitor, or the monitor refused the change).\n";

// Thrown to end a command from any depth; main prints the message and returns the code. It does
// not derive from std::exception, so main needs a handler of its own for it.
struct Failure {
    int code;
    std::string message;
};

// Being noreturn lets callers go on without a return or a dummy value after a failed check.
[[noreturn]] void Fail(int code, const std::string& message)
{
    throw Failure{code, message};
}
[[noreturn]] void BadInput(const std::string& message)
{
    Fail(kExitBadInput, message);
}

// Every max passed in this program is at most 0xFFFFFFFF, so the result fits unsigned long even
// where that has 32 bits. The word in what only completes the error message.
unsigned long ParseNumber(const std::string& text, std::uint64_t max, const char* what)
{
    std::uint64_t v = 0;
    if (!vmon::ParseUnsigned(text, max, v)) {
        BadInput(std::string("bad ") + what + " '" + text + "'");
    }
    return static_cast<unsigned long>(v);
}

// Removes "NAME NUMBER" from args and returns the number, or -1 when the
// option is not given.
long TakeNumberOption(std::vector<std::string>& args, const char* name, std::uint64_t max,
                      const char* what)
{
    // Only the first occurrence is taken out; a repeated option stays in args and then counts as
    // an ordinary argument.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) {
            continue;
        }
        if (i + 1 >= args.size()) {
            BadInput(std::string(name) + " needs a value");
        }
        const auto value = static_cast<long>(ParseNumber(args[i + 1], max, what));
        // Both the name and its number go, so the caller can count what is left. For DEVICE 5
        // --after-write 200 the match is at index 2, DEVICE 5 remains and 200 is returned.
        const auto at = args.begin() + static_cast<std::ptrdiff_t>(i);
        args.erase(at, at + 2);
        return value;
    }
    return -1;
}

// One plugged-in monitor, opened. It owns the open device, which is closed when the Target goes
// out of scope.
struct Target {
    unsigned number;
    std::string path;
    std::unique_ptr<vmon::CVmonDevice> device;
};

// The bus folder's devices; a bus folder that must not be used ends the
// command with the reason.
std::vector<vmon::BusEntry> Devices()
{
    std::string error;
    auto devices = vmon::ListDevices(&error);
    if (!error.empty()) {
        Fail(kExitFailure, error);
    }
    return devices;
}

// Resolves DEVICE to exactly one opened monitor or ends the command. No match and an ambiguous
// serial are bad input; a match that cannot be opened is a failure of the device file.
Target FindTarget(const std::string& spec)
{
    const auto devices = Devices();
    // These pointers refer to elements of devices, which must therefore stay alive and unchanged
    // until the function returns.
    std::vector<const vmon::BusEntry*> matches;
    // A leading @ always means a number, so a monitor whose serial begins with @ can only be
    // reached by its device number.
    if (!spec.empty() && spec[0] == '@') {
        const unsigned long n = ParseNumber(spec.substr(1), 999999, "device number");
        for (const auto& e : devices) {
            if (e.number == n) {
                matches.push_back(&e);
            }
        }
    } else {
        for (const auto& e : devices) {
            // A serial is known only from a readable state, so every device is opened here.
            // Damaged ones are passed over without a message and cannot match.
            auto dev = vmon::CVmonDevice::Open(e.path);
            vmon::VmonState s;
            if (dev && dev->Snapshot(s) == vmon::kStatusOk && vmon::IdentitySerial(s) == spec) {
                matches.push_back(&e);
            }
        }
    }
    if (matches.empty()) {
        BadInput("no virtual monitor '" + spec + "' is plugged in");
    }
    // Serials need not be unique on the bus. With the same serial on devices 0 and 3 the message
    // ends in "name one of @0 @3", which can be typed back as DEVICE.
    if (matches.size() > 1) {
        std::string numbers;
        for (const auto* m : matches) {
            numbers += " @" + std::to_string(m->number);
        }
        BadInput("several monitors have serial '" + spec + "'; name one of" + numbers);
    }
    std::string problem;
    // The match by number has not opened the file yet, so this is where a damaged device named by
    // @N is noticed. A match by serial is opened a second time, as the first handle was closed in
    // the loop.
    auto dev = vmon::CVmonDevice::Open(matches[0]->path, &problem);
    if (!dev) {
        Fail(kExitFailure, "device @" + std::to_string(matches[0]->number) + " is damaged (" +
                               problem + "): hueweave-vmon remove @" +
                               std::to_string(matches[0]->number) + " unplugs it");
    }
    return {matches[0]->number, matches[0]->path, std::move(dev)};
}

// Runs fn on the monitor's state through Update and turns the status into an exit code. A monitor
// that is gone or corrupt gives 1; any other status but OK, including one returned by fn itself,
// counts as a refusal and gives 2. The text in what completes "the monitor refused ...".
void Change(Target& t, const std::function<std::int32_t(vmon::VmonState&)>& fn,
            const std::string& what)
{
    const std::int32_t st = t.device->Update(fn);
    if (st == vmon::kStatusGone) {
        Fail(kExitFailure, "the monitor was unplugged");
    }
    if (st == vmon::kStatusCorrupt) {
        Fail(kExitFailure, "the device file of @" + std::to_string(t.number) + " is damaged");
    }
    if (st != vmon::kStatusOk) {
        BadInput("the monitor refused " + what);
    }
}

// Demands the exact number of arguments, so surplus ones are refused as well as missing ones.
void Expect(const std::vector<std::string>& args, std::size_t count, const char* usage)
{
    if (args.size() != count) {
        BadInput(std::string("usage: hueweave-vmon ") + usage);
    }
}

// Sorts the arguments into options and positionals in any order, builds the state in memory and
// only then adds it to the bus. A bad profile or override therefore ends the command before the
// bus is asked for a number.
int CmdAdd(std::vector<std::string> args)
{
    std::string display;
    std::string xDisplay;
    std::vector<std::string> overrides;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, and the loop's own step then passes it. With --set at index 2,
        // the value is read at 3 and the loop continues at 4. The value is taken as it stands,
        // even if it begins with two dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                BadInput(a + " needs a value");
            }
            return args[++i];
        };
        if (a == "--display") {
            display = value();
        } else if (a == "--x-display") {
            xDisplay = value();
        } else if (a == "--set") {
            // --set may be repeated and the overrides keep their order. A repeated --display or
            // --x-display replaces the earlier one.
            overrides.push_back(value());
        } else if (a.rfind("--", 0) == 0) {
            // Only a double dash marks an option; a word with a single dash is kept as a
            // positional argument.
            BadInput("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    Expect(positional, 2, "add PROFILE SERIAL [--display MONITOR] [--set KEY=VALUE]...");
    const vmon::DeviceSpec spec{positional[0], positional[1], overrides, display, xDisplay};
    vmon::VmonState s;
    std::string error;
    if (!vmon::BuildDevice(spec, s, error)) {
        BadInput(error + "\n(profiles and overrides: hueweave-vmon profiles)");
    }
    const long number = vmon::AddDevice(s, error);
    if (number < 0) {
        Fail(kExitFailure, error);
    }
    // The number stands alone on standard output so that a script can read it and use it as @N.
    std::cout << number << "\n";
    return 0;
}

int CmdProfiles(const std::vector<std::string>& args)
{
    Expect(args, 0, "profiles");
    for (const auto& p : vmon::Profiles()) {
        std::printf("%-10s %s\n", p.name.c_str(), p.description.c_str());
    }
    std::printf("\noverrides for add --set:\n%s", vmon::OverrideHelp());
    return 0;
}

// Lists each device, damaged ones included, and still returns 0 when some are damaged. Only a bus
// folder that cannot be used makes the command fail.
int CmdList(const std::vector<std::string>& args)
{
    const bool json = args.size() == 1 && args[0] == "--json";
    if (!args.empty() && !json) {
        BadInput("usage: hueweave-vmon list [--json]");
    }
    // The text is gathered here and printed at the end, so a failure in Devices leaves no
    // half-written JSON on standard output. With no monitors the JSON form is [] and the plain
    // form is empty.
    std::string out = json ? "[" : "";
    bool first = true;
    for (const auto& e : Devices()) {
        std::string problem;
        auto dev = vmon::CVmonDevice::Open(e.path, &problem);
        vmon::VmonState s;
        // A device may open and still fail to give its state. Dropping the handle sends it down
        // the same path as one that did not open, before the unfilled state could be used.
        if (dev && dev->Snapshot(s) != vmon::kStatusOk) {
            dev.reset();
            problem = "cannot be read";
        }
        if (!dev) {
            // Listed, so that it can be removed by its number.
            if (json) {
                out += std::string(first ? "" : ",") + "{\"device\":" + std::to_string(e.number) +
                       ",\"damaged\":" + JsonString(problem) + "}";
            } else {
                out += "@" + std::to_string(e.number) + "\tdamaged: " + problem + "\n";
            }
            // A damaged entry counts for the comma too; without this the next JSON object would
            // follow with no separator.
            first = false;
            continue;
        }
        const std::string serial = vmon::IdentitySerial(s);
        // The names sit in fixed-size fields, so the length is bounded by the field in case no
        // terminating zero is found.
        const std::string profile(s.profile, strnlen(s.profile, sizeof s.profile));
        const std::string monitor(s.displayMonitor,
                                  strnlen(s.displayMonitor, sizeof s.displayMonitor));
        if (json) {
            out += std::string(first ? "" : ",") + "{\"device\":" + std::to_string(e.number) +
                   ",\"serial\":" + JsonString(serial) + ",\"profile\":" + JsonString(profile) +
                   ",\"display\":" + JsonString(monitor) + "}";
        } else {
            out += '@';
            out += std::to_string(e.number);
            // Columns are separated by tabs, and a monitor without a display name gets a dash so
            // that the last column is not empty.
            out += '\t' + JsonString(serial) + '\t' + profile + '\t' +
                   (monitor.empty() ? std::string("-") : monitor) + '\n';
        }
        first = false;
    }
    std::cout << out << (json ? "]\n" : "");
    return 0;
}

int CmdShow(const std::vector<std::string>& args)
{
    // After this check a second argument can only be --json, which is why the size alone selects
    // the output below.
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--json")) {
        BadInput("usage: hueweave-vmon show DEVICE [--json]");
    }
    Target t = FindTarget(args[0]);
    vmon::VmonState s;
    if (t.device->Snapshot(s) != vmon::kStatusOk) {
        Fail(kExitFailure, "cannot read the monitor; its device file may be damaged");
    }
    // The JSON and the printed summary both come from this one snapshot, so the values shown
    // belong to the same moment.
    const std::string json = StateJson(t.number, t.path, s);
    if (args.size() == 2) {
        std::cout << json << "\n";
        return 0;
    }
    double m[9];
    vmon::ShownMatrix(s, m);
    // The precision given to %.*s stops the read at the end of the profile field even when it
    // holds no terminating zero.
    std::printf("device @%u  serial %s  profile %.*s\n", t.number,
                JsonString(vmon::IdentitySerial(s)).c_str(),
                static_cast<int>(strnlen(s.profile, sizeof s.profile)), s.profile);
    std::printf("colour mode %u, matrix method %d\nshown matrix:\n", s.colourMode, s.matrixMethod);
    // The matrix is stored row by row: element m[3 * r + c] is row r, column c, so the middle row
    // is m[3] to m[5].
    for (int r = 0; r < 3; ++r) {
        std::printf("  %s %s %s\n", JsonNumber(m[3 * r]).c_str(), JsonNumber(m[3 * r + 1]).c_str(),
                    JsonNumber(m[3 * r + 2]).c_str());
    }
    std::printf("(--json for every feature)\n");
    return 0;
}

int CmdSetMode(const std::vector<std::string>& args)
{
    Expect(args, 2, "set-mode DEVICE MODE");
    // The mode is checked before the monitor is looked up, so a bad number is reported without
    // opening a device.
    const auto mode = static_cast<std::uint32_t>(ParseNumber(args[1], 15, "colour mode"));
    Target t = FindTarget(args[0]);
    Change(
        t, [&](vmon::VmonState& s) { return vmon::LocalSetValue(s, vmon::kPageMain, 21, mode); },
        "the colour mode");
    return 0;
}

// Reads the feature's kind and length from a snapshot, encodes the values to match, then writes
// them through Change. The snapshot serves only to choose the format and check the input; the
// write acts on the state that Update passes in.
int CmdSetFeature(std::vector<std::string> args)
{
    // Taken out before the count below, so --slot may stand anywhere and is not mistaken for a
    // value. The result -1 means no slot was named, as 0 is a valid one.
    const long slot = TakeNumberOption(args, "--slot", 255, "slot");
    if (args.size() < 4) {
        BadInput("usage: hueweave-vmon set-feature DEVICE PAGE CODE VALUE... [--slot N]");
    }
    int page = 0;
    int code = 0;
    if (!vmon::ParseFeatureId(args[1] + ":" + args[2], page, code)) {
        BadInput("bad feature " + args[1] + " " + args[2] +
                 " (page 0xFF00 or 0xFF01, code 0..255)");
    }
    const std::vector<std::string> values(args.begin() + 3, args.end());
    Target t = FindTarget(args[0]);
    vmon::VmonState snap;
    if (t.device->Snapshot(snap) != vmon::kStatusOk) {
        Fail(kExitFailure, "cannot read the monitor");
    }
    // f points into snap, not into the device, so snap must outlive it, and a change made through
    // f would not reach the monitor.
    const vmon::VmonFeature* f = vmon::FindFeature(snap, page, code);
    if (!f->present) {
        BadInput("the monitor has no feature " + args[1] + ":" + args[2]);
    }
    // Only these two features are stored per slot. Naming a slot for another feature is refused
    // instead of being ignored.
    const bool slotted = page == vmon::kPageExt && (code == 210 || code == 215);
    if (slot >= 0 && !slotted) {
        BadInput("--slot applies to 0xFF01 210 and 215 only");
    }
    if (f->kind == vmon::kKindValue) {
        Expect(values, 1, "set-feature DEVICE PAGE CODE VALUE");
        const auto v = static_cast<std::uint32_t>(ParseNumber(values[0], 0xFFFFFFFFu, "value"));
        Change(
            t, [&](vmon::VmonState& s) { return vmon::LocalSetValue(s, page, code, v); },
            "that value");
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    // Matrix elements are signed integers of 16 or 32 bits depending on the feature, which decides
    // both the accepted range and the spacing of the bytes.
    const bool matrix16 = (page == vmon::kPageMain && code == 63) ||
                          (page == vmon::kPageExt && (code == 2 || code == 210));
    const bool matrix32 = page == vmon::kPageExt && code == 215;
    if (matrix16 || matrix32) {
        if (values.size() != 9) {
            BadInput("a matrix takes nine integers, row-major");
        }
        // Nine elements of two or four bytes each. Element 4, the centre of the matrix, lands at
        // byte 8 in the 16-bit form and at byte 16 in the 32-bit form.
        bytes.resize(matrix16 ? 18 : 36);
        for (std::size_t i = 0; i < 9; ++i) {
            std::int64_t v = 0;
            // The limits are those of the stored type, so the casts below cannot change a value.
            // 32768 is refused for a 16-bit matrix but accepted for a 32-bit one.
            const std::int64_t lo = matrix16 ? -32768 : std::numeric_limits<std::int32_t>::min();
            const std::int64_t hi = matrix16 ? 32767 : std::numeric_limits<std::int32_t>::max();
            if (!vmon::ParseSigned(values[i], lo, hi, v)) {
                BadInput("bad matrix element '" + values[i] + "'");
            }
            if (matrix16) {
                vmon::PutLe16(&bytes[2 * i], static_cast<std::int32_t>(v));
            } else {
                vmon::PutLe32(&bytes[4 * i], static_cast<std::uint32_t>(v));
            }
        }
    } else if (page == vmon::kPageMain && code >= 173 && code <= 176) {
        double x = 0;
        double y = 0;
        if (values.size() != 2 || !vmon::ParseDecimal(values[0], x) ||
            !vmon::ParseDecimal(values[1], y) || x < 0 || x > 1 || y < 0 || y > 1) {
            BadInput("a chromaticity takes X Y, each between 0 and 1");
        }
        bytes.resize(4);
        // Each coordinate is rounded to ten-thousandths, x in the low 16 bits and y in the high
        // ones. For 0.3127 0.329 that is 3127 and 3290, packed as 215616567. The largest value,
        // 10000, fits in 16 bits, so x cannot spill into y.
        vmon::PutLe32(bytes.data(), static_cast<std::uint32_t>(std::lround(x * 10000)) |
                                        (static_cast<std::uint32_t>(std::lround(y * 10000)) << 16));
    } else {
        // The words are joined before parsing, so "01 02" and "0102" mean the same two bytes.
        std::string hex;
        for (const auto& v : values) {
            hex += v;
        }
        if (!vmon::ParseHexBytes(hex, bytes)) {
            BadInput("expected the feature's bytes in hex");
        }
    }
    // Checked for the matrix and chromaticity forms too, since their sizes come from the page and
    // code while the length comes from the monitor. A length below 1 is treated as one byte.
    if (static_cast<long>(bytes.size()) != std::max<long>(f->length, 1)) {
        BadInput("the feature takes " + std::to_string(f->length) + " bytes, not " +
                 std::to_string(bytes.size()));
    }
    Change(
        t,
        [&](vmon::VmonState& s) {
            // The array write goes to the slot selected in the state, so a named slot is selected
            // just for this call and the monitor's own choice is put back afterwards, whether or
            // not the write succeeded.
            const std::uint32_t keep = s.slotSelected;
            if (slotted && slot >= 0) {
                // A slot without storage is refused before the selection changes, so this early
                // return has nothing to restore.
                if (vmon::SlotStorageIndex(s, static_cast<std::uint32_t>(slot)) < 0) {
                    return static_cast<std::int32_t>(vmon::kStatusBadValue);
                }
                s.slotSelected = static_cast<std::uint32_t>(slot);
            }
            const std::int32_t st = vmon::LocalSetArray(s, page, code, bytes.data(),
                                                        static_cast<std::int32_t>(bytes.size()));
            s.slotSelected = keep;
            return st;
        },
        "that value");
    return 0;
}

// Sets which on-screen menu the monitor shows. The word is checked before the device is looked up,
// and BadInput does not return, so screen has a value whenever the change runs.
int CmdMenu(const std::vector<std::string>& args)
{
    Expect(args, 2, "menu DEVICE main|information|close");
    vmon::OsdScreen screen;
    if (args[1] == "main") {
        screen = vmon::kOsdMainMenu;
    } else if (args[1] == "information") {
        screen = vmon::kOsdInformation;
    } else if (args[1] == "close") {
        screen = vmon::kOsdNone;
    } else {
        BadInput("expected main, information or close");
    }
    Target t = FindTarget(args[0]);
    Change(
        t,
        [&](vmon::VmonState& s) {
            s.osdShown = screen;
            return static_cast<std::int32_t>(vmon::kStatusOk);
        },
        "the menu");
    return 0;
}

// Sets two independent things in one update: a time until which the monitor is busy, and a busy
// period after each write. At least one of them must be given.
int CmdBusy(std::vector<std::string> args)
{
    const long afterWrite = TakeNumberOption(args, "--after-write", 600000, "milliseconds");
    if (args.empty() || args.size() > 2 || (args.size() == 1 && afterWrite < 0)) {
        BadInput("usage: hueweave-vmon busy DEVICE MS|on|off [--after-write MS]");
    }
    // -1 means that no time was given and the stored one stays. Zero cannot serve for that, as it
    // is what "off" stores.
    std::int64_t until = -1;
    if (args.size() == 2) {
        if (args[1] == "on") {
            // The largest time stands for no end, so the monitor stays busy until a later command
            // replaces it.
            until = std::numeric_limits<std::int64_t>::max();
        } else if (args[1] == "off") {
            until = 0;
        } else {
            // Milliseconds become nanoseconds: 250 adds 250000000 to the present time. The limit
            // of 600000 gives 600000000000, which needs the 64-bit type. The clock is read before
            // the monitor is looked up, so the search counts towards the period.
            until =
                vmon::NowNs() +
                static_cast<std::int64_t>(ParseNumber(args[1], 600000, "milliseconds")) * 1000000;
        }
    }
    Target t = FindTarget(args[0]);
    Change(
        t,
        [&](vmon::VmonState& s) {
            if (until >= 0) {
                s.busyUntilNs = until;
            }
            // "off" alone leaves this setting as it was; --after-write 0 is needed to store zero
            // here.
            if (afterWrite >= 0) {
                s.busyAfterWriteMs = static_cast<std::uint32_t>(afterWrite);
            }
            return static_cast<std::int32_t>(vmon::kStatusOk);
        },
        "the busy state");
    return 0;
}

int CmdFail(const std::vector<std::string>& args)
{
    Expect(args, 4, "fail DEVICE PAGE CODE read|write|both|none");
    int page = 0;
    int code = 0;
    if (!vmon::ParseFeatureId(args[1] + ":" + args[2], page, code)) {
        BadInput("bad feature " + args[1] + " " + args[2]);
    }
    // Zero is the value for "none", so that word only has to be recognised in the last branch.
    std::uint8_t faults = 0;
    if (args[3] == "read") {
        faults = vmon::kFaultGet;
    } else if (args[3] == "write") {
        faults = vmon::kFaultSet;
    } else if (args[3] == "both") {
        faults = vmon::kFaultGet | vmon::kFaultSet;
    } else if (args[3] != "none") {
        BadInput("expected read, write, both or none");
    }
    Target t = FindTarget(args[0]);
    Change(
        t,
        [&](vmon::VmonState& s) {
            // Looked up in the state being updated, not in an earlier snapshot, so the assignment
            // below changes the monitor. An absent feature returns a status that Change reports as
            // a refusal.
            vmon::VmonFeature* f = vmon::FindFeature(s, page, code);
            if (!f->present) {
                return static_cast<std::int32_t>(vmon::kStatusNoFeature);
            }
            // Replaces the earlier faults instead of adding to them: "read" after "write" leaves
            // only reads failing, and "both" is needed for the two together.
            f->faults = faults;
            return static_cast<std::int32_t>(vmon::kStatusOk);
        },
        "faults on a feature it lacks");
    return 0;
}

int CmdReady(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args.size() > 3) {
        BadInput("usage: hueweave-vmon ready DEVICE yes|no [--noack|--ack]");
    }
    // The answer is 1 for yes and 2 for no, so the initial 0 is not stored: any other word ends
    // the command.
    std::uint32_t value = 0;
    if (args[1] == "yes") {
        value = 1;
    } else if (args[1] == "no") {
        value = 2;
    } else {
        BadInput("expected yes or no");
    }
    // -1 keeps the monitor's present setting, so changing the ready answer alone does not alter
    // whether it is acknowledged.
    int noack = -1;
    if (args.size() == 3) {
        if (args[2] == "--noack") {
            noack = 1;
        } else if (args[2] == "--ack") {
            noack = 0;
        } else {
            BadInput("expected --noack or --ack");
        }
    }
    Target t = FindTarget(args[0]);
    Change(
        t,
        [&](vmon::VmonState& s) {
            s.readyValue = value;
            if (noack >= 0) {
                s.readyNoAck = static_cast<std::uint32_t>(noack);
            }
            return static_cast<std::int32_t>(vmon::kStatusOk);
        },
        "the ready state");
    return 0;
}

int CmdSlow(const std::vector<std::string>& args)
{
    Expect(args, 2, "slow DEVICE MICROSECONDS");
    // The limit is 600000 microseconds, or 0.6 seconds per access. Zero is accepted and removes
    // the added wait.
    const auto us = static_cast<std::uint32_t>(ParseNumber(args[1], 600000, "microseconds"));
    Target t = FindTarget(args[0]);
    Change(
        t,
        [&](vmon::VmonState& s) {
            s.slowAnswerUs = us;
            return static_cast<std::int32_t>(vmon::kStatusOk);
        },
        "the answer time");
    return 0;
}

int CmdRemove(const std::vector<std::string>& args)
{
    Expect(args, 1, "remove DEVICE");
    // By number, a damaged device (which no serial can name) goes too.
    unsigned number = 0;
    // This path only looks for the number in the bus listing and does not open the device, which
    // FindTarget would insist on.
    if (!args[0].empty() && args[0][0] == '@') {
        const unsigned long n = ParseNumber(args[0].substr(1), 999999, "device number");
        bool found = false;
        for (const auto& e : Devices()) {
            found = found || e.number == n;
        }
        // Checked here so that a number not on the bus is bad input with exit status 2, while a
        // removal that goes wrong gives 1.
        if (!found) {
            BadInput("no virtual monitor '" + args[0] + "' is plugged in");
        }
        number = static_cast<unsigned>(n);
    } else {
        // The temporary Target is destroyed at the end of this statement, so its device is closed
        // before the removal below.
        number = FindTarget(args[0]).number;
    }
    std::string error;
    if (!vmon::RemoveDevice(number, error)) {
        Fail(kExitFailure, error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // A missing command prints the usage as an error; asking for help prints the same text on
    // standard output with status 0.
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitBadInput;
    }
    const std::string cmd = args[0];
    // With the command's name gone, args[0] is the first argument of the command, which the
    // functions above rely on.
    args.erase(args.begin());
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (cmd == "--version" || cmd == "-V") {
        std::cout << "hueweave-vmon (Hueweave) " HUEWEAVE_VERSION "\n";
        return 0;
    }
    // Each command returns its own status, and both kinds of exception are turned into a message
    // and an exit code here.
    try {
        if (cmd == "add") {
            return CmdAdd(args);
        }
        if (cmd == "profiles") {
            return CmdProfiles(args);
        }
        if (cmd == "list") {
            return CmdList(args);
        }
        if (cmd == "show") {
            return CmdShow(args);
        }
        if (cmd == "set-mode") {
            return CmdSetMode(args);
        }
        if (cmd == "set-feature") {
            return CmdSetFeature(args);
        }
        if (cmd == "menu") {
            return CmdMenu(args);
        }
        if (cmd == "busy") {
            return CmdBusy(args);
        }
        if (cmd == "fail") {
            return CmdFail(args);
        }
        if (cmd == "ready") {
            return CmdReady(args);
        }
        if (cmd == "slow") {
            return CmdSlow(args);
        }
        if (cmd == "remove") {
            return CmdRemove(args);
        }
        // Reached only when no command matched. It throws, so control does not run past the end of
        // the try block.
        BadInput("unknown command '" + cmd + "' (try --help)");
    } catch (const Failure& f) {
        std::cerr << "hueweave-vmon: " << f.message << "\n";
        return f.code;
    } catch (const std::exception& e) {
        // Errors thrown by the library, such as a failed allocation, are not the user's input and
        // so end with status 1.
        std::cerr << "hueweave-vmon: " << e.what() << "\n";
        return kExitFailure;
    }
}
