// The display profile's file structure, read back byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/iccprofile.h"
#include "tests/support/hwtest.h"

namespace {

// Reads a big-endian number, as ICC files store them. The bytes are widened before the shift
// because a byte promoted to int could overflow into the sign at 24 bits. A position past the end
// throws from at() and so fails the test.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b.at(at)) << 24 | static_cast<uint32_t>(b.at(at + 1)) << 16 |
           static_cast<uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3);
}

// Signed 16.16 fixed point: going through int32_t keeps the sign, so 0xFFFF0000 reads as -65536 /
// 65536 = -1.0.
double Fixed(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(U32(b, at)) / 65536.0;
}

// The four bytes from at must lie inside the profile, since iterators are not range-checked as U32
// is.
std::string Sig(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// Offsets count from the start of the profile, not from the end of the tag table.
struct TagEntry {
    size_t offset;
    size_t size;
};

std::vector<uint8_t> Build(const Matrix3& m)
{
    SimulationProfileRequest request;
    request.linearRgbToRgb = m;
    request.description = "Hueweave deutan simulation, degree 60";
    request.copyright = "No copyright, use freely";
    std::vector<uint8_t> profile;
    std::string error;
    // A function that returns a value cannot use ASSERT, so a failed build is recorded here and
    // the caller still gets whatever the profile holds.
    EXPECT_TRUE(BuildSimulationProfile(request, profile, error)) << error;
    return profile;
}

// Each row adds up to 1, so greys stay grey. The matrix is not symmetric, which would expose
// swapped rows and columns, and its negative entry exercises the sign.
const Matrix3 kSomeMatrix = {0.3, 0.7, 0.0, 0.25, 0.75, 0.0, -0.01, 0.02, 0.99};

}  // namespace

TEST(IccProfile, HeaderAndTagTableHoldTogether)
{
    const std::vector<uint8_t> p = Build(kSomeMatrix);
    // 128 bytes of header and the 4-byte tag count must be there before anything is read at a
    // fixed position.
    ASSERT_GE(p.size(), 132u);
    EXPECT_EQ(U32(p, 0), p.size());
    EXPECT_EQ(p.size() % 4, 0u);
    EXPECT_EQ(U32(p, 8), 0x04400000u);
    EXPECT_EQ(Sig(p, 12), "mntr");
    EXPECT_EQ(Sig(p, 16), "RGB ");
    EXPECT_EQ(Sig(p, 20), "XYZ ");
    EXPECT_EQ(Sig(p, 36), "acsp");
    EXPECT_EQ(U32(p, 64), 0u);
    // The PCS illuminant is D50.
    EXPECT_NEAR(Fixed(p, 68), 0.9642, 1e-4);
    EXPECT_NEAR(Fixed(p, 72), 1.0, 1e-4);
    EXPECT_NEAR(Fixed(p, 76), 0.8249, 1e-4);

    const uint32_t count = U32(p, 128);
    // The whole table has to fit before the loop walks it: 12 entries, for example, end at 132 +
    // 12 * 12 = 276.
    ASSERT_LE(132 + 12 * static_cast<size_t>(count), p.size());
    std::map<std::string, TagEntry> tags;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is signature, offset and size, four bytes each.
        const size_t at = 132 + 12 * static_cast<size_t>(i);
        const TagEntry e{U32(p, at + 4), U32(p, at + 8)};
        const std::string sig = Sig(p, at);
        EXPECT_EQ(e.offset % 4, 0u) << sig;
        EXPECT_GE(e.offset, 132 + 12 * static_cast<size_t>(count)) << sig;
        EXPECT_LE(e.offset + e.size, p.size()) << sig;
        // Four bytes of type signature, four reserved, and at least four of content. Overlap is
        // not tested, as ICC lets several tags share the same data.
        EXPECT_GE(e.size, 12u) << sig;
        EXPECT_TRUE(tags.emplace(sig, e).second) << "twice: " << sig;
    }
    const std::map<std::string, std::string> types = {
        {"desc", "mluc"}, {"cprt", "mluc"}, {"wtpt", "XYZ "}, {"chad", "sf32"},
        {"rXYZ", "XYZ "}, {"gXYZ", "XYZ "}, {"bXYZ", "XYZ "}, {"rTRC", "para"},
        {"gTRC", "para"}, {"bTRC", "para"}, {"B2A0", "mBA "}, {"B2A1", "mBA "}};
    for (const auto& [sig, type] : types) {
        // Has to stop the test here: tags[sig] on a missing tag would insert an entry with offset
        // 0 and read the header instead. Tags beyond this list are accepted.
        ASSERT_TRUE(tags.count(sig)) << sig;
        EXPECT_EQ(Sig(p, tags[sig].offset), type) << sig;
    }
    // The colorants add up to the PCS white.
    for (size_t i = 0; i < 3; ++i) {
        // The numbers of an XYZ tag start after 8 bytes of signature and reserved space.
        const double sum = Fixed(p, tags["rXYZ"].offset + 8 + 4 * i) +
                           Fixed(p, tags["gXYZ"].offset + 8 + 4 * i) +
                           Fixed(p, tags["bXYZ"].offset + 8 + 4 * i);
        EXPECT_NEAR(sum, Fixed(p, 68 + 4 * i), 1e-4) << i;
    }
}

