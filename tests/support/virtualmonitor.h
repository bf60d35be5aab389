#pragma once
// Virtual monitors in tests: a bus of the test's own, a monitor plugged in
// with its own side open (what it holds, changes made at the monitor, faults),
// and the fixed-point forms in which it holds a conversion.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/cmatrix.h"
#include "engine/fixedpoint.h"
#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "tests/support/hwtest.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"

namespace hwtest {

// An empty bus of the calling test's own, and the monitor-control library's
// addressing forgotten, so that nothing another test plugged in is seen.
inline void FreshMonitorBus()
{
    setenv("XDG_RUNTIME_DIR", MakeTempDir("run").c_str(), 1);
    QrmRelease();
}

struct VirtualMonitor {
    long number = -1;                           // on the bus
    std::int32_t handle = 0;                    // in libpanelctl, once addressed
    int row = -1;                               // model-table row, once addressed
    std::unique_ptr<vmon::CVmonDevice> device;  // the monitor's own side

    // Plugs one in beside those already on the bus; the program under test
    // finds and addresses it itself.
    static VirtualMonitor Plug(const std::string& profile, const std::string& serial = "SN123456",
                               const std::vector<std::string>& overrides = {})
    {
        VirtualMonitor m;
        std::string error;
        m.number = vmon::AddDevice(vmon::DeviceSpec{profile, serial, overrides, "", ""}, error);
        EXPECT_GT(m.number, 0) << error;
        if (m.number > 0) {
            m.device = vmon::CVmonDevice::Open(vmon::DevicePath(static_cast<unsigned>(m.number)));
        }
        return m;
    }

    vmon::VmonState State() const
    {
        vmon::VmonState s;
        EXPECT_EQ(device->Snapshot(s), vmon::kStatusOk);
        return s;
    }
    // A change at the monitor itself: counts as no host access.
    void Change(const std::function<void(vmon::VmonState&)>& fn) const
    {
        EXPECT_EQ(device->Update([&](vmon::VmonState& s) {
            fn(s);
            return vmon::kStatusOk;
        }),
                  vmon::kStatusOk);
    }
    void FailFeature(int page, int code, std::uint8_t faults) const
    {
        Change([&](vmon::VmonState& s) { vmon::FindFeature(s, page, code)->faults = faults; });
    }
    std::uint64_t Writes() const { return State().hostWrites; }
    std::uint64_t Reads() const { return State().hostReads; }
    // The conversion the panel shows, row by row.
    std::vector<double> Shown() const
    {
        double m[9];
        vmon::ShownMatrix(State(), m);
        return std::vector<double>(m, m + 9);
    }
    void Unplug() const
    {
        std::string error;
        EXPECT_TRUE(vmon::RemoveDevice(static_cast<unsigned>(number), error)) << error;
    }
};

// A fresh bus with just this monitor on it, addressed through libpanelctl:
// its handle and model-table row are set.
inline VirtualMonitor PlugAndAddress(const std::string& profile,
                                     const std::vector<std::string>& overrides = {},
                                     const std::string& serial = "SN123456")
{
    FreshMonitorBus();
    VirtualMonitor m = VirtualMonitor::Plug(profile, serial, overrides);
    EXPECT_EQ(QrmUpdate(), 1);
    EXPECT_EQ(QrmRetrieve(0, &m.handle), QRM_OK);
    // A monitor made to fail its identity read keeps row -1; the test at
    // hand looks at that failure itself.
    std::string first;
    std::string model;
    if (ReadIdentity(m.handle, first, model)) {
        m.row = FindModelRow(m.handle, model);
    }
    return m;
}

// Slot k's matrix (vmon::kMaxSlots = the panel slot) as the monitor holds it.
inline void SetSlot(vmon::VmonState& s, int k, const CMatrix& m)
{
    for (int i = 0; i < 9; ++i) {
        s.slots[k][i] = static_cast<std::int32_t>(std::trunc(m.Data()[i] * vmon::kOneFixed29));
    }
}

// The 16-bit form a monitor of the row takes a conversion in.
inline FixedMatrix16 EncodedConversion(const CMatrix& m, int row)
{
    return FixedEncodeMatrix16(m, MatrixScale(row));
}

// The 16-bit matrix a slot delivers through 0xFF01/210.
inline FixedMatrix16 SlotMatrix16(const vmon::VmonState& s, int slot)
{
    FixedMatrix16 out{};
    for (int i = 0; i < 9; ++i) {
        out[static_cast<size_t>(i)] = static_cast<std::int16_t>(s.slots[slot][i] / 65536);
    }
    return out;
}

// The conversion as the monitor's matrix method holds it: 0xFF00/63 for
// method 0, 0xFF01/2 for method 1, the last slot for method 2.
inline FixedMatrix16 HeldConversion(const vmon::VmonState& s)
{
    FixedMatrix16 out{};
    switch (s.matrixMethod) {
        case 0:
            std::copy(std::begin(s.matrix63), std::end(s.matrix63), out.begin());
            break;
        case 1:
            std::copy(std::begin(s.matrix2), std::end(s.matrix2), out.begin());
            break;
        default:
            out = SlotMatrix16(s, static_cast<int>(s.slotCount) - 1);
    }
    return out;
}

}  // namespace hwtest
