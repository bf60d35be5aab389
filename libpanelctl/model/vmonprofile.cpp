#include "libpanelctl/model/vmonprofile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonbytes.h"
#include "libpanelctl/model/vmonmodel.h"

namespace vmon {

namespace {

constexpr std::uint32_t kDefaultIdentityLength = 40;
constexpr std::uint32_t kSerialBytes = 8;
constexpr std::uint32_t kToneMaximum = 1023;

struct Chroma {
    double x[4];
    double y[4];
};

// Panels of the three families: red, green, blue, white.
constexpr Chroma kChromaStandard = {{0.6400, 0.3000, 0.1500, 0.3127},
                                    {0.3300, 0.6000, 0.0600, 0.3290}};
constexpr Chroma kChromaWide = {{0.6800, 0.2650, 0.1500, 0.3127}, {0.3200, 0.6900, 0.0600, 0.3290}};
constexpr Chroma kChromaAdobe = {{0.6400, 0.2100, 0.1500, 0.3127},
                                 {0.3300, 0.7100, 0.0600, 0.3290}};

struct ProfileDef {
    const char* name;
    const char* model;  // exactly as the monitor reports it, before padding
    const char* description;
    int method;
    std::uint32_t conversionMode;
    bool usable;
    bool multistep;
    bool information;
    bool preMatrix;
    const Chroma* chroma;
    std::uint8_t firstBlock;
    std::uint8_t lastBlock;
};

constexpr ProfileDef kProfiles[] = {
    {"external", "QV-X200", "monitor of the external direct-matrix class, found by its tags", 0, 5,
     true, false, false, false, &kChromaStandard, 4, 15},
    {"QV-B05", "QV-B05", "direct-matrix monitor", 0, 5, true, false, false, false, &kChromaStandard,
     4, 15},
    {"QV-B04", "QV-B04", "direct-matrix monitor", 0, 5, true, false, false, false, &kChromaStandard,
     4, 15},
    {"QV-B03", "QV-B03", "direct-matrix monitor", 0, 5, true, false, false, false, &kChromaStandard,
     4, 15},
    {"QV-B02", "QV-B02", "direct-matrix monitor", 0, 5, true, false, false, false, &kChromaStandard,
     4, 15},
    {"QV-B01", "QV-B01", "direct-matrix monitor", 0, 5, true, false, false, false, &kChromaStandard,
     4, 15},
    {"QV-A02", "QV-A02 ", "selector-matrix monitor (name with one trailing blank)", 1, 10, true,
     false, true, false, &kChromaAdobe, 40, 51},
    {"QV-A01", "QV-A01 ", "selector-matrix monitor (name with one trailing blank)", 1, 10, true,
     false, true, false, &kChromaAdobe, 40, 51},
    {"multistep", "QV-M300", "monitor of the multistep-matrix class, found by its tags", 2, 255,
     true, true, false, false, &kChromaWide, 40, 51},
    {"QV-C05", "QV-C05", "multistep monitor with a panel pre-matrix", 2, 255, true, true, false,
     true, &kChromaWide, 40, 51},
    {"QV-C04", "QV-C04", "multistep monitor with a panel pre-matrix", 2, 255, true, true, false,
     true, &kChromaWide, 40, 51},
    {"QV-C03", "QV-C03", "multistep monitor with a panel pre-matrix", 2, 255, true, true, false,
     true, &kChromaWide, 40, 51},
    {"QV-C02", "QV-C02", "multistep monitor with a panel pre-matrix", 2, 255, true, true, false,
     true, &kChromaWide, 40, 51},
    {"QV-C01", "QV-C01", "multistep monitor with a panel pre-matrix", 2, 255, true, true, false,
     true, &kChromaWide, 40, 51},
    {"QV-C06", "QV-C06", "multistep monitor known by name", 2, 255, true, true, false, false,
     &kChromaWide, 40, 51},
    {"notags", "QV-Z10", "monitor whose tags do not mark it usable", 0, 5, false, false, false,
     false, &kChromaStandard, 4, 15},
    {"custom", "QV-CUSTOM", "plain direct-matrix monitor to shape with overrides", 0, 5, true,
     false, false, false, &kChromaStandard, 4, 15},
};

const ProfileDef* FindProfile(const std::string& name)
{
    for (const auto& p : kProfiles) {
        if (name == p.name) {
            return &p;
        }
    }
    return nullptr;
}

void SetFeature(VmonState& s, int page, int code, FeatureKind kind, std::uint8_t access,
                std::uint16_t length)
{
    VmonFeature* f = FindFeature(s, page, code);
    f->present = 1;
    f->kind = kind;
    f->access = access;
    f->faults = 0;
    f->length = length;
}

void SetFixed29(std::int32_t* slot, const double* m)
{
    for (int i = 0; i < 9; ++i) {
        slot[i] = static_cast<std::int32_t>(std::trunc(m[i] * kOneFixed29));
    }
}

void SetIdentity16(std::int16_t* m, std::int16_t one)
{
    for (int i = 0; i < 9; ++i) {
        m[i] = (i % 4 == 0) ? one : 0;
    }
}

std::uint32_t PackChroma(double x, double y)
{
    const auto xi = static_cast<std::uint32_t>(std::lround(x * 10000.0));
    const auto yi = static_cast<std::uint32_t>(std::lround(y * 10000.0));
    return (xi & 0xFFFF) | ((yi & 0xFFFF) << 16);
}

// Identity tone curves: red, green and blue each fill four blocks with 256
// little-endian 16-bit entries up to the tone maximum.
void FillToneBlocks(VmonState& s, std::uint8_t first, std::uint8_t last)
{
    for (int b = first; b <= last && b < kToneBlocks; ++b) {
        const int part = (b - first) % 4;
        for (int e = 0; e < 64; ++e) {
            const int i = part * 64 + e;
            PutLe16(&s.toneBlocks[b][2 * e],
                    static_cast<std::int32_t>(std::lround(i * kToneMaximum / 255.0)));
        }
    }
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos - start));
        if (pos == std::string::npos) {
            break;
        }
        start = pos + 1;
    }
    return parts;
}

