#pragma once
// One connection to the X server for the display pipeline: which RandR
// outputs have a colour transformation matrix ("CTM") that a client may set,
// and writing it (with "DEGAMMA_LUT" and "GAMMA_LUT" where the driver has
// them) in one go. Thread-safe: every call holds the connection's lock.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ctmcodec.h"
#include "platform/x11connection.h"

namespace ctm {

struct CtmOutput {
    int screen = 0;
    std::uint32_t output = 0;  // RandR output id
    std::string name;          // as the driver names it ("HDMI-A-0")
    bool connected = false;
    bool hasCtm = false;
    bool hasLuts = false;  // both DEGAMMA_LUT and GAMMA_LUT
    int degammaEntries = 0;
    int gammaEntries = 0;
    std::vector<std::uint8_t> edid;
    // The monitor's serial when the EDID's would be a twin's (set by whoever
    // knows all outputs); "" when the EDID's own is used.
    std::string identity;
};

enum class WriteResult { Ok, Gone, Failed };

class CCtmDisplay {
public:
    // Null when the display (DISPLAY when name is empty) cannot be reached.
    static std::unique_ptr<CCtmDisplay> Open(const std::string& name = {});
    ~CCtmDisplay();
    CCtmDisplay(const CCtmDisplay&) = delete;
    CCtmDisplay& operator=(const CCtmDisplay&) = delete;

    // ":0" style name of the server (ServerOf).
    const std::string& Server() const { return m_server; }
    bool Broken();

    // Every output of every screen with its pipeline properties.
    std::vector<CtmOutput> ScanOutputs();

    // The output's CTM; false when it has none or the read fails, with gone
    // set when the output or its CTM no longer exists.
    bool ReadCtm(std::uint32_t output, CtmItems& items, bool& gone);

    // Whether both LUTs hold the decode and encode curves of gamma, as
    // WritePipeline leaves them; false (gone set when the output or a LUT no
    // longer exists) when either holds anything else or cannot be read.
    bool CurvesHeld(std::uint32_t output, int degammaEntries, int gammaEntries, double gamma,
                    bool& gone);

    // Writes the CTM and, when lutEntries > 0, both LUTs with the decode and
    // encode curves of gamma, under a server grab so that no client sees half
    // of it; then reads everything back.
    WriteResult WritePipeline(std::uint32_t output, const CtmItems& items, int degammaEntries,
                              int gammaEntries, double gamma);

    xcb_connection_t* Connection() const { return m_connection.get(); }

private:
    CCtmDisplay() = default;
    xcb_atom_t Atom(const char* name);
    bool ReadItems(std::uint32_t output, xcb_atom_t atom, std::uint8_t format,
                   std::vector<std::uint8_t>& bytes, bool& gone);
    // The decode curve (exponent gamma) or the encode curve (1 / gamma),
    // computed once per size.
    const std::vector<std::uint16_t>& Curve(int entries, double exponent);
    bool TablesHold(std::uint32_t output, const std::vector<std::uint16_t>& decode,
                    const std::vector<std::uint16_t>& encode, bool& gone);

    std::mutex m_mutex;
    hwx11::Connection m_connection;
    std::string m_server;
    xcb_atom_t m_ctm = XCB_ATOM_NONE;
    xcb_atom_t m_degamma = XCB_ATOM_NONE;
    xcb_atom_t m_gamma = XCB_ATOM_NONE;
    xcb_atom_t m_degammaSize = XCB_ATOM_NONE;
    xcb_atom_t m_gammaSize = XCB_ATOM_NONE;
    xcb_atom_t m_edid = XCB_ATOM_NONE;
    std::map<std::pair<int, double>, std::vector<std::uint16_t>> m_curves;
};

// The server a display name reaches, read as the connection reads it: ":0",
// ":00", ":0.1", "unix:0", "unix/:0" and "localhost:0" all give ":0". A name
// the connection cannot read is returned as it stands.
std::string ServerOf(const std::string& displayName);

}  // namespace ctm
