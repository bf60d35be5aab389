/*
 * Works out which state file belongs to a display output, what a fresh state holds and how it gets
 * onto disk. EnsureStateFile ties this together: it makes the folder, derives the path from hashes
 * and numbers, builds the initial state and places it unless a matching one is there. For twin
 * outputs to be told apart, AssignIdentities has to run first, as the identity it sets goes into
 * the built state and helps decide whether a file on disk still matches.
 */
#include "libpanelctl/model/ctmstate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "libpanelctl/model/stateio.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"
#include "platform/edid.h"

namespace ctm {

namespace {

constexpr std::size_t kSerialBytes = 8;
constexpr std::size_t kModelBytes = 32;
constexpr std::uint32_t kIdentityLength = 40;

// Red, green, blue and white of sRGB in the x10000 form: what a display
// without a readable EDID, or whose EDID's colours are nonsense, is taken to
// show. The selection dialog recognises them (feature::kAssumedChroma) to say
// so.
constexpr std::uint32_t kDefaultChroma[4][2] = {
    {6400, 3300}, {3000, 6000}, {1500, 600}, {3127, 3290}};

std::string Hex64(std::uint64_t v)
{
    // Sixteen digits and the NUL. Zero padding gives every hash the same width, so 0x2a becomes
    // 000000000000002a.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

void CopyText(char* out, std::size_t size, const std::string& text)
{
    // Zero filling and the size - 1 limit keep the text terminated: a 64-byte field takes at most
    // 63 bytes of it.
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(size - 1, text.size()));
}

std::string SerialOf(const CtmOutput& output)
{
    return output.identity.empty() ? IdentityOf(output) : output.identity;
}

}  // namespace

bool StateHeaderValid(const CtmState& s)
{
    return std::memcmp(s.magic, kStateMagic, sizeof kStateMagic) == 0 &&
           s.version == kStateVersion && s.size == sizeof(CtmState) &&
           vmon::StateProblem(s.model) == nullptr;
}

std::uint64_t Fnv1a(const void* data, std::size_t size)
{
    // With no input bytes this starting value is the result, so outputs without an EDID share one
    // edidHash; screen and output numbers still separate them.
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ p[i]) * 0x100000001b3ull;
    }
    return h;
}

bool StateOfServer(const CtmState& s, const std::string& server)
{
    return s.serverHash == Fnv1a(server.data(), server.size());
}

// Under the identity it has now too: a state made while the output had no
// twin is made again.
bool SameOutput(const CtmState& a, const CtmState& b)
{
    return a.serverHash == b.serverHash && a.screen == b.screen && a.output == b.output &&
           a.edidHash == b.edidHash &&
           vmon::IdentitySerial(a.model) == vmon::IdentitySerial(b.model);
}

bool ReadStateFile(const std::string& path, CtmState& out)
{
    // O_NONBLOCK keeps a FIFO under this name from blocking the open; the type is checked only
    // afterwards.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // out may already be overwritten when the header check below refuses it, so callers must use
    // it only after true.
    const bool read =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size == static_cast<off_t>(sizeof(CtmState)) &&
        pread(fd, &out, sizeof(CtmState), 0) == static_cast<ssize_t>(sizeof(CtmState));
    close(fd);
    return read && StateHeaderValid(out);
}

std::string StateDir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is taken. Otherwise user 1000 gets /tmp/hueweave-ctm-1000.
    if (runtime && *runtime == '/') {
        return std::string(runtime) + "/" + kStateFolder;
    }
    return "/tmp/" + std::string(kStateFolder) + "-" + std::to_string(getuid());
}

bool EnsureStateDir(std::string& error)
{
    const std::string dir = StateDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // EEXIST says only that the name is taken, so type and owner are checked here. lstat does not
    // follow a symbolic link, which therefore fails.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        error = dir + " is not a folder of this user";
        return false;
    }
    return true;
}

std::string ServerPrefix(const std::string& server)
{
    return Hex64(Fnv1a(server.data(), server.size())) + "-";
}

std::string StateFileName(const std::string& server, const CtmOutput& output)
{
    return ServerPrefix(server) + std::to_string(output.screen) + "-" +
           std::to_string(output.output) + "-" +
           Hex64(Fnv1a(output.edid.data(), output.edid.size())) + kStateSuffix;
}

std::string IdentityOf(const CtmOutput& output)
{
    const edid::EdidInfo info = edid::ParseEdid(output.edid.data(), output.edid.size());
    std::string id;
    if (info.valid && !info.serialText.empty()) {
        id = info.serialText;
    } else if (info.valid && info.serialNumber != 0) {
        id = std::to_string(info.serialNumber);
    } else {
        id = output.name;
    }
    // Without a NUL, find gives npos and the whole text stays. A text starting with NUL becomes
    // empty and ends as "output" below.
    id = id.substr(0, id.find('\0'));
    // The identity holds 8 bytes. What tells two monitors of one model (or
    // two outputs of one card) apart is the end of a serial or an output
    // name, so a longer one keeps its last 8.
    if (id.size() > kSerialBytes) {
        // For example ABC1234567 has 10 bytes, so the first 2 go and C1234567 stays.
        id = id.substr(id.size() - kSerialBytes);
    }
    return id.empty() ? std::string("output") : id;
}

