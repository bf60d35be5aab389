// The tray program on a monitor that is a graphics driver's colour matrix: its
// hot keys switch the output as they switch any monitor, judged by what the X
// server holds in the output's "CTM".
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cfakectmdriver.h"
#include "cregistry.h"
#include "ctmcodec.h"
#include "hwchild.h"
#include "hwtest.h"

namespace {

using nlohmann::json;

template <class Pred>
bool WaitFor(Pred pred, int timeoutMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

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
    const auto r =
        hwtest::Run(hwtest::BinPath("hueweave-sim"),
                    {"matrix", "--type", type, "--chromaticity", chroma, "--gains", "1,1,1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out).at("encoded").at("8192").get<std::vector<int>>();
}

TEST(CtmProgram, HotKeysSwitchTheOutputsMatrix)
{
    hwtest::XvfbServer x(1920, 1080);
    ASSERT_TRUE(x.Ok());
    x.Client("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"});
    x.Client("xrandr", {"--output", "screen", "--primary"});
    hwtest::CFakeCtmDriver driver(x.Display());
    ASSERT_TRUE(driver.Ok());
    hwtest::FakeEdid edid;
    edid.xy10 = kPrimaries;
    edid.serialText = "CTMKEY01";
    ASSERT_TRUE(driver.Give(hwtest::DriverKind::Amdgpu, hwtest::MakeEdid(edid)));

    hwtest::Child tray("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                  "--height", "24", "--SetDockType", "true"});
    ASSERT_TRUE(tray.Started());
    {
        CRegistry reg;
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetTargetSerial("CTMKEY01"));
    }
    hwtest::Child program(hwtest::BinPath("hueweave"), {});
    ASSERT_TRUE(program.Started());

    const auto held = [&] {
        std::vector<std::uint32_t> items;
        std::vector<int> fixed;
        if (driver.Read("CTM", 32, items) && items.size() == 18) {
            for (std::size_t i = 0; i < 18; i += 2) {
                fixed.push_back(
                    static_cast<int>(ctm::DecodeElement(items[i], items[i + 1]) * 8192.0));
            }
        }
        return fixed;
    };
    // The hot keys are grabbed once the program has found its target; until
    // then a key press does nothing, so it is repeated until it takes.
    const auto expectedD = Expected("D");
    ASSERT_TRUE(WaitFor(
        [&] {
            x.Client("xdotool", {"key", "shift+ctrl+alt+F3"});
            return WaitFor([&] { return held() == expectedD; }, 1000);
        },
        60000))
        << "the deutan key never switched the output";
    EXPECT_EQ(driver.DriverComplaints(), "");

    for (const auto& [keys, type] :
         {std::pair{"shift+ctrl+alt+F2", "P"}, std::pair{"shift+ctrl+alt+F4", "T"},
          std::pair{"shift+ctrl+alt+F5", "NA"}}) {
        SCOPED_TRACE(type);
        const auto expected = Expected(type);
        ASSERT_EQ(x.Client("xdotool", {"key", keys}).exitCode, 0);
        EXPECT_TRUE(WaitFor([&] { return held() == expected; })) << "for the key " << keys;
    }
    std::vector<std::uint32_t> lut;
    ASSERT_TRUE(driver.Read("DEGAMMA_LUT", 16, lut));
    ASSERT_EQ(lut.size(), 4096u * 4);
    EXPECT_GT(lut[4 * 2048], 0u);
    EXPECT_LT(lut[4 * 2048], 32768u) << "the decode curve, not a straight line";
    program.Kill(SIGTERM);
    program.Wait();
}

}  // namespace
