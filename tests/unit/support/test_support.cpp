// The test harness itself: every other test relies on its isolation and on
// the private X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/hwtest.h"

TEST(Sandbox, EnvironmentPointsInsideThePrivateFolder)
{
    const std::string box = hwtest::SandboxDir();
    ASSERT_FALSE(box.empty());
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(var);
        // Has to be fatal, because building a std::string from a null pointer below is undefined.
        ASSERT_NE(value, nullptr) << var;
        // Searching backwards from position 0 can match only at index 0, so this is a prefix test.
        EXPECT_EQ(std::string(value).rfind(box, 0), 0u) << var << "=" << value;
    }
}

TEST(Sandbox, RunCapturesOutputAndExitCode)
{
    // Different text on each stream shows up swapped or merged capture.
    const auto r = hwtest::Run("sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(Xvfb, PrivateServerAcceptsRandrMonitors)
{
    hwtest::XvfbServer x(1600, 900);
    ASSERT_TRUE(x.Ok());
    EXPECT_EQ(std::getenv("DISPLAY"), x.Display());
    // Left half of the 1600x900 screen: 800 pixels over 211 mm, 900 over 238 mm, at the origin,
    // tied to no output.
    const auto set = x.Client("xrandr", {"--setmonitor", "left", "800/211x900/238+0+0", "none"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    const auto list = x.Client("xrandr", {"--listmonitors"});
    EXPECT_NE(list.out.find("left"), std::string::npos) << list.out;
}
