// The program's polling thread on a display-pipeline monitor: a matrix the X
// server put back on its own is a change behind the program's back, and the
// type can then be applied again.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "libmonlock/libmonlock.h"
#include "libpanelctl/libpanelctl.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "monitor/discovery/cpollingthread.h"
#include "platform/ctmcodec.h"
#include "tests/support/cfakectmdriver.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"
#include "windows/vocab/uwm.h"

namespace {

using namespace std::chrono_literals;
using hwtest::WaitFor;

TEST(CtmPolling, AMatrixPutBackByTheServerIsReportedAndAppliedAgain)
{
    setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
    hwtest::EnsureCoreApplication();
    hwtest::XvfbServer x(1024, 768);
    ASSERT_TRUE(x.Ok());
    hwtest::CFakeCtmDriver driver(x.Display());
    ASSERT_TRUE(driver.Ok());
    hwtest::FakeEdid edid;
    edid.serialText = "POLL0001";
    ASSERT_TRUE(driver.Give(hwtest::DriverKind::Amdgpu, hwtest::MakeEdid(edid)));
    const auto sim = [](const char* type) {
        return hwtest::Run(hwtest::BinPath("hueweave-sim"),
                           {"apply", "--serial", "POLL0001", "--type", type});
    };
    ASSERT_EQ(sim("T").exitCode, 0);

    ASSERT_EQ(QMLInit(), 0);
    ASSERT_EQ(QrmUpdate(), 1);
    std::int32_t device = 0;
    ASSERT_EQ(QrmRetrieve(0, &device), QRM_OK);
    std::string serial;
    std::string model;
    ASSERT_TRUE(ReadIdentity(device, serial, model));
    const int row = FindModelRow(device, model);
    ASSERT_EQ(row, kMultistepRow);

    hwtest::CMessageRecorder window;
    const auto count = [&](UINT message) {
        return std::count_if(window.m_seen.begin(), window.m_seen.end(),
                             [&](const auto& m) { return m.message == message; });
    };
    CPollingThread thread;
    thread.SetCyclePeriodForTest(10ms);
    ASSERT_TRUE(thread.StartPolling(device, row, window.GetSafeHwnd(), 0, serial, model));
    ASSERT_TRUE(WaitFor([&] { return count(UWM_MONITOR_READY) >= 3; }));
    EXPECT_EQ(count(UWM_MATRIX_CHANGED), 0) << "the monitor shows what it was given";

    // A hot-plug or a switch of virtual terminals: the driver's power-on
    // values; then someone else's straight LUTs under the matrix.
    const std::function<bool()> resets[] = {
        [&] { return driver.Give(hwtest::DriverKind::Amdgpu, hwtest::MakeEdid(edid)); },
        [&] { return driver.StraightenLuts(); }};
    const auto decode = ctm::CurveItems(4096, 2.2);
    for (const auto& reset : resets) {
        SCOPED_TRACE(&reset == &resets[0] ? "power-on values" : "straight LUTs");
        const auto seen = count(UWM_MATRIX_CHANGED);
        ASSERT_TRUE(reset());
        ASSERT_TRUE(WaitFor([&] { return count(UWM_MATRIX_CHANGED) > seen; }));

        // What the controller then does: the current type once more. The
        // poll here runs every 10 ms and holds the monitor's short lock for
        // each cycle, so the command line may find it held and is run again,
        // as a user would.
        hwtest::RunResult r;
        ASSERT_TRUE(WaitFor([&] {
            r = sim("T");
            return r.err.find("is locked by another application") == std::string::npos;
        }));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
        std::vector<std::uint32_t> items;
        ASSERT_TRUE(driver.Read("CTM", 32, items));
        ctm::CtmItems identity = ctm::IdentityItems();
        EXPECT_FALSE(std::equal(items.begin(), items.end(), identity.begin()));
        ASSERT_TRUE(driver.Read("DEGAMMA_LUT", 16, items));
        EXPECT_TRUE(std::equal(items.begin(), items.end(), decode.begin(), decode.end()))
            << "the decode curve is back";
        EXPECT_EQ(driver.DriverComplaints(), "");
        // The poll sees the conversion back before the next reset.
        ASSERT_TRUE(WaitFor([&] { return count(UWM_MATRIX_CHANGED) > seen + 1; }));
    }
    thread.Stop();
    QMLRelease();
}

}  // namespace
