#include "libpanelctl/model/gnomeoutputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace ctm {

std::string GnomeServer()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) {
        return {};
    }
    return std::string("gnome-wayland:") + display;
}

namespace {

// GNOME says "0x00" (virtual monitors), "0x00000000" or "unknown" when it
// knows no serial.
bool SerialKnown(const std::string& serial)
{
    if (serial.empty() || serial == "unknown") {
        return false;
    }
    if (serial.size() > 2 && serial.compare(0, 2, "0x") == 0 &&
        serial.find_first_not_of('0', 2) == std::string::npos) {
        return false;
    }
    return true;
}

}  // namespace

std::vector<CtmOutput> GnomeOutputs(const std::vector<GnomeMonitor>& monitors)
{
    std::vector<CtmOutput> outputs;
    for (const GnomeMonitor& m : monitors) {
        CtmOutput o;
        o.screen = 0;
        o.output = static_cast<std::uint32_t>(Fnv1a(m.connector.data(), m.connector.size()));
        o.name = m.connector;
        o.connected = true;
        o.hasCtm = true;
        o.edid = m.edid;
        outputs.push_back(std::move(o));
    }
    AssignIdentities(outputs);
    // Without an EDID, GNOME's serial says who the monitor is better than
    // the connector does, unless another monitor already goes by it.
    std::vector<std::string> taken;
    for (const CtmOutput& o : outputs) {
        taken.push_back(o.identity.empty() ? IdentityOf(o) : o.identity);
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& serial = monitors[i].serial;
        if (!outputs[i].edid.empty() || !SerialKnown(serial)) {
            continue;
        }
        // Like an EDID's, the end of a long serial tells twins apart.
        const std::string id = serial.size() > 8 ? serial.substr(serial.size() - 8) : serial;
        if (std::find(taken.begin(), taken.end(), id) == taken.end()) {
            outputs[i].identity = id;
            taken[i] = id;
        }
    }
    return outputs;
}

std::vector<std::string> SyncGnomeStateFiles(const std::string& server,
                                             const std::vector<CtmOutput>& outputs,
                                             std::string& error)
{
    std::vector<std::string> paths;
    if (server.empty()) {
        error = "no Wayland session";
        return paths;
    }
    const std::string dir = StateDir();
    std::set<std::string> present;
    for (const CtmOutput& o : outputs) {
        std::string why;
        const std::string path = EnsureStateFile(server, o, why);
        if (path.empty()) {
            error = why;
        } else {
            present.insert(path.substr(dir.size() + 1));
        }
        paths.push_back(path);
    }
    // A monitor that went away, or shows another EDID now, is unplugged.
    const std::string prefix = ServerPrefix(server);
    for (const std::string& name : ListStateFiles()) {
        if (name.compare(0, prefix.size(), prefix) == 0 && !present.count(name)) {
            unlink((dir + "/" + name).c_str());
        }
    }
    return paths;
}

}  // namespace ctm
