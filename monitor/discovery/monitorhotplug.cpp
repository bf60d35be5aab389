#include "monitor/discovery/monitorhotplug.h"

#include <cstring>

#include "libpanelctl/model/ctmstate.h"
#include "libpanelctl/model/vmon.h"
#include "vmon/vmonbus.h"

HotPlugSources MonitorHotPlugSources()
{
    HotPlugSources sources;
    HotPlugFolder bus;
    bus.path = vmon::BusDir();
    bus.suffix = vmon::kDeviceSuffix;
    bus.ensure = [] {
        std::string error;
        return vmon::EnsureBusDir(error);
    };
    bus.vendor = vmon::kUsbVendorId;
    bus.product = vmon::kUsbProductId;
    bus.instancePrefix = "VMON-";
    sources.folders.push_back(std::move(bus));
    // Each monitor of the display pipeline by the name of its state file:
    // digits only, and a new name when the output shows another monitor.
    sources.outputs.name = [](const std::string& server, const ctm::CtmOutput& output) {
        std::string name = ctm::StateFileName(server, output);
        name.resize(name.size() - std::strlen(ctm::kStateSuffix));
        return name;
    };
    sources.outputs.vendor = ctm::kPipelineVendorId;
    sources.outputs.product = ctm::kPipelineProductId;
    sources.outputs.instancePrefix = "CTM-";
    return sources;
}

void WatchMonitorHotPlugs()
{
    SetHotPlugSources(MonitorHotPlugSources());
}
