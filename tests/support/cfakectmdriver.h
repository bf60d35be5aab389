#pragma once
// What a graphics driver gives a RandR output, on an X server that runs no
// driver (Xvfb): the colour pipeline's properties, created and changed through
// RandR like any client may, and the checks the driver makes on what clients
// write into them.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hwtest {

enum class DriverKind {
    Modesetting,  // "CTM" only
    Amdgpu,       // "DEGAMMA_LUT", "CTM", "GAMMA_LUT" and the two sizes
};

struct FakeEdid {
    // Red x, y, green x, y, blue x, y, white x, y in 1/1024.
    std::array<std::uint16_t, 8> xy10{655, 338, 307, 614, 154, 61, 320, 337};
    std::string name = "FAKE PANEL";
    std::string serialText;  // "" = no serial descriptor
    std::uint32_t serialNumber = 0;
};

// A 128-byte base block with the header, the chromaticities and the
// descriptors asked for.
std::vector<std::uint8_t> MakeEdid(const FakeEdid& e);

class CFakeCtmDriver {
public:
    static constexpr int kLutEntries = 4096;

    // The first output of the display's screen.
    explicit CFakeCtmDriver(const std::string& display, int screen = 0);
    ~CFakeCtmDriver();
    CFakeCtmDriver(const CFakeCtmDriver&) = delete;
    CFakeCtmDriver& operator=(const CFakeCtmDriver&) = delete;

    bool Ok() const { return m_output != 0; }
    std::uint32_t Output() const { return m_output; }

    // The properties a driver of this kind creates, at their power-on values
    // (identity matrix, straight LUTs), and the EDID when given.
    bool Give(DriverKind kind, const std::vector<std::uint8_t>& edid);
    bool SetEdid(const std::vector<std::uint8_t>& edid);
    bool SetCtm(const std::array<std::uint32_t, 18>& items);
    // Straight LUTs, as the driver powers on, and the matrix left as it is:
    // what another client resetting the gamma or a new server shows.
    bool StraightenLuts();
    bool Delete(const char* property);

    // The property's items as the server holds them; false when absent or of
    // another format.
    bool Read(const char* property, std::uint8_t format, std::vector<std::uint32_t>& items);

    // What the driver would refuse among the values it holds now: a CTM that
    // is not 18 items of format 32, LUTs that are not their size times 4
    // items of format 16. "" when it takes everything.
    std::string DriverComplaints();

    // Changes of the colour pipeline's properties on the output since the
    // last call (the server's own notifications).
    int PipelineChanges();

private:
    xcb_atom_t Atom(const char* name);
    bool SetItems(const char* property, std::uint8_t format,
                  const std::vector<std::uint32_t>& values);

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    std::uint32_t m_output = 0;
    std::uint8_t m_randrEvents = 0;
};

}  // namespace hwtest
