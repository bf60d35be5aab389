// An output gaining or losing its colour matrix reaches registered windows as
// a device of the maker arriving or leaving, as a monitor plugged in would.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <string>

#include "libdevwatch/libdevwatch.h"
#include "monitor/discovery/monitorhotplug.h"
#include "tests/support/cfakectmdriver.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"

namespace {

using hwtest::CMessageRecorder;
using hwtest::WaitFor;

std::string PathOf(const hwtest::SeenMessage& m)
{
    return std::string(reinterpret_cast<const char*>(m.record.data()) + 28);
}

int CheckOf(const hwtest::SeenMessage& m)
{
    return QrmCheckDeviceChange(m.wParam, reinterpret_cast<LPARAM>(m.record.data()));
}

TEST(CtmHotPlug, AnOutputsMatrixComingAndGoingIsAMonitorArrivingAndLeaving)
{
    setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
    hwtest::EnsureCoreApplication();
    WatchMonitorHotPlugs();
    hwtest::XvfbServer x(1024, 768);
    ASSERT_TRUE(x.Ok());
    hwtest::CFakeCtmDriver driver(x.Display());
    ASSERT_TRUE(driver.Ok());

    CMessageRecorder window;
    ASSERT_EQ(QrmRegisterDevNotify(window.GetSafeHwnd()), QRM_OK);
    hwtest::FakeEdid edid;
    edid.serialText = "HOTPLUG1";
    ASSERT_TRUE(driver.Give(hwtest::DriverKind::Amdgpu, hwtest::MakeEdid(edid)));
    ASSERT_TRUE(WaitFor([&] { return window.m_seen.size() >= 1; }));
    const auto arrival = window.m_seen.at(0);
    EXPECT_EQ(arrival.wParam, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(CheckOf(arrival), QRM_MAKER_ARRIVED);
    const std::string path = PathOf(arrival);
    EXPECT_EQ(path.rfind("\\\\?\\HID#VID_3A7D&PID_7F02#CTM-", 0), 0u) << path;
    EXPECT_EQ(path.find("HOTPLUG1"), std::string::npos) << "no EDID text in a device path";

    // Writes of the matrix itself are no arrivals.
    std::array<std::uint32_t, 18> half{};
    half[0] = 0x80000000u;
    half[8] = 0x80000000u;
    half[16] = 0x80000000u;
    ASSERT_TRUE(driver.SetCtm(half));

    ASSERT_TRUE(driver.Delete("CTM"));
    ASSERT_TRUE(WaitFor([&] { return window.m_seen.size() >= 2; }));
    const auto removal = window.m_seen.at(1);
    EXPECT_EQ(removal.wParam, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(CheckOf(removal), QRM_MAKER_REMOVED);
    EXPECT_EQ(PathOf(removal), path);

    // Another monitor on the same connector (another EDID) is another device.
    ASSERT_TRUE(driver.Give(hwtest::DriverKind::Modesetting, hwtest::MakeEdid(edid)));
    ASSERT_TRUE(WaitFor([&] { return window.m_seen.size() >= 3; }));
    EXPECT_EQ(PathOf(window.m_seen.at(2)), path) << "the same monitor again";
    edid.serialText = "HOTPLUG2";
    ASSERT_TRUE(driver.SetEdid(hwtest::MakeEdid(edid)));
    ASSERT_TRUE(WaitFor([&] { return window.m_seen.size() >= 5; }));
    EXPECT_EQ(CheckOf(window.m_seen.at(3)), QRM_MAKER_REMOVED);
    EXPECT_EQ(CheckOf(window.m_seen.at(4)), QRM_MAKER_ARRIVED);
    EXPECT_NE(PathOf(window.m_seen.at(4)), path);
    // Nothing came between, and nothing comes for a write of the matrix:
    // the next message is the next real change.
    ASSERT_TRUE(driver.SetCtm(half));
    ASSERT_TRUE(driver.Delete("CTM"));
    ASSERT_TRUE(WaitFor([&] { return window.m_seen.size() >= 6; }));
    EXPECT_EQ(CheckOf(window.m_seen.at(5)), QRM_MAKER_REMOVED);
    EXPECT_EQ(PathOf(window.m_seen.at(5)), PathOf(window.m_seen.at(4)));
    EXPECT_EQ(QrmUnregisterDevNotify(window.GetSafeHwnd()), QRM_OK);
}

}  // namespace
