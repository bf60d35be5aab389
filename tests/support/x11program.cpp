/*
 * Runs the hueweave-vmon and hueweave-sim programs and turns their JSON output into plain int
 * vectors that tests can compare. Held takes a monitor's state from VmonShow through
 * HeldConversion, and Expected gets the same form from SimEncoding. A failed show becomes a null
 * state and then an empty vector, so polling can go on.
 */
#include "tests/support/x11program.h"

#include <gtest/gtest.h>

#include "tests/support/hwtest.h"

namespace hwtest {

using nlohmann::json;

void Vmon(const std::vector<std::string>& args)
{
    const auto r = Run(BinPath("hueweave-vmon"), args);
    ASSERT_EQ(r.exitCode, 0) << (args.empty() ? "" : args[0]) << ": " << r.err;
}

json VmonShow(const std::string& serial)
{
    const auto r = Run(BinPath("hueweave-vmon"), {"show", serial, "--json"});
    if (r.exitCode != 0) {
        return json();
    }
    try {
        return json::parse(r.out);
    } catch (const json::exception&) {
        return json();
    }
}

// The reference points into state or at the static null, so state must outlive it.
const json& Feature(const json& state, int page, int code)
{
    static const json none;
    if (!state.contains("features")) {
        return none;
    }
    for (const auto& f : state.at("features")) {
        if (f.at("page") == page && f.at("code") == code) {
            return f;
        }
    }
    return none;
}

std::vector<int> HeldConversion(const json& state)
{
    if (state.is_null()) {
        return {};
    }
    if (state.at("matrixMethod") == 0) {
        return Feature(state, 0xFF00, 63).at("raw").get<std::vector<int>>();
    }
    const auto& slotList = Feature(state, 0xFF01, 210).at("slots");
    // Stepping back two passes over the panel entry: of four entries, index 2 is the last ordinary
    // slot.
    const auto& panel = slotList.at(slotList.size() - 2);  // the panel slot is listed last
    std::vector<int> out;
    for (const auto& v : panel.at("raw29")) {
        // From 2^29 to 2^13 fixed point: 0x20000000 (1.0) becomes 8192.
        out.push_back(static_cast<int>(v.get<long long>() / 65536));
    }
    return out;
}

std::vector<int> Held(const std::string& serial)
{
    return HeldConversion(VmonShow(serial));
}

std::vector<int> SimEncoding(const std::string& chromaticity, const std::string& gains,
                             const std::string& scale, const std::string& type)
{
    const auto r = Run(BinPath("hueweave-sim"), {"matrix", "--type", type, "--chromaticity",
                                                 chromaticity, "--gains", gains});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // EXPECT_EQ does not return, so without this exit a failed run's output would be parsed.
    if (r.exitCode != 0) {
        return {};
    }
    return json::parse(r.out).at("encoded").at(scale).get<std::vector<int>>();
}

std::vector<int> Expected(const MonitorProfile& m, const std::string& type)
{
    return SimEncoding(m.chromaticity, m.gains, m.scale, type);
}

std::string Text(const std::vector<int>& v)
{
    return json(v).dump();
}

}  // namespace hwtest
