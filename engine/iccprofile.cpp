/*
 * Assembles a complete display profile in memory, from a linear RGB matrix to the finished bytes.
 * The sRGB colorants are adapted to D50 and rounded to their stored form, and the PCS-to-device
 * matrix is derived from those rounded values. Writer then appends the tags one after another
 * behind a zeroed area, into which the header and tag table are patched once offsets and sizes are
 * known. The MD5 digest comes last, because it covers all the other bytes.
 */
#include "engine/iccprofile.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// ---- MD5 (RFC 1321), for the profile ID ----

class Md5 {
public:
    // Pads a copy of the data, runs Block over each 64 bytes in order and writes the state out low
    // byte first. The state is not reset, so one object serves one digest.
    std::array<uint8_t, 16> Digest(const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> msg = data;
        const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
        msg.push_back(0x80);
        // Leaves room for the 8 length bytes: a 3-byte message gets 0x80 and 52 zeros to reach 56,
        // then the length fills the block to 64. A 56-byte message spills into a second block.
        while (msg.size() % 64 != 56) {
            msg.push_back(0);
        }
        for (int i = 0; i < 8; ++i) {
            msg.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        }
        for (size_t block = 0; block < msg.size(); block += 64) {
            Block(&msg[block]);
        }
        std::array<uint8_t, 16> out{};
        for (size_t i = 0; i < 4; ++i) {
            for (size_t b = 0; b < 4; ++b) {
                out[i * 4 + b] = static_cast<uint8_t>(m_state[i] >> (8 * b));
            }
        }
        return out;
    }

private:
    // s must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
    static uint32_t Rotate(uint32_t v, uint32_t s) { return (v << s) | (v >> (32 - s)); }

    void Block(const uint8_t* p)
    {
        static constexpr uint32_t kShift[64] = {
            7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
        uint32_t w[16];
        for (size_t i = 0; i < 16; ++i) {
            w[i] = static_cast<uint32_t>(p[i * 4]) | static_cast<uint32_t>(p[i * 4 + 1]) << 8 |
                   static_cast<uint32_t>(p[i * 4 + 2]) << 16 |
                   static_cast<uint32_t>(p[i * 4 + 3]) << 24;
        }
        uint32_t a = m_state[0];
        uint32_t b = m_state[1];
        uint32_t c = m_state[2];
        uint32_t d = m_state[3];
        // Four rounds of 16 steps, each with its own mixing function f and its own order g of the
        // message words; step 16 takes word 1, step 17 word 6.
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f = 0;
            uint32_t g = 0;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The sine table of the RFC, computed as it defines it.
            const auto k = static_cast<uint32_t>(
                std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
            // Computed before the registers move along, as it needs the old a and b. The sums wrap
            // modulo 2^32 by design of the algorithm.
            const uint32_t next = b + Rotate(a + f + k + w[g], kShift[i]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        // Adding to the old state, not replacing it, chains each block to those before it.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
};

// ---- Big-endian writing ----

class Writer {
public:
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v >> 16));
        U16(static_cast<uint16_t>(v));
    }
    // The array type admits a literal of exactly four characters; its terminator is not written.
    void Sig(const char (&s)[5])
    {
        for (size_t i = 0; i < 4; ++i) {
            U8(static_cast<uint8_t>(s[i]));
        }
    }
    // Negative numbers keep their two's-complement bits: -0.055 rounds to -3604 and is written as
    // FFFFF1EC. Values from outside must pass Fits first.
    void S15Fixed16(double v) { U32(static_cast<uint32_t>(ToFixed(v))); }
    void Pad4()
    {
        while (bytes.size() % 4 != 0) {
            U8(0);
        }
    }
    // Overwrites bytes that already exist, for offsets and sizes known only later; at + 4 must not
    // exceed the size.
    void PutU32(size_t at, uint32_t v)
    {
        for (size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        }
    }

    // The upper bound stops just short of 32768 because ToFixed rounds: 32767.999995 would round
    // up to 2^31 and no longer fit an int32_t.
    static bool Fits(double v) { return std::isfinite(v) && v >= -32768.0 && v < 32767.99998; }
    static int32_t ToFixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }
};

double Quantized(double v)
{
    return Writer::ToFixed(v) / 65536.0;
}

// The sRGB curve's constants.
constexpr double kSrgbGamma = 2.4;
constexpr double kSrgbOffset = 0.055;
constexpr double kSrgbSlope = 12.92;
constexpr double kSrgbBreakCode = 0.04045;
constexpr double kSrgbBreakLinear = 0.0031308;

// The PCS white and the Bradford cone response, which ICC v4 prescribes for
// adapting the colorants of a D65 display to it.
constexpr Vector3 kD50 = {0.9642, 1.0, 0.8249};
constexpr Matrix3 kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                               0.0367, 0.0389, -0.0685, 1.0296};

// A 16-bit PCS XYZ code is X * 32768, and a colour management system hands
// the code over as code / 65535: the stages see XYZ divided by this.
constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;