void AssignIdentities(std::vector<CtmOutput>& outputs)
{
    std::vector<std::string> taken;
    for (CtmOutput& o : outputs) {
        o.identity.clear();
        const std::string plain = IdentityOf(o);
        std::string id = plain;
        // What tells twins apart is where they are connected and their EDID
        // as a whole; a short hash of those keeps the identity's 8 bytes and
        // a readable start.
        std::string where = std::to_string(o.screen) + "\n" + o.name + "\n";
        where.append(o.edid.begin(), o.edid.end());
        // The plain identity is tried first, so it is kept when no earlier output has it. Each
        // further salt gives another hash, in case the shortened one is taken as well.
        for (std::uint32_t salt = 0; std::find(taken.begin(), taken.end(), id) != taken.end();
             ++salt) {
            const std::string key = where + std::to_string(salt);
            char tail[6];
            std::snprintf(tail, sizeof tail, "~%04x",
                          static_cast<unsigned>(Fnv1a(key.data(), key.size()) & 0xFFFFu));
            // Three bytes of the plain identity and the five of the tail make eight: C1234567 with
            // hash 0x0a3f becomes C12~0a3f.
            id = plain.substr(0, kSerialBytes - 5) + tail;
        }
        if (id != plain) {
            o.identity = id;
        }
        taken.push_back(id);
    }
}

bool BuildState(const std::string& server, const CtmOutput& output, CtmState& s, std::string& error)
{
    // Zeroes the padding and unused fields too, since the struct goes to the file byte for byte.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.magic, kStateMagic, sizeof kStateMagic);
    s.version = kStateVersion;
    s.size = sizeof(CtmState);
    CopyText(s.server, sizeof s.server, server);
    s.serverHash = Fnv1a(server.data(), server.size());
    CopyText(s.outputName, sizeof s.outputName, output.name);
    s.screen = static_cast<std::uint32_t>(output.screen);
    s.output = output.output;
    s.edidHash = Fnv1a(output.edid.data(), output.edid.size());
    if (output.hasLuts) {
        s.degammaEntries = static_cast<std::uint32_t>(output.degammaEntries);
        s.gammaEntries = static_cast<std::uint32_t>(output.gammaEntries);
    }

    vmon::VmonState& m = s.model;
    const std::string serial = SerialOf(output);
    // The profile is the base; the USB ids, identity, chromaticities and slots set below replace
    // its own, so it has to come first.
    if (!vmon::BuildProfile("multistep", serial, m, error)) {
        return false;
    }
    m.usbVendor = kPipelineVendorId;
    m.usbProduct = kPipelineProductId;
    const edid::EdidInfo info = edid::ParseEdid(output.edid.data(), output.edid.size());
    std::string model = info.valid && !info.name.empty() ? info.name : output.name;
    model = model.substr(0, std::min(model.find('\0'), kModelBytes));
    if (!vmon::SetIdentity(m, serial, model, vmon::Padding::Nul, kIdentityLength, error)) {
        return false;
    }
    // All four points come from the EDID or all four from the defaults. A default has x in the low
    // 16 bits and y in the high ones: red is 6400 | (3300 << 16) = 0x0CE41900.
    for (int i = 0; i < 4; ++i) {
        m.chroma[i] = info.coloursUsable
                          ? edid::ChromaFeature(info.xy10[2 * i], info.xy10[2 * i + 1])
                          : kDefaultChroma[i][0] | (kDefaultChroma[i][1] << 16);
    }
    // The pipeline has no panel correction and no white balance of its own:
    // every slot but the conversion's passes colours through.
    for (int k = 0; k <= vmon::kMaxSlots; ++k) {
        // Indices 0, 4 and 8 are the diagonal of a 3x3 matrix stored as nine values, giving the
        // identity.
        for (int i = 0; i < 9; ++i) {
            m.slots[k][i] = (i % 4 == 0) ? vmon::kOneFixed29 : 0;
        }
    }
    m.readyValue = 1;
    return true;
}

std::vector<std::string> ListStateFiles()
{
    std::vector<std::string> names;
    DIR* d = opendir(StateDir().c_str());
    if (!d) {
        return names;
    }
    const std::size_t suffix = std::strlen(kStateSuffix);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > suffix && name[0] != '.' &&
            name.compare(name.size() - suffix, suffix, kStateSuffix) == 0) {
            names.push_back(name);
        }
    }
    closedir(d);
    // readdir returns names in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

bool PlaceStateFile(const std::string& path, const CtmState& state, std::string& error)
{
    const auto there = std::make_unique<CtmState>();
    const auto isThisOutputs = [&] {
        return ReadStateFile(path, *there) && SameOutput(*there, state);
    };
    if (isThisOutputs()) {
        return true;
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    // The temporary file goes into the target's own folder because link and rename work only
    // within one filesystem.
    const std::string temp = vmon::WriteTempFile(dir, &state, sizeof state, "state file", error);
    if (temp.empty()) {
        return false;
    }
    // A state another process linked meanwhile is kept.
    if (link(temp.c_str(), path.c_str()) == 0 || (errno == EEXIST && isThisOutputs())) {
        unlink(temp.c_str());
        return true;
    }
    // Reached when link failed and no matching state is there, for instance with a damaged file
    // under the name; unlike link, rename replaces it in one step.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot place " + path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string EnsureStateFile(const std::string& server, const CtmOutput& output, std::string& error)
{
    if (!EnsureStateDir(error)) {
        return {};
    }
    const std::string path = StateDir() + "/" + StateFileName(server, output);
    auto state = std::make_unique<CtmState>();
    // The state is built even when a file exists, because PlaceStateFile compares the two; an
    // existing match keeps its contents and this one is dropped.
    if (!BuildState(server, output, *state, error) || !PlaceStateFile(path, *state, error)) {
        return {};
    }
    return path;
}

}  // namespace ctm
