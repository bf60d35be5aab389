// Virtual monitors plugged in and removed reach registered windows as device
// changes that the check reads as the maker's device arriving and leaving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "libdevwatch/libdevwatch.h"
#include "monitor/discovery/monitorhotplug.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"

namespace {

namespace fs = std::filesystem;
using hwtest::CMessageRecorder;
using hwtest::WaitFor;

// The virtual monitors' bus folder, as the program hands it to the watch.
std::string BusDir()
{
    return MonitorHotPlugSources().folders.at(0).path;
}

int CheckOf(const hwtest::SeenMessage& m)
{
    return QrmCheckDeviceChange(m.wParam, reinterpret_cast<LPARAM>(m.record.data()));
}

std::string PathOf(const hwtest::SeenMessage& m)
{
    return std::string(reinterpret_cast<const char*>(m.record.data()) + 28);
}

class HotPlug : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwtest::EnsureCoreApplication();
        WatchMonitorHotPlugs();
    }

    std::string Vmon(const std::vector<std::string>& args)
    {
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string out = r.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
            out.pop_back();
        }
        return out;
    }

    static bool Await(CMessageRecorder& w, size_t count)
    {
        return WaitFor([&] { return w.m_seen.size() >= count; });
    }
};

TEST_F(HotPlug, AVirtualMonitorComesAndGoesForEveryRegisteredWindow)
{
    // Plugged in before anyone listened: not announced later.
    const std::string before = Vmon({"add", "QV-B05", "EARLY"});
    CMessageRecorder dialog;
    CMessageRecorder other;
    CMessageRecorder unregistered;
    ASSERT_EQ(QrmRegisterDevNotify(dialog.GetSafeHwnd()), QRM_OK);
    ASSERT_EQ(QrmRegisterDevNotify(other.GetSafeHwnd()), QRM_OK);

    const std::string number = Vmon({"add", "QV-B05", "SN123"});
    ASSERT_TRUE(Await(dialog, 1));
    ASSERT_TRUE(Await(other, 1));
    EXPECT_EQ(dialog.m_seen[0].message, static_cast<UINT>(WM_DEVICECHANGE));
    EXPECT_EQ(dialog.m_seen[0].wParam, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(CheckOf(dialog.m_seen[0]), QRM_MAKER_ARRIVED);
    EXPECT_EQ(PathOf(dialog.m_seen[0]).rfind("\\\\?\\HID#VID_3A7C&PID_7F01#", 0), 0u)
        << PathOf(dialog.m_seen[0]);

    Vmon({"remove", "@" + number});
    ASSERT_TRUE(Await(dialog, 2));
    EXPECT_EQ(dialog.m_seen[1].wParam, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(CheckOf(dialog.m_seen[1]), QRM_MAKER_REMOVED);
    EXPECT_EQ(PathOf(dialog.m_seen[1]), PathOf(dialog.m_seen[0]));

    // After unregistering, nothing more arrives; the other window still hears.
    EXPECT_EQ(QrmUnregisterDevNotify(dialog.GetSafeHwnd()), QRM_OK);
    Vmon({"remove", "@" + before});
    ASSERT_TRUE(Await(other, 3));
    EXPECT_EQ(CheckOf(other.m_seen[2]), QRM_MAKER_REMOVED);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.m_seen.size(), 2u);
    EXPECT_TRUE(unregistered.m_seen.empty());
    EXPECT_EQ(QrmUnregisterDevNotify(other.GetSafeHwnd()), QRM_OK);
}

TEST_F(HotPlug, OnlyNewAndVanishedDeviceFilesCount)
{
    CMessageRecorder window;
    ASSERT_EQ(QrmRegisterDevNotify(window.GetSafeHwnd()), QRM_OK);
    const std::string bus = BusDir();
    ASSERT_TRUE(fs::is_directory(bus));

    // A device appears complete by rename; its temporary name is no device.
    hwtest::WriteFile(bus + "/.partial", "state");
    fs::rename(bus + "/.partial", bus + "/7.vmon");
    ASSERT_TRUE(Await(window, 1));
    EXPECT_EQ(CheckOf(window.m_seen[0]), QRM_MAKER_ARRIVED);
    EXPECT_NE(PathOf(window.m_seen[0]).find("VMON-7#"), std::string::npos);

    // Changing a device's state, in place or by replacing its file, is no
    // plug; other files are not devices at all.
    hwtest::WriteFile(bus + "/7.vmon", "new state");
    hwtest::WriteFile(bus + "/.next", "newer state");
    fs::rename(bus + "/.next", bus + "/7.vmon");
    hwtest::WriteFile(bus + "/notes.txt", "x");
    fs::remove(bus + "/notes.txt");
    // A plain file whose name ends right counts, and the test can see that
    // the changes above were passed over, not merely slow.
    hwtest::WriteFile(bus + "/8.vmon", "state");
    ASSERT_TRUE(Await(window, 2));
    EXPECT_NE(PathOf(window.m_seen[1]).find("VMON-8#"), std::string::npos);

    fs::remove(bus + "/7.vmon");
    ASSERT_TRUE(Await(window, 3));
    EXPECT_EQ(CheckOf(window.m_seen[2]), QRM_MAKER_REMOVED);
    EXPECT_NE(PathOf(window.m_seen[2]).find("VMON-7#"), std::string::npos);

    // The whole folder going takes its devices with it; a new folder is
    // watched again.
    fs::remove_all(bus);
    ASSERT_TRUE(Await(window, 4));
    EXPECT_EQ(CheckOf(window.m_seen[3]), QRM_MAKER_REMOVED);
    EXPECT_NE(PathOf(window.m_seen[3]).find("VMON-8#"), std::string::npos);
    fs::create_directory(bus);
    chmod(bus.c_str(), 0700);
    // The folder may be picked up a moment after it appears; a device made
    // meanwhile is found by the rescan that follows.
    hwtest::WriteFile(bus + "/9.vmon", "state");
    ASSERT_TRUE(Await(window, 5));
    EXPECT_EQ(CheckOf(window.m_seen[4]), QRM_MAKER_ARRIVED);
    EXPECT_NE(PathOf(window.m_seen[4]).find("VMON-9#"), std::string::npos);
    EXPECT_EQ(window.m_seen.size(), 5u);
    EXPECT_EQ(QrmUnregisterDevNotify(window.GetSafeHwnd()), QRM_OK);
}

// The watch names no device of its own: it sees the folders it is handed,
// each with its own suffix and identity, and nothing else.
TEST_F(HotPlug, TheWatchSeesTheFoldersItIsHandedAndNoOther)
{
    const std::string a = hwtest::MakeTempDir("hotplug-a");
    const std::string b = hwtest::MakeTempDir("hotplug-b");
    HotPlugSources sources;
    sources.folders.push_back({a, ".dev", nullptr, 0x3A7E, 0x0001, "A-"});
    sources.folders.push_back({b, ".box", nullptr, 0x3A7C, 0x0002, "B-"});
    SetHotPlugSources(sources);
    fs::create_directories(BusDir());
    chmod(BusDir().c_str(), 0700);

    CMessageRecorder window;
    ASSERT_EQ(QrmRegisterDevNotify(window.GetSafeHwnd()), QRM_OK);
    hwtest::WriteFile(a + "/1.dev", "state");
    ASSERT_TRUE(Await(window, 1));
    EXPECT_EQ(CheckOf(window.m_seen[0]), QRM_MAKER_ARRIVED);
    EXPECT_EQ(PathOf(window.m_seen[0]).rfind("\\\\?\\HID#VID_3A7E&PID_0001#A-1#", 0), 0u)
        << PathOf(window.m_seen[0]);

    // Another folder's suffix, and the virtual monitors' bus that was not
    // handed over, are no devices; the next device shows they were passed
    // over, not merely slow.
    hwtest::WriteFile(b + "/1.dev", "state");
    hwtest::WriteFile(BusDir() + "/5.vmon", "state");
    hwtest::WriteFile(b + "/2.box", "state");
    ASSERT_TRUE(Await(window, 2));
    EXPECT_EQ(PathOf(window.m_seen[1]).rfind("\\\\?\\HID#VID_3A7C&PID_0002#B-2#", 0), 0u)
        << PathOf(window.m_seen[1]);

    fs::remove(a + "/1.dev");
    ASSERT_TRUE(Await(window, 3));
    EXPECT_EQ(CheckOf(window.m_seen[2]), QRM_MAKER_REMOVED);
    EXPECT_EQ(PathOf(window.m_seen[2]), PathOf(window.m_seen[0]));
    EXPECT_EQ(window.m_seen.size(), 3u);
    EXPECT_EQ(QrmUnregisterDevNotify(window.GetSafeHwnd()), QRM_OK);
    fs::remove(BusDir() + "/5.vmon");
}

}  // namespace
