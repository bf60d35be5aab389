// The display profile as a compositor's colour management library reads it:
// the header, every tag, and 8-bit transforms over the whole colour cube.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/cmodelkernel.h"
#include "engine/cvdmodels.h"
#include "engine/iccprofile.h"

namespace {

// Messages lcms has reported. The list is global because the log handler is a plain function
// pointer that carries no user data, so a test clears it before collecting.
std::vector<std::string> g_errors;

void CollectError(cmsContext, cmsUInt32Number, const char* text)
{
    g_errors.emplace_back(text);
}

// Owns an lcms profile handle and closes it at the end of the scope. Copying is deleted because
// two copies would close the same handle twice. The handle is null when lcms cannot open the
// bytes, so the tests assert it before use.
struct Profile {
    explicit Profile(const std::vector<uint8_t>& bytes)
        : handle(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())))
    {
    }
    ~Profile()
    {
        if (handle) {
            cmsCloseProfile(handle);
        }
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    cmsHPROFILE handle;
};

// Both sides of the comparison use this matrix: it goes into the profile and it drives the
// software conversion.
const Matrix3 kDeutan60 = [] {
    return DeriveModelConversion(SimulationModel::Machado2009, TypeD, 60, kSrgbPanel)->first;
}();

// The description is the text the tag test reads back. A failed build only records a failure,
// since ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Build(const Matrix3& m)
{
    SimulationProfileRequest request;
    request.linearRgbToRgb = m;
    request.description = "Hueweave deutan simulation, degree 60";
    request.copyright = "No copyright, use freely";
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BuildSimulationProfile(request, bytes, error)) << error;
    return bytes;
}

// The largest difference, in codes, between lcms's 8-bit transform from sRGB
// through the profile and the software conversion, on every third code of
// each channel.
int WorstOverTheCube(cmsHPROFILE profile, int intent, cmsUInt32Number flags, const Matrix3& m)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, profile, TYPE_RGB_8,
                                         static_cast<cmsUInt32Number>(intent), flags);
    // The transform keeps what it needs from its profiles, so the source can be closed before the
    // transform is used, which also covers the early return.
    cmsCloseProfile(srgb);
    if (!t) {
        ADD_FAILURE() << "no transform";
        // The largest difference two 8-bit codes can have, so a caller's limit fails as well.
        return 255;
    }
    const TransferCurve curve{true, 2.2};
    int worst = 0;
    // 255 is 3 x 85, so the steps run 0, 3, ... 255: 86 codes per channel with both ends included,
    // 636,056 colours in all.
    for (int r = 0; r < 256; r += 3) {
        for (int g = 0; g < 256; g += 3) {
            for (int b = 0; b < 256; b += 3) {
                const uint8_t in[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                       static_cast<uint8_t>(b)};
                uint8_t out[3] = {};
                cmsDoTransform(t, in, out, 1);
                const Vector3 lin =
                    Apply3(m, {DecodeTransfer(curve, in[0]), DecodeTransfer(curve, in[1]),
                               DecodeTransfer(curve, in[2])});
                for (size_t ch = 0; ch < 3; ++ch) {
                    worst = std::max(worst, std::abs(out[ch] - EncodeTransfer(curve, lin[ch])));
                }
            }
        }
    }
    cmsDeleteTransform(t);
    return worst;
}

}  // namespace

TEST(SimIccLcms, OpensEveryTagWithoutComplaint)
{
    g_errors.clear();
    // Installed before the profile is built and opened, so that complaints from opening it are
    // collected too.
    cmsSetLogErrorHandler(CollectError);
    const std::vector<uint8_t> bytes = Build(kDeutan60);
    Profile p(bytes);
    ASSERT_NE(p.handle, nullptr);
    EXPECT_NEAR(cmsGetProfileVersion(p.handle), 4.4, 1e-9);
    EXPECT_EQ(cmsGetDeviceClass(p.handle), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(p.handle), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(p.handle), cmsSigXYZData);
    const cmsInt32Number count = cmsGetTagCount(p.handle);
    EXPECT_EQ(count, 12);
    for (cmsInt32Number i = 0; i < count; ++i) {
        const cmsTagSignature sig = cmsGetTagSignature(p.handle, static_cast<cmsUInt32Number>(i));
        // Reading makes lcms parse the tag's contents; a tag that is listed but cannot be decoded
        // comes back null.
        EXPECT_NE(cmsReadTag(p.handle, sig), nullptr) << std::hex << sig;
    }
    // The profile must offer both forms: the matrix with curves, and a table for output at each of
    // the two intents.
    EXPECT_TRUE(cmsIsMatrixShaper(p.handle));
    for (const cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        EXPECT_TRUE(cmsIsCLUT(p.handle, intent, LCMS_USED_AS_OUTPUT)) << intent;
    }
    char text[128] = {};
    cmsGetProfileInfoASCII(p.handle, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Hueweave deutan simulation, degree 60");
    const auto* white =
        static_cast<const cmsCIEXYZ*>(cmsReadTag(p.handle, cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    // The tag holds fixed-point numbers in steps of 1/65536, about 0.000015, so the tolerance
    // leaves room for that rounding.
    EXPECT_NEAR(white->X, cmsD50_XYZ()->X, 1e-4);
    EXPECT_NEAR(white->Z, cmsD50_XYZ()->Z, 1e-4);

    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    // Null puts lcms's default handler back, so later tests do not add to the list.
    cmsSetLogErrorHandler(nullptr);
}

TEST(SimIccLcms, EightBitTransformsOverTheWholeCube)
{
    const std::vector<uint8_t> bytes = Build(kDeutan60);
    Profile p(bytes);
    ASSERT_NE(p.handle, nullptr);
    for (const int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        // Evaluated stage by stage, as a compositor that reads the tag's
        // curves and matrix does.
        const int staged = WorstOverTheCube(p.handle, intent, cmsFLAGS_NOOPTIMIZE, kDeutan60);
        EXPECT_LE(staged, 1) << "intent " << intent;
        // With lcms's default precalculation, which samples the whole chain
        // into a grid of its own: reported, not the profile's doing.
        const int sampled = WorstOverTheCube(p.handle, intent, 0, kDeutan60);
        std::printf(
            "intent %d: 8-bit transform within %d/255 stage by stage, %d/255 precalculated\n",
            intent, staged, sampled);
    }
}
