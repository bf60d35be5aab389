#pragma once
// One virtual monitor on an otherwise empty bus, addressed through
// libpanelctl, with its own side open for looking at and changing its state.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmatrix.h"
#include "cvmondevice.h"
#include "featureaccess.h"
#include "hwtest.h"
#include "libpanelctl.h"
#include "vmon.h"
#include "vmonbus.h"
#include "vmonmodel.h"
#include "vmonprofile.h"

namespace applytest {

struct Monitor {
    std::int32_t handle = 0;
    int row = -1;
    std::unique_ptr<vmon::CVmonDevice> device;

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
};

// Monitors come and go within one test: every call plugs in a fresh one.
inline Monitor Plug(const std::string& profile, const std::vector<std::string>& overrides = {})
{
    setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
    QrmRelease();
    std::string error;
    const long n = vmon::AddDevice(vmon::DeviceSpec{profile, "SN123456", overrides, "", ""}, error);
    EXPECT_GT(n, 0) << error;
    Monitor m;
    EXPECT_EQ(QrmUpdate(), 1);
    EXPECT_EQ(QrmRetrieve(0, &m.handle), QRM_OK);
    std::string serial;
    std::string model;
    EXPECT_TRUE(ReadIdentity(m.handle, serial, model));
    m.row = FindModelRow(m.handle, model);
    m.device = vmon::CVmonDevice::Open(vmon::DevicePath(static_cast<unsigned>(n)));
    return m;
}

// Slot k's matrix (kMaxSlots = the panel slot) as the monitor holds it.
inline void SetSlot(vmon::VmonState& s, int k, const CMatrix& m)
{
    for (int i = 0; i < 9; ++i) {
        s.slots[k][i] = static_cast<std::int32_t>(std::trunc(m.Data()[i] * vmon::kOneFixed29));
    }
}

inline CMatrix Matrix3(std::initializer_list<double> values)
{
    CMatrix m(3, 3);
    int i = 0;
    for (double v : values) {
        m.Data()[i++] = v;
    }
    return m;
}

}  // namespace applytest
