#pragma once
// A display-pipeline monitor's state, shared between processes as a virtual
// monitor's is: a file per output in a private folder under $XDG_RUNTIME_DIR,
// read and written under an exclusive flock. The monitor's
// features are those of the virtual monitor's multistep model; what that
// model shows is what the output's CTM holds.
//
// File names are built from numbers only (hashes of the server name and the
// EDID, the screen and output numbers), so nothing a monitor, the X server or
// DISPLAY holds can shape a path.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "libpanelctl/model/vmonstate.h"
#include "platform/cctmdisplay.h"

namespace ctm {

inline constexpr char kStateMagic[8] = {'H', 'W', 'C', 'T', 'M', '\0', '\0', '\x01'};
inline constexpr std::uint32_t kStateVersion = 2;
inline constexpr const char* kStateFolder = "hueweave-ctm";
inline constexpr const char* kStateSuffix = ".ctm";

// The display pipeline's pseudo USB identity: device-change broadcasts of its
// monitors carry VID_3A7D&PID_7F02, which the device-change check counts as
// one of the maker's devices.
inline constexpr std::uint16_t kPipelineVendorId = 0x3A7D;
inline constexpr std::uint16_t kPipelineProductId = 0x7F02;

struct CtmState {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;
    // ServerOf(DISPLAY), NUL-terminated, cut to 63 bytes: for people
    // reading a listing. The hash of the whole name is what tells servers
    // apart, so no name is too long to be found again.
    char server[64];
    std::uint64_t serverHash;
    std::uint32_t screen;
    std::uint32_t output;
    char outputName[64];  // NUL-terminated, for people reading a listing
    std::uint64_t edidHash;
    std::uint32_t degammaEntries;  // 0 = no look-up tables
    std::uint32_t gammaEntries;
    // The LUTs hold the curves since the last write: a type switch then
    // sends the 18 items of the matrix alone. Cleared when the server is
    // found to have put its own matrix back, as it does with its own LUTs.
    std::uint32_t lutsInPlace;
    // The output shows something other than the model: a matrix someone
    // else set, or one left without its curves. Cleared by the next write,
    // which then goes to the output even when the model shows what it
    // showed.
    std::uint32_t pipelineStale;
    vmon::VmonState model;
};

static_assert(std::is_trivially_copyable_v<CtmState>);
static_assert(sizeof(CtmState) % 8 == 0);

// Our header, and a model the virtual monitor's reader would accept.
bool StateHeaderValid(const CtmState& s);

// 64-bit FNV-1a.
std::uint64_t Fnv1a(const void* data, std::size_t size);

// The state belongs to the server of this ServerOf name.
bool StateOfServer(const CtmState& s, const std::string& server);

// Both states describe one output: one server, screen, output and EDID.
bool SameOutput(const CtmState& a, const CtmState& b);

// The file at path holds a complete state (our header, a model the virtual
// monitor's reader accepts), copied to out; false when it is missing, not a
// regular file of this user, of another size or damaged.
bool ReadStateFile(const std::string& path, CtmState& out);

// Puts the state under path unless a complete state of the same output is
// there already (then that one stays, as another process made it): written
// completely under a temporary name and linked into place, so no one sees
// half a state and two processes placing one at once end up with one;
// whatever else stands under the name is replaced.
bool PlaceStateFile(const std::string& path, const CtmState& state, std::string& error);

// $XDG_RUNTIME_DIR/hueweave-ctm, or a private folder below /tmp.
std::string StateDir();
bool EnsureStateDir(std::string& error);

// The state file's name for an output of a server: "<server hash>-<screen>-
// <output>-<EDID hash>.ctm", hexadecimal and decimal digits only.
std::string StateFileName(const std::string& server, const CtmOutput& output);
// The prefix every state file of one server's outputs starts with.
std::string ServerPrefix(const std::string& server);

// The initial state of a monitor on this output: the multistep model with
// identity, chromaticities and name from the EDID, an identity panel slot,
// no white-balance gains, always ready.
bool BuildState(const std::string& server, const CtmOutput& output, CtmState& out,
                std::string& error);

// The identity's first string: the EDID's serial text, else its serial
// number in decimal, else the output name; at most 8 bytes, up to a NUL.
std::string IdentityOf(const CtmOutput& output);

// Gives every output after the first of a server whose IdentityOf would
// repeat an earlier one's its own identity (CtmOutput::identity), made from
// the screen, the connector and the whole EDID, so that two monitors with one
// serial, or two outputs without EDID of one name, are two targets. The first
// in the given order keeps the plain one.
void AssignIdentities(std::vector<CtmOutput>& outputs);

// Names of the state files in the folder ("*.ctm"), sorted.
std::vector<std::string> ListStateFiles();

// Makes sure a state file for the output exists (PlaceStateFile with the
// initial state). Returns its path, or "".
std::string EnsureStateFile(const std::string& server, const CtmOutput& output, std::string& error);

}  // namespace ctm
