// The tray program on a monitor that is a graphics driver's colour matrix: its
// hot keys switch the output as they switch any monitor, judged by what the X
// server holds in the output's "CTM".
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ctmcodec.h"
#include "settings/cregistry.h"
#include "tests/support/cfakectmdriver.h"
#include "tests/support/hwtest.h"
#include "tests/support/programx11fixture.h"
#include "tests/support/x11program.h"

namespace {

using hwtest::SeenWithin;
using hwtest::WaitFor;

const std::array<std::uint16_t, 8> kPrimaries = {696, 327, 271, 706, 154, 61, 320, 337};

// The type's conversion for these primaries, no gains, at scale 8192.
std::vector<int> Expected(const char* type)
{
    if (std::string(type) == "NA") {
        return {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    }
    std::string chroma;
    for (auto v : kPrimaries) {
        const unsigned x = v * 10000u / 1024u;
        chroma += (chroma.empty() ? "" : ",") + std::to_string(x / 10000) + "." +
                  std::string(4 - std::to_string(x % 10000).size(), '0') +
                  std::to_string(x % 10000);
    }
    return hwtest::SimEncoding(chroma, "1,1,1", "8192", type);
}

// One display on a 1920 wide server, whose colour matrix is the driver's.
class CtmProgram : public hwtest::ProgramX11Fixture {
protected:
    CtmProgram() : ProgramX11Fixture(1920, 1080) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        m_x.Client("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"});
        m_x.Client("xrandr", {"--output", "screen", "--primary"});
        m_driver = std::make_unique<hwtest::CFakeCtmDriver>(m_x.Display());
        ASSERT_TRUE(m_driver->Ok());
        hwtest::FakeEdid edid;
        edid.xy10 = kPrimaries;
        edid.serialText = "CTMKEY01";
        ASSERT_TRUE(m_driver->Give(hwtest::DriverKind::Amdgpu, hwtest::MakeEdid(edid)));
        ASSERT_NO_FATAL_FAILURE(StartTray());
        CRegistry reg;
        ASSERT_TRUE(reg.SetEnableSplash(false));
    }

    // The output's matrix at scale 8192, empty while it has none.
    std::vector<int> HeldMatrix() const
    {
        std::vector<std::uint32_t> items;
        std::vector<int> fixed;
        if (m_driver->Read("CTM", 32, items) && items.size() == 18) {
            for (std::size_t i = 0; i < 18; i += 2) {
                fixed.push_back(
                    static_cast<int>(ctm::DecodeElement(items[i], items[i + 1]) * 8192.0));
            }
        }
        return fixed;
    }

    // The hot keys are grabbed once the program has found its target; until
    // then a key press does nothing, so it is repeated until it takes.
    void FirstSwitch(const char* keys, const std::vector<int>& expected) const
    {
        ASSERT_TRUE(WaitFor([&] {
            Press(keys);
            return SeenWithin(std::chrono::seconds(1), [&] { return HeldMatrix() == expected; });
        })) << keys
            << " never switched the output";
    }

    std::unique_ptr<hwtest::CFakeCtmDriver> m_driver;
};

TEST_F(CtmProgram, HotKeysSwitchTheOutputsMatrix)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram("CTMKEY01"));

    const auto expectedD = Expected("D");
    ASSERT_NO_FATAL_FAILURE(FirstSwitch("shift+ctrl+alt+F3", expectedD));
    EXPECT_EQ(m_driver->DriverComplaints(), "");

    for (const auto& [keys, type] :
         {std::pair{"shift+ctrl+alt+F2", "P"}, std::pair{"shift+ctrl+alt+F4", "T"},
          std::pair{"shift+ctrl+alt+F5", "NA"}}) {
        SCOPED_TRACE(type);
        const auto expected = Expected(type);
        ASSERT_NO_FATAL_FAILURE(Press(keys));
        EXPECT_TRUE(WaitFor([&] { return HeldMatrix() == expected; })) << "for the key " << keys;
    }
    std::vector<std::uint32_t> lut;
    ASSERT_TRUE(m_driver->Read("DEGAMMA_LUT", 16, lut));
    ASSERT_EQ(lut.size(), 4096u * 4);
    EXPECT_GT(lut[4 * 2048], 0u);
    EXPECT_LT(lut[4 * 2048], 32768u) << "the decode curve, not a straight line";
    StopProgram(SIGTERM);
}

TEST_F(CtmProgram, HotKeysKeepSwitchingWhenTheStateFileIsRemoved)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram("CTMKEY01"));
    const auto expectedD = Expected("D");
    ASSERT_TRUE(WaitFor([&] {
        Press("shift+ctrl+alt+F3");
        return SeenWithin(std::chrono::seconds(1), [&] { return HeldMatrix() == expectedD; });
    })) << "the deutan key never switched the output";

    const std::filesystem::path dir =
        std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "hueweave-ctm";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(std::filesystem::remove(files[0]));

    for (const auto& [keys, type] :
         {std::pair{"shift+ctrl+alt+F2", "P"}, std::pair{"shift+ctrl+alt+F4", "T"}}) {
        SCOPED_TRACE(type);
        const auto expected = Expected(type);
        ASSERT_NO_FATAL_FAILURE(Press(keys));
        EXPECT_TRUE(WaitFor([&] { return HeldMatrix() == expected; })) << "for the key " << keys;
    }
    EXPECT_TRUE(std::filesystem::exists(files[0])) << "the state is back under its name";
    StopProgram(SIGTERM);
}

TEST_F(CtmProgram, AnotherClientRewritingTheMatrixIsUndoneEveryTime)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram("CTMKEY01"));
    const auto expectedD = Expected("D");
    ASSERT_NO_FATAL_FAILURE(FirstSwitch("shift+ctrl+alt+F3", expectedD));

    // Another client keeps setting its own matrix (half the identity), each
    // time right after the program put its type back, before the next poll.
    std::array<std::uint32_t, 18> foreign{};
    for (std::size_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(ctm::EncodeElement(i % 4 == 0 ? 0.5 : 0.0, foreign[2 * i], foreign[2 * i + 1]));
    }
    ASSERT_TRUE(m_driver->SetCtm(foreign));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(WaitFor([&] { return HeldMatrix() == expectedD; }))
            << "not put back after the other client's write";
        ASSERT_TRUE(m_driver->SetCtm(foreign));
        ASSERT_NE(HeldMatrix(), expectedD);
    }
    EXPECT_TRUE(WaitFor([&] { return HeldMatrix() == expectedD; }))
        << "the other client's last matrix stayed";
    EXPECT_EQ(m_driver->DriverComplaints(), "");
    StopProgram(SIGTERM);
}

}  // namespace