TEST(IccProfile, PcsToDeviceTagHoldsCurvesMatrixCurvesOnPcsScaledXyz)
{
    const std::vector<uint8_t> p = Build(kSomeMatrix);
    // 0 can stand for "not found" because the header occupies that offset.
    size_t at = 0;
    for (uint32_t i = 0; i < U32(p, 128); ++i) {
        if (Sig(p, 132 + 12 * i) == "B2A1") {
            at = U32(p, 132 + 12 * i + 4);
        }
    }
    ASSERT_NE(at, 0u);
    EXPECT_EQ(Sig(p, at), "mBA ");
    EXPECT_EQ(p[at + 8], 3);
    EXPECT_EQ(p[at + 9], 3);
    // These offsets count from the start of the tag, so at is added to each below.
    const uint32_t b = U32(p, at + 12), mat = U32(p, at + 16), m = U32(p, at + 20);
    EXPECT_NE(b, 0u);
    EXPECT_NE(mat, 0u);
    EXPECT_NE(m, 0u);
    EXPECT_EQ(U32(p, at + 24), 0u);  // no CLUT
    EXPECT_EQ(U32(p, at + 28), 0u);  // no A curves
    EXPECT_EQ(Sig(p, at + b), "para");
    EXPECT_EQ(Sig(p, at + m), "para");
    EXPECT_EQ(p[at + m + 9], 4);  // the inverse sRGB curve

    // Device RGB = matrix x (XYZ / (1 + 32767/32768)): the colorants'
    // inverse ahead of the simulation, over the scale of 16-bit PCS XYZ.
    Matrix3 colorants{};
    const char* names[3] = {"rXYZ", "gXYZ", "bXYZ"};
    for (uint32_t i = 0; i < U32(p, 128); ++i) {
        for (size_t ch = 0; ch < 3; ++ch) {
            if (Sig(p, 132 + 12 * i) == names[ch]) {
                const size_t tag = U32(p, 132 + 12 * i + 4);
                for (size_t k = 0; k < 3; ++k) {
                    // Each colorant fills a column, which makes the matrix turn linear RGB into
                    // XYZ.
                    colorants[k * 3 + ch] = Fixed(p, tag + 8 + 4 * k);
                }
            }
        }
    }
    // The right-hand factor acts first: XYZ to linear RGB, then the simulation.
    const Matrix3 want = Multiply3(kSomeMatrix, Inverse3(colorants));
    for (size_t i = 0; i < 9; ++i) {
        // The encoding divides XYZ by about 1.99997, so the coefficients carry that factor to undo
        // it. The tolerance is a little over one step of 1/65536, about 1.53e-5.
        EXPECT_NEAR(Fixed(p, at + mat + 4 * i), want[i] * (1.0 + 32767.0 / 32768.0), 2e-5) << i;
    }
    // Three offsets follow the nine coefficients; with all of them zero, XYZ 0 leaves the matrix
    // as 0.
    for (size_t i = 9; i < 12; ++i) {
        EXPECT_EQ(U32(p, at + mat + 4 * i), 0u) << "offset " << i;
    }
}

TEST(IccProfile, ProfileIdIsTheMd5OfTheProfileWithFlagsIntentAndIdZeroed)
{
    const std::vector<uint8_t> p = Build(kSomeMatrix);
    std::vector<uint8_t> zeroed = p;
    for (const auto& [from, length] :
         {std::pair{kIccFlagsOffset, 4}, {kIccIntentOffset, 4}, {kIccProfileIdOffset, 16}}) {
        // The digest cannot cover its own bytes, so the ID field has to be blanked along with the
        // other two.
        std::fill_n(zeroed.begin() + static_cast<long>(from), length, 0);
    }
    // The expected digest comes from the md5sum program, independent of the code under test; "-"
    // makes it read standard input.
    const auto md5 = hwtest::Run("md5sum", {"-"}, {}, std::string(zeroed.begin(), zeroed.end()));
    ASSERT_EQ(md5.exitCode, 0) << md5.err;
    std::string id;
    for (size_t i = 0; i < 16; ++i) {
        char hex[3];
        // Two digits and the terminator. The leading zero matters: a byte of 5 has to appear as
        // "05" to line up with the program's output.
        std::snprintf(hex, sizeof hex, "%02x", p[kIccProfileIdOffset + i]);
        id += hex;
    }
    // Only the first 32 characters are the digest; md5sum prints the input's name after it.
    EXPECT_EQ(md5.out.substr(0, 32), id);
    // Another matrix, another ID.
    const std::vector<uint8_t> other = Build(Identity3());
    EXPECT_FALSE(std::equal(p.begin() + kIccProfileIdOffset, p.begin() + kIccProfileIdOffset + 16,
                            other.begin() + kIccProfileIdOffset));
}

TEST(IccProfile, RefusesAMatrixTheFixedPointCannotHold)
{
    // Signed 16.16 holds -32768 up to just under 32768, so both finite values lie outside it, one
    // at each end.
    for (const double v : {std::nan(""), 1e9, -40000.0}) {
        Matrix3 m = Identity3();
        m[4] = v;
        SimulationProfileRequest request;
        request.linearRgbToRgb = m;
        std::vector<uint8_t> profile;
        std::string error;
        EXPECT_FALSE(BuildSimulationProfile(request, profile, error)) << v;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(profile.empty());
    }
}
