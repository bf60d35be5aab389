// Device files in the bus folder: plugging, unplugging, damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"
#include "libpanelctl/model/vmonstate.h"
#include "tests/support/hwtest.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"

using namespace vmon;

namespace {

// Every test gets a bus folder of its own.
class VmonBusTest : public ::testing::Test {
protected:
    // The last argument replaces the folder left by the previous test in the same process. setenv
    // copies the string, so the temporary may go.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1); }
};

// Gives back the number that DevicePath and RemoveDevice take. The check is an EXPECT because
// ASSERT macros work only in functions returning void.
long Plug(const std::string& profile, const std::string& serial)
{
    std::string error;
    const long n = AddDevice(DeviceSpec{profile, serial, {}, "", ""}, error);
    EXPECT_GT(n, 0) << error;
    return n;
}

}  // namespace

// Both serials would lead out of the folder if they were used as file names. The list is expected
// in the order of plugging.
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
    // The mask drops the file type bits of st_mode and leaves the permissions: the owner's alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing else appeared in the bus folder or above it.
    EXPECT_NE(access((BusDir() + "/../../x").c_str(), F_OK), 0);
}

TEST_F(VmonBusTest, ForeignFilesInTheBusFolderAreIgnored)
{
    Plug("QV-B05", "A");
    // These three miss the pattern of a number followed by .vmon in different ways: another
    // suffix, a letter before the digits, and a dot name without the suffix.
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
    // The magic starts at byte 0 and the version at byte 8. Each copy changes a single byte, so
    // the size and all other fields stay right.
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string badVersion = good;
    badVersion[8] = 9;
    // One byte too few and one too many are both refused: the size must match exactly.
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

// Touching a memory mapping past the end of its file raises SIGBUS, which would kill the program.
// The cut has to come back as a status instead, although the file was whole when it was opened.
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
    // The device is opened before the file goes, because the point is what an already open one
    // answers: Gone, as distinct from Corrupt for a file that is there but damaged. Removing the
    // same number twice fails.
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
    // Update hands the callback's status back to the caller, and whatever the callback wrote must
    // be dropped unless that status is OK. Mode 9 is itself within the allowed range, so only the
    // returned status can cause the refusal.
    EXPECT_EQ(dev->Update([](VmonState& s) {
        s.colourMode = 9;
        return static_cast<std::int32_t>(kStatusBadValue);
    }),
              kStatusBadValue);
    VmonState after;
    ASSERT_EQ(dev->Snapshot(after), kStatusOk);
    // memcmp compares any padding too, so both snapshots have to be byte copies of the same file
    // contents.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(VmonBusTest, AFileRewrittenWithoutTheLockFailsAndNeverFaults)
{
    // Programs that take no lock (truncate, cp) change the file in the middle
    // of an access; here inside one, so that it always lands there.
    const long n = Plug("QV-B05", "A");
    const std::string path = DevicePath(static_cast<unsigned>(n));
    const std::string good = hwtest::ReadFile(path);
    // A cut to 4096 keeps the magic and version at the start intact, so only a check of the size
    // can notice it. The copy of good has the right size and contents, and the device goes on
    // working with it.
    const struct {
        const char* what;
        std::function<void()> rewrite;
        std::int32_t after;  // what the next access answers
    } cases[] = {
        {"truncate to nothing", [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, kStatusCorrupt},
        {"truncate to a page", [&] { ASSERT_EQ(truncate(path.c_str(), 4096), 0); }, kStatusCorrupt},
        {"cp of another device", [&] { hwtest::WriteFile(path, good); }, kStatusOk},
        {"cp of a longer file", [&] { hwtest::WriteFile(path, good + "x"); }, kStatusCorrupt},
    };
    for (const auto& c : cases) {
        // The previous round left the file rewritten, often as a single byte, so each one starts
        // by restoring it.
        hwtest::WriteFile(path, good);
        auto dev = CVmonDevice::Open(path);
        ASSERT_NE(dev, nullptr) << c.what;
        // The result of this Update is left open on purpose: it may or may not notice the rewrite.
        // What counts is that the write to s after it does not fault and that the next access
        // answers as listed.
        dev->Update([&](VmonState& s) {
            c.rewrite();
            s.colourMode = 3;
            return static_cast<std::int32_t>(kStatusOk);
        });
        std::uint32_t v = 0;
        EXPECT_EQ(dev->GetValue(kPageMain, 21, &v), c.after) << c.what;
        // A second rewrite through the same open device: a good file stays readable, and a damaged
        // one stays refused when it becomes one byte long.
        hwtest::WriteFile(path, c.after == kStatusOk ? good : "x");
        EXPECT_EQ(dev->GetValue(kPageMain, 21, &v), c.after) << c.what;
    }
}

TEST_F(VmonBusTest, ValuesBeyondWhatTheToolsSetMakeAFileDamaged)
{
    const long n = Plug("multistep", "A");
    const std::string path = DevicePath(static_cast<unsigned>(n));
    const std::string good = hwtest::ReadFile(path);
    // A limit is the largest value still accepted. For the tone block it is kToneBlocks - 1
    // because the field is an index, while slotCount is a count and may equal kMaxSlots.
    const struct {
        const char* what;
        std::size_t offset;
        std::uint32_t limit;  // the largest value the tools set
    } cases[] = {
        {"slow answer", offsetof(VmonState, slowAnswerUs), 600000},
        {"busy after write", offsetof(VmonState, busyAfterWriteMs), 600000},
        {"colour mode", offsetof(VmonState, colourMode), 15},
        {"conversion mode", offsetof(VmonState, conversionMode), 255},
        {"identity length", offsetof(VmonState, identityLength), kMaxIdentity},
        {"tag length", offsetof(VmonState, tagLength), kMaxTagBlock},
        {"slot count", offsetof(VmonState, slotCount), kMaxSlots},
        {"tone block", offsetof(VmonState, toneBlockSelected), kToneBlocks - 1},
    };
    for (const auto& c : cases) {
        // For the colour mode this tries 15, which must open, then 16 and 0xFFFFFFFF, which must
        // not. The last would pass as -1 in a signed comparison.
        for (const std::uint32_t value : {c.limit, c.limit + 1, 0xFFFFFFFFu}) {
            std::string bytes = good;
            // The file is the plain image of VmonState, so a member's offset is also its place in
            // the file. Starting from good each time leaves one field changed.
            std::memcpy(&bytes[c.offset], &value, sizeof value);
            hwtest::WriteFile(path, bytes);
            std::string problem;
            auto dev = CVmonDevice::Open(path, &problem);
            if (value == c.limit) {
                EXPECT_NE(dev, nullptr) << c.what << ": " << problem;
            } else {
                EXPECT_EQ(dev, nullptr) << c.what << " " << value;
                EXPECT_NE(problem.find("out of range"), std::string::npos) << problem;
            }
        }
    }
}

TEST_F(VmonBusTest, EveryProfileMakesAnUndamagedFile)
{
    // Ties the limits in StateProblem to the profiles: a new profile with a value beyond them
    // would give a file that Open refuses. StateProblem answers nullptr when it finds nothing
    // wrong.
    for (const auto& p : Profiles()) {
        VmonState s;
        std::string error;
        ASSERT_TRUE(BuildProfile(p.name, "A", s, error)) << error;
        EXPECT_EQ(StateProblem(s), nullptr) << p.name;
    }
}

TEST_F(VmonBusTest, ABusFolderOthersMayEnterIsNotUsed)
{
    Plug("QV-B05", "A");
    // The folder is refused, not repaired: EnsureBusDir leaves the mode as it is and fails, and
    // AddDevice answers a negative number.
    ASSERT_EQ(chmod(BusDir().c_str(), 0777), 0);
    std::string error;
    EXPECT_TRUE(ListDevices(&error).empty());
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    EXPECT_FALSE(EnsureBusDir(error));
    EXPECT_LT(AddDevice(DeviceSpec{"QV-B05", "B", {}, "", ""}, error), 0);
    ASSERT_EQ(chmod(BusDir().c_str(), 0700), 0);
    // The device plugged before is still there once the mode is right. The error text filled by
    // the refusals above must be cleared by a listing that succeeds.
    EXPECT_EQ(ListDevices(&error).size(), 1u);
    EXPECT_TRUE(error.empty()) << error;
}

TEST_F(VmonBusTest, DeviceFilesThatAreNotOurRegularFilesAreSkipped)
{
    const long n = Plug("QV-B05", "A");
    const std::string path = DevicePath(static_cast<unsigned>(n));
    // The link has a proper device name and leads to a good file, so following it would list the
    // same monitor twice.
    ASSERT_EQ(symlink(path.c_str(), (BusDir() + "/77.vmon").c_str()), 0);
    // An ordinary blocking open of a FIFO for reading waits until someone writes, so Open must
    // refuse it without hanging.
    ASSERT_EQ(mkfifo((BusDir() + "/78.vmon").c_str(), 0600), 0);
    auto list = ListDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, path);
    std::string problem;
    EXPECT_EQ(CVmonDevice::Open(BusDir() + "/78.vmon", &problem), nullptr);
    EXPECT_EQ(problem, "not a regular file");
    // The skip leaves the test here, after the checks that any user can run. Changing a file's
    // owner needs privileges.
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a device file to another user";
    }
    // Root can still read the file after this, so the refusal has to come from comparing the owner
    // and not from a failed open.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(ListDevices().empty());
    EXPECT_EQ(CVmonDevice::Open(path, &problem), nullptr);
    EXPECT_EQ(problem, "owned by another user");
}
