#include "tools/hueweave-vmon/vmonjson.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonbytes.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"

namespace {

struct FeatureName {
    int page;
    int code;
    const char* name;
};

constexpr FeatureName kNames[] = {
    {vmon::kPageMain, 9, "setting bits"},
    {vmon::kPageMain, 15, "on-screen display"},
    {vmon::kPageMain, 21, "colour mode"},
    {vmon::kPageMain, 53, "identity"},
    {vmon::kPageMain, 61, "tone-table block selection"},
    {vmon::kPageMain, 62, "tone-table block"},
    {vmon::kPageMain, 63, "conversion matrix (method 0)"},
    {vmon::kPageMain, 173, "chromaticity red"},
    {vmon::kPageMain, 174, "chromaticity green"},
    {vmon::kPageMain, 175, "chromaticity blue"},
    {vmon::kPageMain, 176, "chromaticity white"},
    {vmon::kPageMain, 201, "ready"},
    {vmon::kPageMain, 206, "tag block"},
    {vmon::kPageMain, 225, "commit"},
    {vmon::kPageExt, 1, "matrix selector (method 1)"},
    {vmon::kPageExt, 2, "conversion matrix (method 1)"},
    {vmon::kPageExt, 192, "processing status"},
    {vmon::kPageExt, 208, "slot count"},
    {vmon::kPageExt, 209, "slot selection"},
    {vmon::kPageExt, 210, "slot matrix"},
    {vmon::kPageExt, 211, "slot flags"},
    {vmon::kPageExt, 212, "matrix in force"},
    {vmon::kPageExt, 215, "panel matrix"},
};

const char* NameOf(int page, int code)
{
    for (const auto& n : kNames) {
        if (n.page == page && n.code == code) {
            return n.name;
        }
    }
    return "";
}

std::string Ints(const std::vector<long long>& v)
{
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) {
            out += ',';
        }
        out += std::to_string(v[i]);
    }
    return out + "]";
}

std::string Rows(const double* m)
{
    std::string out = "[";
    for (int r = 0; r < 3; ++r) {
        out += r ? ",[" : "[";
        for (int c = 0; c < 3; ++c) {
            if (c) {
                out += ',';
            }
            out += JsonNumber(m[3 * r + c]);
        }
        out += "]";
    }
    return out + "]";
}

std::string Matrix16(const std::uint8_t* bytes, double scale)
{
    std::vector<long long> raw;
    double m[9];
    for (int i = 0; i < 9; ++i) {
        const std::int16_t v = vmon::GetLe16(bytes + 2 * i);
        raw.push_back(v);
        m[i] = v / scale;
    }
    return "\"raw\":" + Ints(raw) + ",\"scale\":" + JsonNumber(scale) + ",\"matrix\":" + Rows(m);
}

std::string Matrix29(const std::int32_t* slot)
{
    std::vector<long long> raw;
    double m[9];
    for (int i = 0; i < 9; ++i) {
        raw.push_back(slot[i]);
        m[i] = slot[i] / static_cast<double>(vmon::kOneFixed29);
    }
    return "\"raw29\":" + Ints(raw) + ",\"matrix\":" + Rows(m);
}

std::string Bytes(const std::uint8_t* p, std::size_t n)
{
    std::vector<long long> v(p, p + n);
    return Ints(v);
}

std::string FeatureValue(vmon::VmonState& s, int page, int code)
{
    const std::int64_t now = vmon::NowNs();
    const vmon::VmonFeature* f = vmon::FindFeature(s, page, code);
    if (page == vmon::kPageMain && code == 15) {
        static const char* screens[3] = {"none", "main menu", "information"};
        return "\"shown\":" + JsonString(screens[s.osdShown % 3]) +
               ",\"lastCommand\":" + std::to_string(s.lastOsdCommand);
    }
    if (page == vmon::kPageMain && code == 61) {
        return "\"value\":" + std::to_string(s.toneBlockSelected);
    }
    if (page == vmon::kPageMain && code == 225) {
        return "\"commitCount\":" + std::to_string(s.commitCount) +
               ",\"committedMode\":" + std::to_string(s.committedMode);
    }
    if (page == vmon::kPageExt && code == 1) {
        return "\"value\":" + std::to_string(s.method1Selector);
    }
    if (page == vmon::kPageExt && code == 209) {
        return "\"value\":" + std::to_string(s.slotSelected);
    }
    if (page == vmon::kPageExt && (code == 210 || code == 215)) {
        std::string out = "\"slots\":[";
        const std::uint32_t n = vmon::SlotCount(s);
        for (std::uint32_t k = 0; k <= n; ++k) {
            const bool panel = k == n;
            const int idx = panel ? vmon::kPanelSlotIndex : static_cast<int>(k);
            out += (k ? "," : "");
            out += "{\"slot\":" + std::to_string(panel ? vmon::kPanelSlot : k);
            if (!panel) {
                out += std::string(",\"off\":") + ((s.slotFlags >> k) & 1u ? "true" : "false");
            }
            out += ',';
            out += Matrix29(s.slots[idx]);
            out += '}';
        }
        return out + "]";
    }
    // Everything else reads as the host would, on a scratch copy that lets
    // the read through.
    vmon::VmonState copy;
    std::memcpy(&copy, &s, sizeof copy);
    vmon::VmonFeature* cf = vmon::FindFeature(copy, page, code);
    cf->access |= vmon::kAccessGet;
    cf->faults = 0;
    if (f->kind == vmon::kKindValue) {
        std::uint32_t v = 0;
        const std::int32_t st = vmon::HostGetValue(copy, page, code, &v, now);
        if (st != vmon::kStatusOk && st != vmon::kStatusNoAck) {
            return "\"value\":null";
        }
        return "\"value\":" + std::to_string(v);
    }
    const std::int32_t len = f->length ? f->length : 1;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(len));
    if (vmon::HostGetArray(copy, page, code, buf.data(), len, now) != vmon::kStatusOk) {
        return "\"bytes\":null";
    }
    const bool matrix16 = (page == vmon::kPageMain && code == 63) ||
                          (page == vmon::kPageExt && (code == 2 || code == 212));
    if (matrix16 && len == 18) {
        return Matrix16(buf.data(), (page == vmon::kPageExt && code == 212) ? 8192.0 : 512.0);
    }
    if (page == vmon::kPageMain && code >= 173 && code <= 176 && len == 4) {
        const std::uint32_t v = vmon::GetLe32(buf.data());
        return "\"x\":" + JsonNumber((v & 0xFFFF) / 10000.0) +
               ",\"y\":" + JsonNumber((v >> 16) / 10000.0) +
               ",\"bytes\":" + Bytes(buf.data(), buf.size());
    }
    return "\"bytes\":" + Bytes(buf.data(), buf.size());
}

}  // namespace