// Converts XYZ to cone responses, scales each so that white lands on kD50, and converts back. The
// three scales sit on the diagonal, at indices 0, 4 and 8; no cone response of white may be zero.
Matrix3 BradfordToD50(const Vector3& white)
{
    const Vector3 from = Apply3(kBradford, white);
    const Vector3 to = Apply3(kBradford, kD50);
    Matrix3 scale{};
    for (size_t i = 0; i < 3; ++i) {
        scale[i * 4] = to[i] / from[i];
    }
    return Multiply3(Inverse3(kBradford), Multiply3(scale, kBradford));
}

void ParaIdentity(Writer& w)
{
    w.Sig("para");
    w.U32(0);
    w.U16(0);  // Y = X^g
    w.U16(0);
    w.S15Fixed16(1.0);
}

// Code to linear: Y = (aX + b)^g for X >= d, else cX.
void ParaSrgbDecode(Writer& w)
{
    w.Sig("para");
    w.U32(0);
    w.U16(3);
    w.U16(0);
    // Function type 3 takes its parameters in the order g, a, b, c, d. Here a and b spell out ((X
    // + 0.055) / 1.055)^2.4.
    w.S15Fixed16(kSrgbGamma);
    w.S15Fixed16(1.0 / (1.0 + kSrgbOffset));
    w.S15Fixed16(kSrgbOffset / (1.0 + kSrgbOffset));
    w.S15Fixed16(1.0 / kSrgbSlope);
    w.S15Fixed16(kSrgbBreakCode);
}

// Linear to code, the inverse: Y = (aX + b)^g + e for X >= d, else cX + f,
// with a = 1.055^2.4 so that (aX)^(1/2.4) = 1.055 X^(1/2.4).
void ParaSrgbEncode(Writer& w)
{
    w.Sig("para");
    w.U32(0);
    w.U16(4);
    w.U16(0);
    // Function type 4 takes g, a, b, c, d, e, f in this order. At X = 1 the power gives 1.055, and
    // e brings it down to 1.
    w.S15Fixed16(1.0 / kSrgbGamma);
    w.S15Fixed16(std::pow(1.0 + kSrgbOffset, kSrgbGamma));
    w.S15Fixed16(0.0);
    w.S15Fixed16(kSrgbSlope);
    w.S15Fixed16(kSrgbBreakLinear);
    w.S15Fixed16(-kSrgbOffset);
    w.S15Fixed16(0.0);
}

void XyzTag(Writer& w, const Vector3& xyz)
{
    w.Sig("XYZ ");
    w.U32(0);
    for (const double v : xyz) {
        w.S15Fixed16(v);
    }
}

void TextTag(Writer& w, const std::string& text)
{
    w.Sig("mluc");
    w.U32(0);
    w.U32(1);   // one record
    w.U32(12);  // record size
    w.Sig("enUS");
    // Length in bytes, two for each UTF-16 unit: "abc" gives 6.
    w.U32(static_cast<uint32_t>(text.size() * 2));
    // Counted from the start of the tag: 16 bytes of header plus the 12-byte record.
    w.U32(28);  // the string follows the record
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Works byte by byte, so a two-byte UTF-8 character becomes two question marks.
        w.U16(u >= 0x20 && u < 0x7f ? u : '?');
    }
}

// PCS XYZ -> B curves -> matrix -> M curves -> device RGB; no CLUT and no A
// curves. Element offsets are from the start of the tag.
void PcsToDeviceTag(Writer& w, const Matrix3& matrix)
{
    const size_t start = w.bytes.size();
    w.Sig("mBA ");
    w.U32(0);
    w.U8(3);
    w.U8(3);
    w.U16(0);
    const size_t offsets = w.bytes.size();
    // Placeholders, patched below as each element begins. The CLUT and A entries stay 0, which
    // marks them as absent.
    for (int i = 0; i < 5; ++i) {
        w.U32(0);  // B, matrix, M, CLUT, A
    }
    const auto here = [&] { return static_cast<uint32_t>(w.bytes.size() - start); };
    // The B curves start at 32, the matrix at 80 after three curves of 16 bytes, and the M curves
    // at 128 after twelve 4-byte numbers. All are multiples of 4, so no padding is needed between
    // them.
    w.PutU32(offsets, here());
    for (int i = 0; i < 3; ++i) {
        ParaIdentity(w);
    }
    w.PutU32(offsets + 4, here());
    for (const double v : matrix) {
        w.S15Fixed16(v);
    }
    // The matrix element ends with three offsets to add, none of which is wanted here.
    for (int i = 0; i < 3; ++i) {
        w.S15Fixed16(0.0);
    }
    w.PutU32(offsets + 8, here());
    for (int i = 0; i < 3; ++i) {
        ParaSrgbEncode(w);
    }
}

}  // namespace

