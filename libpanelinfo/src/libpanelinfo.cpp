// The exported calls over the last scan of the displays. Virtual monitors
// are matched by the display they name, as a real one is by its EDID.
#include "libpanelinfo/libpanelinfo.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "libpanelctl/model/cctmstatefile.h"
#include "libpanelctl/model/ctmstate.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonprofile.h"
#include "platform/cctmdisplay.h"
#include "platform/displays.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"

using hwdisplays::Display;

namespace {

std::mutex g_mutex;
bool g_scanned = false;
std::vector<Display> g_displays;
std::string g_xDisplay;

int Rescan()
{
    g_scanned = true;
    return hwdisplays::ScanDisplays(g_displays, g_xDisplay) ? 0 : QRK_E_DISPLAY;
}

void EnsureScanned()
{
    if (!g_scanned) {
        Rescan();
    }
}

void Fill(const Display& d, std::size_t index, MonitorInfo* info)
{
    info->left = d.left;
    info->top = d.top;
    info->width = d.width;
    info->height = d.height;
    info->primary = d.primary ? 1 : 0;
    info->index = static_cast<std::int32_t>(index);
    info->colorDepth = d.depth;
    std::strncpy(info->name, d.name.c_str(), sizeof info->name - 1);
    info->name[sizeof info->name - 1] = '\0';
}

int FillFound(std::size_t index, MonitorInfo* info)
{
    Fill(g_displays[index], index, info);
    return QRK_FOUND;
}

// The display a virtual monitor with this serial names, or -1.
long VirtualMonitorDisplay(const std::string& serial)
{
    for (const auto& e : vmon::ListDevices()) {
        auto dev = vmon::CVmonDevice::Open(e.path);
        vmon::VmonState s;
        if (!dev || dev->Snapshot(s) != vmon::kStatusOk || vmon::IdentitySerial(s) != serial) {
            continue;
        }
        const std::string x(s.xDisplay, strnlen(s.xDisplay, sizeof s.xDisplay));
        const std::string monitor(s.displayMonitor,
                                  strnlen(s.displayMonitor, sizeof s.displayMonitor));
        if (monitor.empty() || (!x.empty() && ctm::ServerOf(x) != ctm::ServerOf(g_xDisplay))) {
            continue;
        }
        for (std::size_t i = 0; i < g_displays.size(); ++i) {
            if (g_displays[i].name == monitor) {
                return static_cast<long>(i);
            }
        }
    }
    return -1;
}

// The display showing the output of a display-pipeline monitor with this
// serial, or -1: such a monitor is its output, so no EDID match is needed.
long PipelineMonitorDisplay(const std::string& serial)
{
    const std::string server = ctm::ServerOf(g_xDisplay);
    for (const auto& name : ctm::ListStateFiles()) {
        auto file = ctm::CCtmStateFile::Open(ctm::StateDir() + "/" + name);
        ctm::CtmState s;
        if (!file || file->Snapshot(s) != vmon::kStatusOk ||
            vmon::IdentitySerial(s.model) != serial || !ctm::StateOfServer(s, server)) {
            continue;
        }
        for (std::size_t i = 0; i < g_displays.size(); ++i) {
            const auto& outputs = g_displays[i].outputs;
            if (std::find(outputs.begin(), outputs.end(), s.output) != outputs.end()) {
                return static_cast<long>(i);
            }
        }
    }
    return -1;
}

int BySerial(MonitorInfo* info)
{
    const std::string serial(info->serial, strnlen(info->serial, sizeof info->serial));
    if (serial.empty()) {
        return QRK_E_NONE;
    }
    const long pipeline = PipelineMonitorDisplay(serial);
    if (pipeline >= 0) {
        return FillFound(static_cast<std::size_t>(pipeline), info);
    }
    for (std::size_t i = 0; i < g_displays.size(); ++i) {
        const auto& s = g_displays[i].serials;
        if (std::find(s.begin(), s.end(), serial) != s.end()) {
            return FillFound(i, info);
        }
    }
    const long v = VirtualMonitorDisplay(serial);
    if (v >= 0) {
        return FillFound(static_cast<std::size_t>(v), info);
    }
    // One display and nothing contradicting: it may well be this monitor,
    // but only the user can say so.
    if (g_displays.size() == 1 && g_displays[0].serials.empty()) {
        Fill(g_displays[0], 0, info);
        return QRK_CANDIDATE;
    }
    return QRK_E_NONE;
}

long Overlap(const Display& d, const QrkRect& r)
{
    const long w = std::min<long>(d.left + d.width, r.right) - std::max<long>(d.left, r.left);
    const long h = std::min<long>(d.top + d.height, r.bottom) - std::max<long>(d.top, r.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

int AtPoint(long x, long y, MonitorInfo* info)
{
    for (std::size_t i = 0; i < g_displays.size(); ++i) {
        const Display& d = g_displays[i];
        if (x >= d.left && x < static_cast<long>(d.left) + d.width && y >= d.top &&
            y < static_cast<long>(d.top) + d.height) {
            return FillFound(i, info);
        }
    }
    return QRK_E_NONE;
}

}  // namespace

extern "C" {

int QrkFindMonitors(int* count, int /*flags*/)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    const int r = Rescan();
    if (count) {
        *count = static_cast<int>(g_displays.size());
    }
    return r;
}

int QrkGetMonitorInfo(int index, MonitorInfo* info, int mode)
{
    if (!info) {
        return QRK_E_ARGUMENT;
    }
    try {
        std::lock_guard<std::mutex> guard(g_mutex);
        EnsureScanned();
        if (mode == 0) {
            if (index < 0 || static_cast<std::size_t>(index) >= g_displays.size()) {
                return QRK_E_NONE;
            }
            const Display& d = g_displays[static_cast<std::size_t>(index)];
            if (!d.serials.empty()) {
                std::strncpy(info->serial, d.serials.front().c_str(), sizeof info->serial - 1);
            }
            return FillFound(static_cast<std::size_t>(index), info);
        }
        if (mode == 1) {
            return BySerial(info);
        }
        return QRK_E_ARGUMENT;
    } catch (...) {
        return QRK_E_NONE;
    }
}

int QrkGetMonitorInfoFromPoint(int x, int y, MonitorInfo* info)
{
    if (!info) {
        return QRK_E_ARGUMENT;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    EnsureScanned();
    return AtPoint(x, y, info);
}

int QrkGetMonitorInfoFromRect(QrkRect rect, MonitorInfo* info)
{
    if (!info) {
        return QRK_E_ARGUMENT;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    EnsureScanned();
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return AtPoint(rect.left, rect.top, info);
    }
    long best = 0;
    long bestIndex = -1;
    for (std::size_t i = 0; i < g_displays.size(); ++i) {
        const long o = Overlap(g_displays[i], rect);
        if (o > best) {
            best = o;
            bestIndex = static_cast<long>(i);
        }
    }
    if (bestIndex < 0) {
        return QRK_E_NONE;
    }
    return FillFound(static_cast<std::size_t>(bestIndex), info);
}

}  // extern "C"
