#pragma once
// What the tests that run the real tray program under a private X server ask
// again and again: polling for a state with a deadline, the virtual monitors'
// state as hueweave-vmon prints it, and the encoding hueweave-sim derives for
// a type.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hwwait.h"

namespace hwtest {

// A virtual monitor as hueweave-vmon plugs it in and hueweave-sim describes it.
struct MonitorProfile {
    const char* profile;
    const char* serial;
    const char* display;  // the RandR monitor it is shown on
    const char* chromaticity;
    const char* gains;
    const char* scale;  // the fixed-point form hueweave-sim names
};

// Matrix method 0 (one conversion register) and method 2 (slots), shown on the
// two RandR monitors of ProgramX11Fixture.
inline constexpr MonitorProfile kMethod0{
    "QV-B05", "MON0", "M0", "0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329", "1,1,1", "512"};
inline constexpr MonitorProfile kMethod2{"multistep",
                                         "MON2",
                                         "M1",
                                         "0.68,0.32,0.265,0.69,0.15,0.06,0.3127,0.329",
                                         "1,0.97998046875,0.9599609375",
                                         "8192"};

// hueweave-vmon with these arguments; a failure is a fatal failure of the case.
void Vmon(const std::vector<std::string>& args);

// The monitor's state (null when it is not plugged in or says nothing usable).
nlohmann::json VmonShow(const std::string& serial);

// One feature of a state, null when the monitor has none such.
const nlohmann::json& Feature(const nlohmann::json& state, int page, int code);

// The conversion a monitor holds, in the 16-bit form hueweave-sim prints: the
// conversion register of method 0, the panel's slot of method 2. Empty when it
// is not plugged in.
std::vector<int> HeldConversion(const nlohmann::json& state);
std::vector<int> Held(const std::string& serial);

// The encoding the monitor must hold for a type, as hueweave-sim derives it.
std::vector<int> SimEncoding(const std::string& chromaticity, const std::string& gains,
                             const std::string& scale, const std::string& type);
std::vector<int> Expected(const MonitorProfile& m, const std::string& type);

// A conversion written out for failure messages.
std::string Text(const std::vector<int>& v);

}  // namespace hwtest
