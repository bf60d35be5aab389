#include "engine/apply/standardloader.h"

#include <array>
#include <vector>

#include "engine/apply/conversionwriter.h"
#include "engine/apply/targetaccess.h"
#include "engine/fixedpoint.h"
#include "engine/standardderivation.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"
#include "settings/cmonitoraccessguard.h"

using namespace feature;

namespace {

constexpr double kChromaScale = 10000.0;

// The four panel chromaticities, each stored as soon as it was read with the
// monitor idle afterwards. A failed read stops the load like a busy monitor
// does: a chromaticity of (0, 0) would derive a meaningless matrix.
bool ReadPanelChromaticities(std::int32_t device, CParameter& p)
{
    CMatrix* const chroma[4] = {&p.m_chromaRed, &p.m_chromaGreen, &p.m_chromaBlue,
                                &p.m_chromaWhite};
    const int codes[4] = {kChromaRed, kChromaGreen, kChromaBlue, kChromaWhite};
    for (int i = 0; i < 4; ++i) {
        std::array<std::uint8_t, 4> bytes{};
        if (!ReadFeatureArray(device, kPageMain, codes[i], bytes.data(), 4) ||
            !IsStatusIdle(device)) {
            return false;
        }
        const std::uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24);
        CMatrix xy(1, 2);
        xy(0, 0) = (v & 0xFFFF) / kChromaScale;
        xy(0, 1) = (v >> 16) / kChromaScale;
        *chroma[i] = xy;
    }
    return true;
}

bool ReadSlotMatrix(std::int32_t device, CMatrix& out)
{
    std::array<std::uint8_t, kMatrixBytes> bytes{};
    if (!ReadFeatureArray(device, kPageExt, kSlotMatrix, bytes.data(), kMatrixBytes)) {
        return false;
    }
    out = FixedDecodeMatrix16(FixedFromBytes16(bytes.data()), kFixedScaleMethod2);
    return true;
}

bool SlotSwitchedOff(std::uint32_t flags, std::uint32_t slot)
{
    return slot < 32 && ((flags >> slot) & 1u) != 0;
}

// The monitor's own drive of full white before the conversion: the panel
// slot's matrix, then every switched-on intermediate slot in ascending order
// (slot 0 not on pre-matrix models; never the last slot, which takes the
// conversion). False, with the gains to stay at 1.0, when a step fails.
bool ReadWhiteDrive(std::int32_t device, bool preMatrix, CMatrix& product)
{
    for (int code : {kSlotCount, kSlotSelect, kSlotMatrix, kSlotFlags, kMatrixInForce}) {
        if (FeatureLength(device, kPageExt, code) == 0) {
            return false;
        }
    }
    std::uint32_t count = 0;
    std::uint32_t flags = 0;
    if (!ReadFeatureValue(device, kPageExt, kSlotCount, count) || !IsStatusIdle(device) ||
        !ReadFeatureValue(device, kPageExt, kSlotFlags, flags) || !IsStatusIdle(device)) {
        return false;
    }
    std::vector<CMatrix> list;
    CMatrix m;
    if (!WriteFeatureValue(device, kPageExt, kSlotSelect, kPanelSlot) || !IsStatusIdle(device) ||
        !ReadSlotMatrix(device, m) || !IsStatusIdle(device)) {
        return false;
    }
    list.push_back(m);
    // Slot numbers stop below 255, the panel slot's number; a larger count
    // is not walked to its end.
    const std::uint32_t end = std::min<std::uint32_t>(count, kPanelSlot);
    for (std::uint32_t i = preMatrix ? 1 : 0; i + 1 < end; ++i) {
        if (SlotSwitchedOff(flags, i)) {
            continue;
        }
        if (!WriteFeatureValue(device, kPageExt, kSlotSelect, i)) {
            continue;
        }
        if (!IsStatusIdle(device)) {
            return false;
        }
        if (!ReadSlotMatrix(device, m)) {
            continue;
        }
        if (!IsStatusIdle(device)) {
            return false;
        }
        list.push_back(m);
    }
    product = CMatrix::Identity(3);
    for (const CMatrix& q : list) {
        product = q.Multiply(product);
    }
    return true;
}