bool ParseMatrix(const std::string& text, double* m)
{
    const auto parts = Split(text, ',');
    if (parts.size() != 9) {
        return false;
    }
    for (int i = 0; i < 9; ++i) {
        if (!ParseDecimal(parts[static_cast<std::size_t>(i)], m[i]) || m[i] < -4.0 || m[i] >= 4.0) {
            return false;
        }
    }
    return true;
}

bool ParseFlag(const std::string& text, bool& out)
{
    if (text == "1" || text == "yes" || text == "on" || text == "true") {
        out = true;
        return true;
    }
    if (text == "0" || text == "no" || text == "off" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

// The model name as padded now, without its padding NULs; blanks are kept
// because a trailing blank can belong to the name.
std::string CurrentModel(const VmonState& s)
{
    const std::uint32_t n = std::min<std::uint32_t>(s.identityLength, kMaxIdentity);
    std::string model;
    if (n > kSerialBytes) {
        model.assign(reinterpret_cast<const char*>(s.identity) + kSerialBytes, n - kSerialBytes);
    }
    while (!model.empty() && model.back() == '\0') {
        model.pop_back();
    }
    return model;
}

std::uint32_t ReadTag(const VmonState& s, std::uint8_t tag, bool& found)
{
    found = false;
    const std::uint32_t n = std::min<std::uint32_t>(s.tagLength, kMaxTagBlock);
    if (n < 4 || s.tagBlock[0] != 'Q' || s.tagBlock[1] != 'T') {
        return 0;
    }
    std::uint32_t pos = 4;
    for (int i = 0; i < s.tagBlock[3] && pos + 2 <= n; ++i) {
        const std::uint8_t t = s.tagBlock[pos];
        const std::uint8_t len = s.tagBlock[pos + 1];
        if (pos + 2 + len > n) {
            break;
        }
        if (t == tag && len == 4) {
            found = true;
            return GetLe32(&s.tagBlock[pos + 2]);
        }
        pos += 2 + len;
    }
    return 0;
}

}  // namespace

const std::vector<ProfileInfo>& Profiles()
{
    static const std::vector<ProfileInfo> list = [] {
        std::vector<ProfileInfo> v;
        for (const auto& p : kProfiles) {
            v.push_back({p.name, p.description});
        }
        return v;
    }();
    return list;
}

std::vector<TagValue> DefaultTags(bool usable, bool multistep, bool informationScreen)
{
    return {{4, usable ? (1u << 3) : 0u},
            {7, multistep ? (1u << 4) : 0u},
            {15, informationScreen ? (1u << 14) : 0u}};
}

bool SetTags(VmonState& s, const std::vector<TagValue>& tags, std::string& error)
{
    if (tags.size() > 255 || 4 + tags.size() * 6 > kMaxTagBlock) {
        error = "too many tags";
        return false;
    }
    std::memset(s.tagBlock, 0, sizeof s.tagBlock);
    s.tagBlock[0] = 'Q';
    s.tagBlock[1] = 'T';
    s.tagBlock[2] = 1;
    s.tagBlock[3] = static_cast<std::uint8_t>(tags.size());
    std::uint32_t pos = 4;
    for (const auto& t : tags) {
        s.tagBlock[pos] = t.tag;
        s.tagBlock[pos + 1] = 4;
        PutLe32(&s.tagBlock[pos + 2], t.value);
        pos += 6;
    }
    s.tagLength = pos;
    VmonFeature* f = FindFeature(s, kPageMain, 206);
    f->length = static_cast<std::uint16_t>(pos);
    return true;
}

bool SetIdentity(VmonState& s, const std::string& serial, const std::string& model, Padding padding,
                 std::uint32_t length, std::string& error)
{
    if (serial.empty() || serial.size() > kSerialBytes || serial.find('\0') != std::string::npos) {
        error = "the serial must be 1 to 8 bytes without NUL";
        return false;
    }
    if (length > kMaxIdentity || length < kSerialBytes + model.size()) {
        error = "the identity does not fit " + std::to_string(kMaxIdentity) + " bytes";
        return false;
    }
    std::memset(s.identity, 0, sizeof s.identity);
    std::memcpy(s.identity, serial.data(), serial.size());
    std::memcpy(s.identity + kSerialBytes, model.data(), model.size());
    std::uint32_t pos = kSerialBytes + static_cast<std::uint32_t>(model.size());
    std::uint32_t blanks = 0;
    switch (padding) {
        case Padding::Nul:
            break;
        case Padding::Blank:
            blanks = length - pos;
            break;
        case Padding::BlankThenNul:
            blanks = std::min<std::uint32_t>(4, length - pos);
            break;
    }
    for (std::uint32_t i = 0; i < blanks; ++i) {
        s.identity[pos + i] = ' ';
    }
    s.identityLength = length;
    FindFeature(s, kPageMain, 53)->length = static_cast<std::uint16_t>(length);
    return true;
}

std::string IdentitySerial(const VmonState& s)
{
    const std::uint32_t n =
        std::min<std::uint32_t>(std::min<std::uint32_t>(s.identityLength, kMaxIdentity), 8);
    std::string serial(reinterpret_cast<const char*>(s.identity), n);
    const std::size_t nul = serial.find('\0');
    if (nul != std::string::npos) {
        serial.resize(nul);
    }
    return serial;
}

bool BuildProfile(const std::string& profile, const std::string& serial, VmonState& s,
                  std::string& error)
{
    const ProfileDef* p = FindProfile(profile);
    if (!p) {
        error = "unknown profile '" + profile + "'";
        return false;
    }
    // The tools read "@N" as device number N, so such a serial could never
    // be named.
    if (!serial.empty() && serial[0] == '@') {
        error = "a serial may not start with @ (\"@N\" names device number N)";
        return false;
    }
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.magic, kMagic, sizeof kMagic);
    s.version = kStateVersion;
    s.size = sizeof(VmonState);
    s.usbVendor = kUsbVendorId;
    s.usbProduct = kUsbProductId;
    std::strncpy(s.profile, p->name, sizeof s.profile - 1);

    constexpr std::uint8_t get = kAccessGet;
    constexpr std::uint8_t set = kAccessSet;
    SetFeature(s, kPageMain, 9, kKindValue, get | set, 2);
    SetFeature(s, kPageMain, 15, kKindValue, set, 2);
    SetFeature(s, kPageMain, 21, kKindValue, get | set, 2);
    SetFeature(s, kPageMain, 53, kKindArray, get, kDefaultIdentityLength);
    SetFeature(s, kPageMain, 61, kKindArray, get, 1);
    SetFeature(s, kPageMain, 62, kKindArray, get, kToneBlockSize);
    for (int code = 173; code <= 176; ++code) {
        SetFeature(s, kPageMain, code, kKindArray, get, 4);
    }
    SetFeature(s, kPageMain, 201, kKindValue, get, 4);
    SetFeature(s, kPageMain, 206, kKindArray, get, 0);
    SetFeature(s, kPageMain, 225, kKindArray, set, 2);
    SetFeature(s, kPageExt, 192, kKindValue, get, 4);

    s.matrixMethod = p->method;
    s.conversionMode = p->conversionMode;
    s.hasInformationScreen = p->information ? 1 : 0;
    // Monitors come up in their standard mode (1), not the conversion mode.
    s.colourMode = 1;
    s.committedMode = 1;
    s.readyValue = 1;
    s.statusIdleValue = 0;
    s.statusBusyValue = 256;
    for (int i = 0; i < 4; ++i) {
        s.chroma[i] = PackChroma(p->chroma->x[i], p->chroma->y[i]);
    }
    FillToneBlocks(s, p->firstBlock, p->lastBlock);

    switch (p->method) {
        case 0:
            SetFeature(s, kPageMain, 63, kKindArray, get | set, 18);
            SetIdentity16(s.matrix63, 512);
            break;
        case 1:
            SetFeature(s, kPageExt, 1, kKindArray, set, 1);
            SetFeature(s, kPageExt, 2, kKindArray, get | set, 18);
            SetIdentity16(s.matrix2, 512);
            SetIdentity16(s.matrix2Other, 512);
            break;
        case 2: {
            SetFeature(s, kPageExt, 208, kKindValue, get, 4);
            SetFeature(s, kPageExt, 209, kKindValue, set, 4);
            SetFeature(s, kPageExt, 210, kKindArray, get | set, 18);
            SetFeature(s, kPageExt, 211, kKindValue, get | set, 4);
            SetFeature(s, kPageExt, 212, kKindArray, get, 18);
            SetFeature(s, kPageExt, 215, kKindArray, get | set, 36);
            s.slotCount = 3;
            s.slotFlags = 0b010;
            const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            for (int k = 0; k < kMaxSlots; ++k) {
                SetFixed29(s.slots[k], identity);
            }
            if (p->preMatrix) {
                const double pre[9] = {0.95, 0.04, 0.01, 0.02, 0.96, 0.02, 0.00, 0.03, 0.97};
                SetFixed29(s.slots[kPanelSlotIndex], pre);
                SetFixed29(s.slots[0], pre);
            } else {
                const double panel[9] = {1.0, 0, 0, 0, 0.98, 0, 0, 0, 0.96};
                SetFixed29(s.slots[kPanelSlotIndex], panel);
            }
            break;
        }
        default:
            break;
    }

    if (!SetIdentity(s, serial, p->model, Padding::Nul, kDefaultIdentityLength, error)) {
        return false;
    }
    return SetTags(s, DefaultTags(p->usable, p->multistep, p->information), error);
}