// On failure only error is set and profile keeps its old content; on success profile is replaced
// and error is left as it was.
bool BuildSimulationProfile(const SimulationProfileRequest& request, std::vector<uint8_t>& profile,
                            std::string& error)
{
    // The colorants as the profile stores them, so that the PCS-to-device
    // matrix inverts exactly what a reader of the colorants computes.
    const Matrix3 chad = BradfordToD50(Apply3(PanelRgbToXyz(kSrgbPanel), {1.0, 1.0, 1.0}));
    Matrix3 colorants = Multiply3(chad, PanelRgbToXyz(kSrgbPanel));
    for (double& v : colorants) {
        v = Quantized(v);
    }
    // Applied right to left: PCS XYZ to linear RGB, then the requested conversion.
    Matrix3 pcsToDevice = Multiply3(request.linearRgbToRgb, Inverse3(colorants));
    for (double& v : pcsToDevice) {
        // Undoes the encoding's scale: an XYZ of 1 arrives as 32768 / 65535, about 0.5, and this
        // factor of about 2 restores it. The range test follows because the scaled element is what
        // gets stored.
        v *= kMaxEncodableXyz;
        if (!Writer::Fits(v)) {
            error = "the matrix has an element that the profile cannot hold";
            return false;
        }
    }

    struct Tag {
        char sig[5];
        size_t offset = 0;
        size_t size = 0;
    };
    // The order must match the put calls below, which fill the entries by position.
    std::vector<Tag> tags = {{"desc"}, {"cprt"}, {"wtpt"}, {"chad"}, {"rXYZ"}, {"gXYZ"},
                             {"bXYZ"}, {"rTRC"}, {"gTRC"}, {"bTRC"}, {"B2A0"}, {"B2A1"}};
    Writer w;
    // Reserves 128 bytes of header, 4 for the count and 12 per tag, 276 in all. The new bytes are
    // zero, which the fields left unwritten and the digest rely on.
    w.bytes.resize(128 + 4 + 12 * tags.size());
    size_t next = 0;
    const auto put = [&](auto&& write) {
        // Padding goes in before the offset is taken, so it counts towards neither this tag's size
        // nor the previous one's.
        w.Pad4();
        tags[next].offset = w.bytes.size();
        write();
        tags[next].size = w.bytes.size() - tags[next].offset;
        ++next;
    };
    put([&] { TextTag(w, request.description); });
    put([&] { TextTag(w, request.copyright); });
    put([&] { XyzTag(w, kD50); });
    put([&] {
        w.Sig("sf32");
        w.U32(0);
        for (const double v : chad) {
            w.S15Fixed16(v);
        }
    });
    for (size_t channel = 0; channel < 3; ++channel) {
        put([&] {
            // A colorant is a column of the row-major matrix: red takes elements 0, 3 and 6.
            XyzTag(w, {colorants[channel], colorants[3 + channel], colorants[6 + channel]});
        });
    }
    // The three tone curves share one copy, as the format allows.
    put([&] { ParaSrgbDecode(w); });
    for (int i = 0; i < 2; ++i) {
        // Each entry copies the place of the one before, so both end up pointing at the rTRC data.
        tags[next] = {{}, tags[next - 1].offset, tags[next - 1].size};
        std::memcpy(tags[next].sig, i == 0 ? "gTRC" : "bTRC", 5);
        ++next;
    }
    // Both rendering-intent tags get the same matrix, so the conversion does not depend on which
    // of the two is chosen.
    put([&] { PcsToDeviceTag(w, pcsToDevice); });
    put([&] { PcsToDeviceTag(w, pcsToDevice); });
    // Must come before the total size is written into the header, as it can still add bytes.
    w.Pad4();

    // Header.
    w.PutU32(0, static_cast<uint32_t>(w.bytes.size()));
    w.PutU32(8, 0x04400000);  // 4.4
    const auto putSig = [&](size_t at, const char(&s)[5]) { std::memcpy(&w.bytes[at], s, 4); };
    putSig(12, "mntr");
    putSig(16, "RGB ");
    putSig(20, "XYZ ");
    const IccDateTime& t = request.created;
    const uint16_t when[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (size_t i = 0; i < 6; ++i) {
        w.bytes[24 + 2 * i] = static_cast<uint8_t>(when[i] >> 8);
        w.bytes[25 + 2 * i] = static_cast<uint8_t>(when[i]);
    }
    putSig(36, "acsp");
    w.PutU32(kIccIntentOffset, 0);  // perceptual
    for (size_t i = 0; i < 3; ++i) {
        w.PutU32(68 + 4 * i, static_cast<uint32_t>(Writer::ToFixed(kD50[i])));
    }
    w.PutU32(128, static_cast<uint32_t>(tags.size()));
    for (size_t i = 0; i < tags.size(); ++i) {
        // Entries start after the header and count; the twelfth ends at 276, where the first tag's
        // data begins.
        const size_t at = 132 + 12 * i;
        std::memcpy(&w.bytes[at], tags[i].sig, 4);
        w.PutU32(at + 4, static_cast<uint32_t>(tags[i].offset));
        w.PutU32(at + 8, static_cast<uint32_t>(tags[i].size));
    }

    // The ID is the digest of the profile with flags, intent and ID zeroed;
    // they are zero here already.
    const std::array<uint8_t, 16> id = Md5().Digest(w.bytes);
    // Any later change to the digested bytes would make this ID wrong, so it is the last write.
    std::memcpy(&w.bytes[kIccProfileIdOffset], id.data(), id.size());
    profile = std::move(w.bytes);
    return true;
}