// The conversion goes behind the panel matrix of a pre-matrix model, so it is
// built on that matrix's inverse. A panel matrix that cannot be inverted
// makes the monitor an ordinary one for this parameter set.
void CorrectForPanelMatrix(std::int32_t device, CParameter& p)
{
    CMatrix panel;
    if (!ReadPanelMatrix(device, panel)) {
        return;
    }
    if (CMatrix::IsInvertible(panel)) {
        p.m_rgbToRgb = panel.Inverse().Multiply(p.m_rgbToRgb);
        p.m_resetPreMatrix = 0;
    } else {
        p.m_preMatrix = 0;
    }
}

}  // namespace

const char* DescribeLoadResult(LoadResult result)
{
    switch (result) {
        case LoadResult::Loaded:
            return "loaded";
        case LoadResult::InvalidType:
            return "not a simulation type";
        case LoadResult::Conflicting:
            return "another application that drives the monitors is running";
        case LoadResult::NotReady:
            return "the monitor is not ready";
        case LoadResult::PanelUnreadable:
            return "reading the panel's chromaticities failed";
    }
    return "unknown result";
}

LoadResult LoadStandard(CSettingStandard& store, SimulationType type, CParameter& parameter,
                        bool software, const TargetMonitor& target, int32_t degree)
{
    if (!IsValidSimulationType(type)) {
        return LoadResult::InvalidType;
    }
    if (FindConflictingApplication() != 0) {
        return LoadResult::Conflicting;
    }
    CMonitorAccessGuard guard;
    const std::int32_t device = target.device;
    if (!IsMonitorReady(device)) {
        return LoadResult::NotReady;
    }
    CParameter& p = parameter;
    p.m_preMatrix = IsPreMatrixModel(device) ? 1 : 0;
    store.ReadGamma(type, p.m_gamma);
    if (software) {
        store.ReadChromaticity(p.m_chromaRed, p.m_chromaGreen, p.m_chromaBlue, p.m_chromaWhite);
    } else if (!ReadPanelChromaticities(device, p)) {
        return LoadResult::PanelUnreadable;
    }
    // The normal mode always corrects the chromaticities by Judd-Vos.
    p.m_juddVos = 1;
    p.CalcRgbToXyz();
    p.ResetGains();
    if (!software && target.row == kMultistepRow) {
        CMatrix drive;
        if (ReadWhiteDrive(device, p.m_preMatrix != 0, drive)) {
            p.CalcGains(drive);
        }
    }
    store.ReadVertices(type, p);
    p.m_degree = degree;
    DeriveStandardConversion(p, type);
    if (!software && p.m_preMatrix) {
        CorrectForPanelMatrix(device, p);
    }
    if (type == TypeNA) {
        p.m_resetPreMatrix = 1;
    }
    FinishStandardDerivation(p, type);
    return LoadResult::Loaded;
}

LoadResult GetSoftwareMatrix(CSettingStandard& store, SimulationType type, CMatrix& out,
                             const TargetMonitor& target, int32_t degree)
{
    CParameter p;
    const LoadResult result = LoadStandard(store, type, p, true, target, degree);
    out = p.m_rgbToRgb;
    return result;
}

uint32_t LoadDetailed(CSettingReg& store, int32_t type, CParameter& parameter, int32_t device)
{
    if (!IsValidSimulationType(type)) {
        return CSettingReg::kFailure;
    }
    uint32_t panel[4] = {0, 0, 0, 0};
    {
        CMonitorAccessGuard guard;
        for (int i = 0; i < 4; ++i) {
            // Four bytes, least significant first.
            std::uint8_t bytes[4] = {0, 0, 0, 0};
            if (ReadFeatureArray(device, kPageMain, kChromaRed + i, bytes, 4)) {
                panel[i] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 |
                           static_cast<uint32_t>(bytes[3]) << 24;
            }
        }
    }
    return store.LoadDetailedFrom(type, parameter, panel);
}
