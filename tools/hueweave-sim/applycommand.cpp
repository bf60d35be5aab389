// hueweave-sim apply: what a type request does to a monitor, without the
// tray program, so that scripts can switch a monitor.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/apply/typerequest.h"
#include "engine/cparameter.h"
#include "libmonlock/libmonlock.h"
#include "libpanelctl/libpanelctl.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/csettingstandard.h"
#include "tools/hueweave-sim/simcommand.h"
#include "tools/hueweave-sim/softwareconversion.h"

namespace {

const OptionSpec kOptions[] = {
    {"serial", "S", "the monitor's serial number (the first identity string)", true},
    {"type", "P|D|T|NA", "simulation type to show; NA shows the screen unconverted", true},
    kDegreeOption,
    {"help", "", "show this help"},
};

const char* const kTypeNames[kSimulationTypeCount] = {"protan", "deutan", "tritan", "Original"};

// Identity strings come from the device: shown with every byte that is not
// plain printable ASCII escaped.
std::string Printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return "\"" + out + "\"";
}

// The lock library reads identity strings as C strings.
std::string AsCString(const std::string& text)
{
    return std::string(text.c_str());
}

class ApplyFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one attached monitor with the serial asked for, and its model-table
// row, read under the monitor access guard.
TargetMonitor FindMonitor(const std::string& serial)
{
    const std::int32_t count = QrmUpdate();
    if (count < 0) {
        throw ApplyFailure("the attached monitors cannot be listed");
    }
    CMonitorAccessGuard guard;
    TargetMonitor found;
    int matches = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        TargetMonitor t;
        if (QrmRetrieve(i, &t.device) < 0 || !ReadIdentity(t.device, t.first, t.second)) {
            continue;
        }
        if (AsCString(t.first) == serial) {
            found = t;
            ++matches;
        }
    }
    if (matches == 0) {
        throw ApplyFailure("no attached monitor has the serial " + Printable(serial) +
                           " (hueweave-vmon list shows the virtual ones; an X11 output with "
                           "a driver's CTM goes by its EDID serial or its name)");
    }
    if (matches > 1) {
        throw ApplyFailure(std::to_string(matches) + " attached monitors have the serial " +
                           Printable(serial) + "; unplug all but one");
    }
    found.row = FindModelRow(found.device, found.second);
    return found;
}

// The lock library's handle table for the lifetime of the command.
class CLockLibrary {
public:
    CLockLibrary() { QMLInit(); }
    ~CLockLibrary() { QMLRelease(); }
    CLockLibrary(const CLockLibrary&) = delete;
    CLockLibrary& operator=(const CLockLibrary&) = delete;
};

int Apply(const std::string& serial, SimulationType type, int degree)
{
    const TargetMonitor t = FindMonitor(serial);
    const std::string monitor = "monitor " + Printable(AsCString(t.first));
    if (t.row < 0) {
        throw ApplyFailure(monitor + " (model " + Printable(t.second) +
                           ") cannot show a simulation: Hueweave does not know this model");
    }
    if (AsCString(t.first).empty() || AsCString(t.second).empty()) {
        throw ApplyFailure(monitor + " reports no identity to lock it by");
    }
    CLockLibrary library;
    CSettingStandard store;
    CParameter parameter;
    const TypeRequestResult result = RequestType(t, type, store, parameter, degree);

    const std::string what = std::string(kTypeNames[type]) + " (Type" +
                             std::string(SimulationTypeLetter(type)) + ") on " + monitor;
    switch (result) {
        case TypeRequestResult::Written:
            std::printf("written: %s\n", what.c_str());
            return kExitOk;
        case TypeRequestResult::Unchanged:
            std::printf("unchanged: %s already shows it\n", what.c_str());
            return kExitOk;
        case TypeRequestResult::Locked:
            throw ApplyFailure(monitor +
                               " is locked by another application that is talking to it; try "
                               "again later");
        case TypeRequestResult::Conflicting:
            throw ApplyFailure(
                "another application that drives these monitors is running; Hueweave leaves "
                "the monitor alone until it ends");
        case TypeRequestResult::NotReady:
            throw ApplyFailure(monitor + " is not ready to take a conversion; try again later");
        case TypeRequestResult::NotLoaded:
            throw ApplyFailure("the parameters could not be loaded from " + monitor +
                               " (it was busy or a read failed); nothing was written");
        case TypeRequestResult::Unusable:
            throw ApplyFailure(
                "the parameters give no usable conversion (check the vertices and "
                "chromaticities in params.ini and the monitor's panel chromaticities); nothing "
                "was written");
        case TypeRequestResult::OutOfRange:
            throw ApplyFailure(
                "the matrix has an element the monitor's fixed-point form cannot hold "
                "(check params.ini); nothing was written");
        case TypeRequestResult::UnknownRow:
            throw ApplyFailure(monitor + " has no matrix method");
        case TypeRequestResult::ModeFailed:
            throw ApplyFailure("cannot switch " + monitor + " to colour mode " +
                               std::to_string(GetModelRow(t.row)->colourMode));
        case TypeRequestResult::NotCommitted:
            throw ApplyFailure("wrote " + what + ", but the monitor did not store its colour mode");
        case TypeRequestResult::NotRecorded:
            // The settings store said why on the standard error.
            throw ApplyFailure("wrote " + what + ", but could not record it as \"TypeCurrent\"");
        case TypeRequestResult::Ignored:
            // This command has no rules of its own that could ignore it.
        case TypeRequestResult::WriteFailed:
            break;
    }
    throw ApplyFailure("writing the conversion to " + monitor + " failed");
}

int RunApply(const ParsedOptions& options)
{
    if (!options.operands.empty()) {
        throw UsageError("unexpected argument \"" + options.operands.front() + "\"");
    }
    // Both are there: main checks the required options.
    const std::string serial = *options.Get("serial");
    if (serial.empty()) {
        throw UsageError("--serial is required");
    }
    // An ApplyFailure reaches main, which reports it and exits with 1.
    return Apply(serial, ParseSimulationType(*options.Get("type"), "--type"), ParseDegree(options));
}

}  // namespace

const SimCommand kApplyCommand = {
    "apply",  "switch a monitor to a simulation type as a type request of the tray program does",
    "",       kOptions,
    RunApply,
};