bool BuildDevice(const DeviceSpec& spec, VmonState& s, std::string& error)
{
    if (!BuildProfile(spec.profile, spec.serial, s, error)) {
        return false;
    }
    if (spec.displayMonitor.size() >= sizeof s.displayMonitor ||
        spec.xDisplay.size() >= sizeof s.xDisplay) {
        error = "the display name is too long";
        return false;
    }
    std::memcpy(s.displayMonitor, spec.displayMonitor.data(), spec.displayMonitor.size());
    std::memcpy(s.xDisplay, spec.xDisplay.data(), spec.xDisplay.size());
    for (const auto& o : spec.overrides) {
        if (!ApplyOverride(s, o, error)) {
            return false;
        }
    }
    return true;
}

const char* OverrideHelp()
{
    return "  model=TEXT               model name the monitor reports (padded with NULs)\n"
           "  padding=nul|blank|blank-nul  how the model name is padded\n"
           "  identity-length=N        length of the identity feature (8..128)\n"
           "  identity-hex=HEX         the identity feature's bytes as they stand\n"
           "  mode=N                   current colour mode (0..15)\n"
           "  conversion-mode=N        mode in which a method 0/1 matrix is in force\n"
           "  information-screen=0|1   shows \"Information\" in place of the main menu\n"
           "  tags=T:V,T:V...|none     the tag block's tags and 32-bit values\n"
           "  tag-block-hex=HEX        the tag block's bytes as they stand\n"
           "  no-feature=PAGE:CODE     the monitor lacks this feature\n"
           "  feature-length=PAGE:CODE:N  what the feature's fixed data reports\n"
           "  slots=N                  number of matrix slots (1..16)\n"
           "  slot-flags=N             slot flags (bit i set = slot i off)\n"
           "  panel=9 numbers          matrix of the panel slot, row-major\n"
           "  chroma-red|green|blue|white=X,Y  panel chromaticity\n"
           "  setting-bits=N           setting bits (0xFF00/9)\n"
           "  ready=N                  ready value (2 = not ready)\n"
           "  ready-noack=0|1          answer the ready read with status 0x80000017\n"
           "  busy-after-write=MS      busy this long after every write\n"
           "  slow=US                  every access takes at least this long\n";
}

