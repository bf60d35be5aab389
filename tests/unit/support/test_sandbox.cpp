// Every test starts in a sandbox of its own: what one case leaves behind
// (files, environment, process-wide state) the next never sees, in whichever
// order and how often the program runs them (its .whole entry runs it
// shuffled and twice).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/hwtest.h"

namespace {

std::string g_previousSandbox;  // the sandbox the last case ran in
int g_state = 0;                // process-wide state the hook below puts back
int g_resets = 0;

void ResetState()
{
    g_state = 0;
    ++g_resets;
}
const bool kReset = hwtest::AddResetHook("sandbox test state", &ResetState);

// The same checks from every case: nothing of the case before is left.
void ExpectFreshAndLeaveTraces()
{
    const std::string box = hwtest::SandboxDir();
    EXPECT_NE(box, g_previousSandbox);
    if (!g_previousSandbox.empty()) {
        EXPECT_FALSE(std::filesystem::exists(g_previousSandbox)) << "removed after its case";
    }
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(config.rfind(box, 0), 0u) << config;
    EXPECT_FALSE(std::filesystem::exists(config + "/left.txt"));
    EXPECT_EQ(std::getenv("HWTEST_LEFT_BEHIND"), nullptr);
    EXPECT_EQ(g_state, 0);
    EXPECT_GT(g_resets, 0);

    // Traces for the next case to not find.
    hwtest::WriteFile(config + "/left.txt", "x");
    setenv("HWTEST_LEFT_BEHIND", "1", 1);
    unsetenv("XDG_DATA_HOME");
    g_state = 1;
    g_previousSandbox = box;
}

}  // namespace

TEST(SandboxPerTest, First)
{
    ExpectFreshAndLeaveTraces();
}
TEST(SandboxPerTest, Second)
{
    ExpectFreshAndLeaveTraces();
}
TEST(SandboxPerTest, Third)
{
    ASSERT_NE(std::getenv("XDG_DATA_HOME"), nullptr) << "a removed variable is back";
    ExpectFreshAndLeaveTraces();
}
