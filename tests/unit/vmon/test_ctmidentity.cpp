// Serials of display-pipeline monitors: the EDID's, unless an earlier output
// of the server already has it; then one of the output's own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "libpanelctl/model/ctmstate.h"
#include "tests/support/cfakectmdriver.h"

namespace {

// The id and the name set apart two outputs that carry the same EDID bytes.
ctm::CtmOutput Output(int screen, std::uint32_t id, const std::string& name,
                      const std::vector<std::uint8_t>& edid)
{
    ctm::CtmOutput o;
    o.screen = screen;
    o.output = id;
    o.name = name;
    o.connected = true;
    o.hasCtm = true;
    o.edid = edid;
    return o;
}

// An empty serialText makes the number the serial, in decimal: 77 becomes "77".
std::vector<std::uint8_t> Edid(const std::string& serialText, std::uint32_t number,
                               const std::string& model = "PANEL")
{
    hwtest::FakeEdid e;
    e.serialText = serialText;
    e.serialNumber = number;
    e.name = model;
    return hwtest::MakeEdid(e);
}

// plain is read with the index of outputs, so both lists need the same length in each case.
struct Case {
    const char* what;
    std::vector<ctm::CtmOutput> outputs;
    std::vector<std::string> plain;  // "" where the serial must be one of its own
};

TEST(CtmIdentity, TwinsGetSerialsOfTheirOwnAndTheFirstKeepsItsSerial)
{
    // The first case walks through the sources of a serial in turn: the EDID's text, then its
    // number, then the output's name. In the others the first output keeps the shared serial and
    // each later one must get another, even if the model names differ or the outputs are on
    // different screens.
    const Case cases[] = {
        {"distinct monitors keep theirs",
         {Output(0, 60, "HDMI-A-0", Edid("AAA00001", 0)), Output(0, 61, "DP-1", Edid("", 77)),
          Output(0, 62, "DP-2", {})},
         {"AAA00001", "77", "DP-2"}},
        {"one EDID on two connectors",
         {Output(0, 60, "HDMI-A-0", Edid("TWIN0001", 0)),
          Output(0, 61, "HDMI-A-1", Edid("TWIN0001", 0))},
         {"TWIN0001", ""}},
        {"one serial text, two models",
         {Output(0, 60, "DP-1", Edid("TWIN0002", 0, "A")),
          Output(0, 61, "DP-2", Edid("TWIN0002", 0, "B")),
          Output(0, 62, "DP-3", Edid("TWIN0002", 0, "C"))},
         {"TWIN0002", "", ""}},
        {"one serial number",
         {Output(0, 60, "DP-1", Edid("", 4242)), Output(0, 61, "DP-2", Edid("", 4242))},
         {"4242", ""}},
        {"no EDID, one output name on two screens",
         {Output(0, 60, "screen", {}), Output(1, 90, "screen", {})},
         {"screen", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AssignIdentities writes into the vector it is given, so it works on a copy and c.outputs
        // stays untouched for the second run below.
        auto outputs = c.outputs;
        ctm::AssignIdentities(outputs);
        std::set<std::string> seen;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // An empty identity means that the output keeps its plain serial, which IdentityOf
            // works out; a filled one takes its place.
            const std::string serial =
                outputs[i].identity.empty() ? ctm::IdentityOf(outputs[i]) : outputs[i].identity;
            if (!c.plain[i].empty()) {
                EXPECT_EQ(serial, c.plain[i]);
                EXPECT_EQ(outputs[i].identity, "");
            } else {
                // IdentityOf goes on giving the shared serial for a twin, so the replacement has
                // to differ from it.
                EXPECT_NE(serial, ctm::IdentityOf(outputs[i]));
                // The state holds the serial in eight bytes, so a longer one would be cut and
                // might match another again. A NUL inside would end it early in the same way.
                EXPECT_LE(serial.size(), 8u);
                EXPECT_EQ(serial.find('\0'), std::string::npos);
            }
            // insert reports false for a serial already in the set, which also catches a
            // replacement that collides with a plain serial.
            EXPECT_TRUE(seen.insert(serial).second) << serial << " given twice";
        }
        // The same outputs give the same serials on every scan.
        auto again = c.outputs;
        // Starting again from outputs with no identity shows that the result depends on the
        // outputs alone and not on an earlier run.
        ctm::AssignIdentities(again);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ(again[i].identity, outputs[i].identity);
        }
    }
}

TEST(CtmIdentity, TheStateOfATwinCarriesItsOwnSerial)
{
    std::vector<ctm::CtmOutput> outputs{Output(0, 60, "DP-1", Edid("TWIN0003", 0)),
                                        Output(0, 61, "DP-2", Edid("TWIN0003", 0))};
    // This has to come before BuildState, which sees one output at a time and cannot tell that
    // another has the same serial.
    ctm::AssignIdentities(outputs);
    for (const auto& o : outputs) {
        auto state = std::make_unique<ctm::CtmState>();
        std::string error;
        ASSERT_TRUE(ctm::BuildState(":0", o, *state, error)) << error;
        // The length is given because a serial of eight characters, such as TWIN0003, leaves no
        // room for a terminator in the field. The c_str() below then cuts a shorter one at its
        // first NUL before comparing.
        const std::string serial(reinterpret_cast<const char*>(state->model.identity), 8);
        EXPECT_EQ(serial.c_str(), o.identity.empty() ? ctm::IdentityOf(o) : o.identity);
    }
}

}  // namespace