bool ApplyOverride(VmonState& s, const std::string& assignment, std::string& error)
{
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "override '" + assignment + "' is not KEY=VALUE";
        return false;
    }
    const std::string key = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    std::uint64_t u = 0;
    auto bad = [&](const char* what) {
        error = "override " + key + ": " + what;
        return false;
    };

    if (key == "model") {
        return SetIdentity(
            s, IdentitySerial(s), value, Padding::Nul,
            std::max<std::uint32_t>(s.identityLength, 8 + static_cast<std::uint32_t>(value.size())),
            error);
    }
    if (key == "padding") {
        Padding p;
        if (value == "nul") {
            p = Padding::Nul;
        } else if (value == "blank") {
            p = Padding::Blank;
        } else if (value == "blank-nul") {
            p = Padding::BlankThenNul;
        } else {
            return bad("expected nul, blank or blank-nul");
        }
        std::string model = CurrentModel(s);
        while (!model.empty() && model.back() == ' ') {
            model.pop_back();
        }
        return SetIdentity(s, IdentitySerial(s), model, p, s.identityLength, error);
    }
    if (key == "identity-length") {
        if (!ParseUnsigned(value, kMaxIdentity, u) || u < 8) {
            return bad("expected 8 to 128");
        }
        return SetIdentity(s, IdentitySerial(s), CurrentModel(s), Padding::Nul,
                           static_cast<std::uint32_t>(u), error);
    }
    if (key == "identity-hex") {
        std::vector<std::uint8_t> bytes;
        if (!ParseHexBytes(value, bytes) || bytes.empty() || bytes.size() > kMaxIdentity) {
            return bad("expected 1 to 128 bytes in hex");
        }
        std::memset(s.identity, 0, sizeof s.identity);
        std::memcpy(s.identity, bytes.data(), bytes.size());
        s.identityLength = static_cast<std::uint32_t>(bytes.size());
        FindFeature(s, kPageMain, 53)->length = static_cast<std::uint16_t>(bytes.size());
        return true;
    }
    if (key == "mode" || key == "conversion-mode") {
        if (!ParseUnsigned(value, key == "mode" ? 15 : 255, u)) {
            return bad("expected a mode number");
        }
        (key == "mode" ? s.colourMode : s.conversionMode) = static_cast<std::uint32_t>(u);
        return true;
    }
    if (key == "information-screen") {
        bool on = false;
        if (!ParseFlag(value, on)) {
            return bad("expected 0 or 1");
        }
        s.hasInformationScreen = on ? 1 : 0;
        bool found4 = false;
        bool found7 = false;
        const std::uint32_t t4 = ReadTag(s, 4, found4);
        const std::uint32_t t7 = ReadTag(s, 7, found7);
        return SetTags(s, {{4, t4}, {7, t7}, {15, on ? (1u << 14) : 0u}}, error);
    }
    if (key == "tags") {
        std::vector<TagValue> tags;
        if (value != "none") {
            for (const auto& item : Split(value, ',')) {
                const auto tv = Split(item, ':');
                std::uint64_t t = 0;
                std::uint64_t v = 0;
                if (tv.size() != 2 || !ParseUnsigned(tv[0], 255, t) ||
                    !ParseUnsigned(tv[1], 0xFFFFFFFFu, v)) {
                    return bad("expected TAG:VALUE,...");
                }
                tags.push_back({static_cast<std::uint8_t>(t), static_cast<std::uint32_t>(v)});
            }
        }
        return SetTags(s, tags, error);
    }
    if (key == "tag-block-hex") {
        std::vector<std::uint8_t> bytes;
        if (!ParseHexBytes(value, bytes) || bytes.size() > kMaxTagBlock) {
            return bad("expected at most 1024 bytes in hex");
        }
        std::memset(s.tagBlock, 0, sizeof s.tagBlock);
        if (!bytes.empty()) {
            std::memcpy(s.tagBlock, bytes.data(), bytes.size());
        }
        s.tagLength = static_cast<std::uint32_t>(bytes.size());
        FindFeature(s, kPageMain, 206)->length = static_cast<std::uint16_t>(bytes.size());
        return true;
    }
    if (key == "no-feature") {
        int page = 0;
        int code = 0;
        if (!ParseFeatureId(value, page, code)) {
            return bad("expected PAGE:CODE");
        }
        FindFeature(s, page, code)->present = 0;
        return true;
    }
    if (key == "feature-length") {
        const auto parts = Split(value, ':');
        int page = 0;
        int code = 0;
        if (parts.size() != 3 || !ParseFeatureId(parts[0] + ":" + parts[1], page, code) ||
            !ParseUnsigned(parts[2], 0xFFFF, u)) {
            return bad("expected PAGE:CODE:LENGTH");
        }
        VmonFeature* f = FindFeature(s, page, code);
        if (!f->present) {
            return bad("the monitor lacks that feature");
        }
        f->length = static_cast<std::uint16_t>(u);
        return true;
    }
    if (key == "slots") {
        if (!ParseUnsigned(value, kMaxSlots, u) || u < 1) {
            return bad("expected 1 to 16");
        }
        s.slotCount = static_cast<std::uint32_t>(u);
        s.slotFlags &= (u >= 32) ? ~0u : ((1u << u) - 1);
        if (SlotStorageIndex(s, s.slotSelected) < 0) {
            s.slotSelected = 0;
        }
        return true;
    }
    if (key == "slot-flags") {
        if (!ParseUnsigned(value, 0xFFFFFFFFu, u)) {
            return bad("expected a number");
        }
        return LocalSetValue(s, kPageExt, 211, static_cast<std::uint32_t>(u)) == kStatusOk ||
               bad("the monitor has no slot flags");
    }
    if (key == "panel") {
        double m[9];
        if (!ParseMatrix(value, m)) {
            return bad("expected nine numbers in [-4, 4) separated by commas");
        }
        SetFixed29(s.slots[kPanelSlotIndex], m);
        return true;
    }
    if (key.rfind("chroma-", 0) == 0) {
        static const char* names[4] = {"red", "green", "blue", "white"};
        const std::string which = key.substr(7);
        for (int i = 0; i < 4; ++i) {
            if (which == names[i]) {
                const auto xy = Split(value, ',');
                double x = 0;
                double y = 0;
                if (xy.size() != 2 || !ParseDecimal(xy[0], x) || !ParseDecimal(xy[1], y) || x < 0 ||
                    y < 0 || x > 1 || y > 1) {
                    return bad("expected X,Y between 0 and 1");
                }
                s.chroma[i] = PackChroma(x, y);
                return true;
            }
        }
        return bad("expected chroma-red, -green, -blue or -white");
    }
    if (key == "setting-bits") {
        if (!ParseUnsigned(value, 0xFFFF, u)) {
            return bad("expected a 16-bit number");
        }
        s.settingBits = static_cast<std::uint32_t>(u);
        return true;
    }
    if (key == "ready") {
        if (!ParseUnsigned(value, 0xFFFFFFFFu, u)) {
            return bad("expected a number");
        }
        s.readyValue = static_cast<std::uint32_t>(u);
        return true;
    }
    if (key == "ready-noack") {
        bool on = false;
        if (!ParseFlag(value, on)) {
            return bad("expected 0 or 1");
        }
        s.readyNoAck = on ? 1 : 0;
        return true;
    }
    if (key == "busy-after-write" || key == "slow") {
        if (!ParseUnsigned(value, 600000, u)) {
            return bad("expected a number up to 600000");
        }
        (key == "slow" ? s.slowAnswerUs : s.busyAfterWriteMs) = static_cast<std::uint32_t>(u);
        return true;
    }
    error = "unknown override '" + key + "'";
    return false;
}

bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out)
{
    const char* b = text.data();
    const char* e = b + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        b += 2;
        base = 16;
    }
    if (b == e) {
        return false;
    }
    std::uint64_t v = 0;
    const auto r = std::from_chars(b, e, v, base);
    if (r.ec != std::errc() || r.ptr != e || v > max) {
        return false;
    }
    out = v;
    return true;
}

bool ParseSigned(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out)
{
    if (!text.empty() && text[0] == '-') {
        std::uint64_t mag = 0;
        if (!ParseUnsigned(text.substr(1), static_cast<std::uint64_t>(-(min + 1)) + 1, mag)) {
            return false;
        }
        const std::int64_t v = mag == 0 ? 0 : -static_cast<std::int64_t>(mag - 1) - 1;
        if (v < min) {
            return false;
        }
        out = v;
        return true;
    }
    std::uint64_t v = 0;
    if (max < 0 || !ParseUnsigned(text, static_cast<std::uint64_t>(max), v)) {
        return false;
    }
    out = static_cast<std::int64_t>(v);
    return true;
}

bool ParseDecimal(const std::string& text, double& out)
{
    if (text.empty()) {
        return false;
    }
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out)
{
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == ',') {
            continue;
        }
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint8_t b = 0;
        const auto r = std::from_chars(digits.data() + i, digits.data() + i + 2, b, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + i + 2) {
            return false;
        }
        out.push_back(b);
    }
    return true;
}

bool ParseFeatureId(const std::string& text, int& page, int& code)
{
    const auto parts = Split(text, ':');
    std::uint64_t p = 0;
    std::uint64_t c = 0;
    if (parts.size() != 2 || !ParseUnsigned(parts[0], 0xFFFF, p) ||
        !ParseUnsigned(parts[1], 255, c) || (p != kPageMain && p != kPageExt)) {
        return false;
    }
    page = static_cast<int>(p);
    code = static_cast<int>(c);
    return true;
}

}  // namespace vmon