std::string JsonNumber(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string JsonString(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Bytes outside printable ASCII come out as code points of the
            // same value, so every byte survives the round trip.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string StateJson(unsigned number, const std::string& path, const vmon::VmonState& state)
{
    vmon::VmonState s;
    std::memcpy(&s, &state, sizeof s);
    const std::int64_t now = vmon::NowNs();
    const std::uint32_t idLen = std::min<std::uint32_t>(s.identityLength, vmon::kMaxIdentity);
    const std::string identity(reinterpret_cast<const char*>(s.identity), idLen);
    std::string model = idLen > 8 ? identity.substr(8) : std::string();
    double shown[9];
    vmon::ShownMatrix(s, shown);

    std::string out = "{";
    out += "\"device\":" + std::to_string(number);
    out += ",\"path\":" + JsonString(path);
    out +=
        ",\"profile\":" + JsonString(std::string(s.profile, strnlen(s.profile, sizeof s.profile)));
    out += ",\"usb\":{\"vendor\":" + std::to_string(s.usbVendor) +
           ",\"product\":" + std::to_string(s.usbProduct) + "}";
    out += ",\"serial\":" + JsonString(vmon::IdentitySerial(s));
    out += ",\"model\":" + JsonString(model);
    out += ",\"display\":{\"x\":" +
           JsonString(std::string(s.xDisplay, strnlen(s.xDisplay, sizeof s.xDisplay))) +
           ",\"monitor\":" +
           JsonString(
               std::string(s.displayMonitor, strnlen(s.displayMonitor, sizeof s.displayMonitor))) +
           "}";
    out += ",\"matrixMethod\":" + std::to_string(s.matrixMethod);
    out += ",\"colourMode\":" + std::to_string(s.colourMode);
    out += ",\"conversionMode\":" + std::to_string(s.conversionMode);
    out += ",\"informationScreen\":" + std::string(s.hasInformationScreen ? "true" : "false");
    out += ",\"ready\":" + std::string(s.readyValue != 2 ? "true" : "false");
    out += ",\"readyNoAck\":" + std::string(s.readyNoAck ? "true" : "false");
    const bool busy = vmon::IsBusy(s, now);
    out += ",\"busy\":" + std::string(busy ? "true" : "false");
    out += ",\"busyForever\":" + std::string(s.busyUntilNs == INT64_MAX ? "true" : "false");
    out += ",\"busyRemainingMs\":" + std::to_string(busy && s.busyUntilNs != INT64_MAX
                                                        ? (s.busyUntilNs - now + 999999) / 1000000
                                                        : 0);
    out += ",\"busyAfterWriteMs\":" + std::to_string(s.busyAfterWriteMs);
    out += ",\"slowAnswerUs\":" + std::to_string(s.slowAnswerUs);
    out += ",\"generation\":" + std::to_string(s.generation);
    out += ",\"hostReads\":" + std::to_string(s.hostReads);
    out += ",\"hostWrites\":" + std::to_string(s.hostWrites);
    out += ",\"shown\":" + Rows(shown);
    out += ",\"features\":[";
    bool first = true;
    for (int page : {vmon::kPageMain, vmon::kPageExt}) {
        for (int code = 0; code < 256; ++code) {
            const vmon::VmonFeature* f = vmon::FindFeature(s, page, code);
            if (!f->present) {
                continue;
            }
            out += first ? "{" : ",{";
            first = false;
            std::string access;
            if (f->access & vmon::kAccessGet) {
                access += "get";
            }
            if (f->access & vmon::kAccessSet) {
                access += access.empty() ? "set" : ",set";
            }
            out += "\"page\":" + std::to_string(page) + ",\"code\":" + std::to_string(code);
            out += ",\"name\":" + JsonString(NameOf(page, code));
            out += ",\"kind\":" + JsonString(f->kind == vmon::kKindValue ? "value" : "array");
            out += ",\"length\":" + std::to_string(f->length);
            out += ",\"access\":" + JsonString(access);
            out +=
                std::string(",\"failRead\":") + ((f->faults & vmon::kFaultGet) ? "true" : "false");
            out +=
                std::string(",\"failWrite\":") + ((f->faults & vmon::kFaultSet) ? "true" : "false");
            out += ',';
            out += FeatureValue(s, page, code);
            out += '}';
        }
    }
    out += "]}";
    return out;
}
