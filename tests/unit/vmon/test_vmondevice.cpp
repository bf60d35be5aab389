// Device files in the bus folder: plugging, unplugging, damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cvmondevice.h"
#include "hwtest.h"
#include "vmon.h"
#include "vmonbus.h"
#include "vmonprofile.h"

using namespace vmon;

namespace {

// Every test gets a bus folder of its own.
class VmonBusTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1); }
};

long Plug(const std::string& profile, const std::string& serial)
{
    std::string error;
    const long n = AddDevice(DeviceSpec{profile, serial, {}, "", ""}, error);
    EXPECT_GT(n, 0) << error;
    return n;
}

}  // namespace

TEST_F(VmonBusTest, DeviceFilesAreNumberedNeverNamedAfterTheSerial)
{
    EXPECT_TRUE(ListDevices().empty());
    const long a = Plug("QV-B05", "../../x");
    const long b = Plug("QV-B05", "/etc");
    const auto list = ListDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, BusDir() + "/" + std::to_string(a) + ".vmon");
    EXPECT_EQ(list[1].path, BusDir() + "/" + std::to_string(b) + ".vmon");
    struct stat st {};
    ASSERT_EQ(stat(BusDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing else appeared in the bus folder or above it.
    EXPECT_NE(access((BusDir() + "/../../x").c_str(), F_OK), 0);
}

TEST_F(VmonBusTest, ForeignFilesInTheBusFolderAreIgnored)
{
    Plug("QV-B05", "A");
    hwtest::WriteFile(BusDir() + "/notes.txt", "x");
    hwtest::WriteFile(BusDir() + "/x1.vmon", "x");
    hwtest::WriteFile(BusDir() + "/.new-abc", "x");
    EXPECT_EQ(ListDevices().size(), 1u);
}

TEST_F(VmonBusTest, DamagedFilesAreRefused)
{
    const long n = Plug("QV-B05", "A");
    const std::string good = hwtest::ReadFile(DevicePath(static_cast<unsigned>(n)));
    struct Case {
        const char* what;
        std::string content;
    };
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string badVersion = good;
    badVersion[8] = 9;
    const Case cases[] = {
        {"empty", ""},           {"short", good.substr(0, good.size() - 1)},
        {"long", good + "x"},    {"magic", badMagic},
        {"version", badVersion},
    };
    for (const auto& c : cases) {
        const std::string path = BusDir() + "/900.vmon";
        hwtest::WriteFile(path, c.content);
        EXPECT_EQ(CVmonDevice::Open(path), nullptr) << c.what;
        unlink(path.c_str());
    }
}

TEST_F(VmonBusTest, ACutFileAfterOpeningFailsInsteadOfFaulting)
{
    const long n = Plug("QV-B05", "A");
    auto dev = CVmonDevice::Open(DevicePath(static_cast<unsigned>(n)));
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(truncate(DevicePath(static_cast<unsigned>(n)).c_str(), 100), 0);
    std::uint32_t v = 0;
    EXPECT_EQ(dev->GetValue(kPageMain, 21, &v), kStatusCorrupt);
}

TEST_F(VmonBusTest, RemovingTheFileUnplugs)
{
    const long n = Plug("QV-B05", "A");
    auto dev = CVmonDevice::Open(DevicePath(static_cast<unsigned>(n)));
    ASSERT_NE(dev, nullptr);
    EXPECT_TRUE(dev->IsPlugged());
    std::string error;
    ASSERT_TRUE(RemoveDevice(static_cast<unsigned>(n), error)) << error;
    EXPECT_FALSE(dev->IsPlugged());
    std::uint32_t v = 0;
    EXPECT_EQ(dev->GetValue(kPageMain, 21, &v), kStatusGone);
    EXPECT_FALSE(RemoveDevice(static_cast<unsigned>(n), error));
}

TEST_F(VmonBusTest, RefusedUpdateLeavesTheStateAlone)
{
    const long n = Plug("QV-B05", "A");
    auto dev = CVmonDevice::Open(DevicePath(static_cast<unsigned>(n)));
    ASSERT_NE(dev, nullptr);
    VmonState before;
    ASSERT_EQ(dev->Snapshot(before), kStatusOk);
    EXPECT_EQ(dev->Update([](VmonState& s) {
        s.colourMode = 9;
        return static_cast<std::int32_t>(kStatusBadValue);
    }),
              kStatusBadValue);
    VmonState after;
    ASSERT_EQ(dev->Snapshot(after), kStatusOk);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}
