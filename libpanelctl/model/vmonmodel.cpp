#include "libpanelctl/model/vmonmodel.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonbytes.h"

namespace vmon {

namespace {

constexpr std::uint8_t kMethod1ConversionSelector = 129;
constexpr std::uint32_t kOsdCommandInformation = 0x4000;
constexpr std::uint32_t kOsdCommandMainMenu = 16;
constexpr std::uint32_t kOsdCommandClose = 0x8000;

void Touch(VmonState& s)
{
    ++s.generation;
}

void AfterHostWrite(VmonState& s, std::int64_t nowNs)
{
    ++s.hostWrites;
    if (s.busyAfterWriteMs > 0 && s.busyUntilNs != std::numeric_limits<std::int64_t>::max()) {
        const std::int64_t until = nowNs + static_cast<std::int64_t>(s.busyAfterWriteMs) * 1000000;
        s.busyUntilNs = std::max(s.busyUntilNs, until);
    }
}

// Checks common to every access: the feature exists, has this kind, allows
// this direction and is not set to fail.
std::int32_t Admit(const VmonState& s, int page, int code, FeatureKind kind, bool write, bool local)
{
    const VmonFeature* f = FindFeature(s, page, code);
    if (!f || !f->present) {
        return kStatusNoFeature;
    }
    if (f->kind != kind) {
        return kStatusBadAccess;
    }
    if (local) {
        return kStatusOk;
    }
    if (!(f->access & (write ? kAccessSet : kAccessGet))) {
        return kStatusBadAccess;
    }
    if (f->faults & (write ? kFaultSet : kFaultGet)) {
        return kStatusFailed;
    }
    return kStatusOk;
}

std::int32_t AdmitArray(const VmonState& s, int page, int code, std::int32_t length, bool write,
                        bool local)
{
    const std::int32_t st = Admit(s, page, code, kKindArray, write, local);
    if (st != kStatusOk) {
        return st;
    }
    const VmonFeature* f = FindFeature(s, page, code);
    if (length != std::max<std::int32_t>(f->length, 1)) {
        return kStatusBadLength;
    }
    return kStatusOk;
}

void PackMatrix16(std::uint8_t* out, const std::int16_t* m)
{
    for (int i = 0; i < 9; ++i) {
        PutLe16(out + 2 * i, m[i]);
    }
}

void UnpackMatrix16(std::int16_t* m, const std::uint8_t* in)
{
    for (int i = 0; i < 9; ++i) {
        m[i] = GetLe16(in + 2 * i);
    }
}

// 2^29 form to scale 8192: one step of 2^16, truncated toward zero as the
// monitor's own firmware does.
std::int16_t Fixed29To13(std::int32_t v)
{
    return static_cast<std::int16_t>(v / 65536);
}

void Multiply(const double* a, const double* b, double* out)
{
    double r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

void Identity(double* m)
{
    for (int i = 0; i < 9; ++i) {
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
    }
}

std::uint32_t BlockCapacity(const VmonState& s)
{
    return std::min<std::uint32_t>(s.identityLength, kMaxIdentity);
}

std::int32_t SetValue(VmonState& s, int page, int code, std::uint32_t value, bool local)
{
    const std::int32_t st = Admit(s, page, code, kKindValue, true, local);
    if (st != kStatusOk) {
        return st;
    }
    if (page == kPageMain) {
        switch (code) {
            case 9:
                s.settingBits = value & 0xFFFF;
                break;
            case 15:
                // A monitor with an "Information" screen has it in place of its
                // main menu, so only the matching command shows anything.
                if (value == kOsdCommandInformation) {
                    if (s.hasInformationScreen) {
                        s.osdShown = kOsdInformation;
                    }
                } else if (value == kOsdCommandMainMenu) {
                    if (!s.hasInformationScreen) {
                        s.osdShown = kOsdMainMenu;
                    }
                } else if (value == kOsdCommandClose) {
                    s.osdShown = kOsdNone;
                } else {
                    return kStatusBadValue;
                }
                s.lastOsdCommand = value;
                break;
            case 21:
                if (value > kHighestColourMode) {
                    return kStatusBadValue;
                }
                s.colourMode = value;
                break;
            default:
                return kStatusBadAccess;
        }
    } else {
        switch (code) {
            case 209:
                if (SlotStorageIndex(s, value) < 0) {
                    return kStatusBadValue;
                }
                s.slotSelected = value;
                break;
            case 211: {
                const std::uint32_t n = SlotCount(s);
                s.slotFlags = n >= 32 ? value : (value & ((1u << n) - 1));
                break;
            }
            default:
                return kStatusBadAccess;
        }
    }
    Touch(s);
    return kStatusOk;
}

std::int32_t SetArray(VmonState& s, int page, int code, const std::uint8_t* buffer,
                      std::int32_t length, bool local)
{
    const std::int32_t st = AdmitArray(s, page, code, length, true, local);
    if (st != kStatusOk) {
        return st;
    }
    if (!buffer) {
        return kStatusBadValue;
    }
    if (page == kPageMain) {
        switch (code) {
            case 53:
                std::memcpy(s.identity, buffer, std::min<std::uint32_t>(length, BlockCapacity(s)));
                break;
            case 61:
                if (buffer[0] >= kToneBlocks) {
                    return kStatusBadValue;
                }
                s.toneBlockSelected = buffer[0];
                break;
            case 62:
                std::memcpy(s.toneBlocks[s.toneBlockSelected % kToneBlocks], buffer,
                            std::min<std::int32_t>(length, kToneBlockSize));
                break;
            case 63:
                if (length < 18) {
                    return kStatusBadLength;
                }
                UnpackMatrix16(s.matrix63, buffer);
                break;
            case 173:
            case 174:
            case 175:
            case 176:
                s.chroma[code - 173] = GetLe32(buffer);
                break;
            case 206:
                std::memcpy(s.tagBlock, buffer,
                            std::min<std::uint32_t>(
                                length, std::min<std::uint32_t>(s.tagLength, kMaxTagBlock)));
                break;
            case 225:
                // Stores the current value of the feature named by the first
                // byte; only the colour mode can be stored.
                if (length < 2 || buffer[0] != 21 || buffer[1] != 0) {
                    return kStatusBadValue;
                }
                s.committedMode = s.colourMode;
                ++s.commitCount;
                break;
            default:
                return kStatusBadAccess;
        }
    } else {
        switch (code) {
            case 1:
                s.method1Selector = buffer[0];
                break;
            case 2:
                if (length < 18) {
                    return kStatusBadLength;
                }
                UnpackMatrix16(
                    s.method1Selector == kMethod1ConversionSelector ? s.matrix2 : s.matrix2Other,
                    buffer);
                break;
            case 210: {
                const int idx = SlotStorageIndex(s, s.slotSelected);
                if (idx < 0 || length < 18) {
                    return kStatusBadValue;
                }
                for (int i = 0; i < 9; ++i) {
                    s.slots[idx][i] = static_cast<std::int32_t>(GetLe16(buffer + 2 * i)) * 65536;
                }
                break;
            }
            case 215: {
                const int idx = SlotStorageIndex(s, s.slotSelected);
                if (idx < 0 || length < 36) {
                    return kStatusBadValue;
                }
                for (int i = 0; i < 9; ++i) {
                    s.slots[idx][i] = static_cast<std::int32_t>(GetLe32(buffer + 4 * i));
                }
                break;
            }
            default:
                return kStatusBadAccess;
        }
    }
    Touch(s);
    return kStatusOk;
}

}  // namespace

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool StateHeaderValid(const VmonState& s)
{
    return std::memcmp(s.magic, kMagic, sizeof kMagic) == 0 && s.version == kStateVersion &&
           s.size == sizeof(VmonState);
}

const char* StateProblem(const VmonState& s)
{
    if (!StateHeaderValid(s)) {
        return "not a device file of this version";
    }
    const struct {
        std::uint64_t value;
        std::uint64_t limit;
        const char* what;
    } checks[] = {
        {s.identityLength, kMaxIdentity, "identity length out of range"},
        {s.tagLength, kMaxTagBlock, "tag block length out of range"},
        {s.slotCount, kMaxSlots, "slot count out of range"},
        {s.toneBlockSelected, kToneBlocks - 1, "tone-table block out of range"},
        {s.colourMode, kHighestColourMode, "colour mode out of range"},
        {s.conversionMode, kHighestConversionMode, "conversion mode out of range"},
        {s.slowAnswerUs, kMaxSlowAnswerUs, "answer time out of range"},
        {s.busyAfterWriteMs, kMaxBusyAfterWriteMs, "busy time after writes out of range"},
    };
    for (const auto& c : checks) {
        if (c.value > c.limit) {
            return c.what;
        }
    }
    return nullptr;
}

std::int32_t ReadStateBytes(const void* data, std::size_t size, VmonState& out,
                            const char** problem)
{
    const char* why = nullptr;
    if (size != sizeof(VmonState)) {
        why = "wrong size";
    } else {
        std::memcpy(&out, data, sizeof out);
        why = StateProblem(out);
    }
    if (problem) {
        *problem = why;
    }
    return why ? kStatusCorrupt : kStatusOk;
}

bool IsBusy(const VmonState& s, std::int64_t nowNs)
{
    return nowNs < s.busyUntilNs;
}

VmonFeature* FindFeature(VmonState& s, int page, int code)
{
    if ((page != kPageMain && page != kPageExt) || code < 0 || code > 255) {
        return nullptr;
    }
    return &s.features[page - kPageMain][code];
}

const VmonFeature* FindFeature(const VmonState& s, int page, int code)
{
    return FindFeature(const_cast<VmonState&>(s), page, code);
}

std::uint32_t SlotCount(const VmonState& s)
{
    return std::min<std::uint32_t>(s.slotCount, kMaxSlots);
}

int SlotStorageIndex(const VmonState& s, std::uint32_t selection)
{
    if (selection == kPanelSlot) {
        return kPanelSlotIndex;
    }
    if (selection < SlotCount(s)) {
        return static_cast<int>(selection);
    }
    return -1;
}

std::int32_t HostGetFixedData(const VmonState& s, int page, int code, std::int32_t* length)
{
    const VmonFeature* f = FindFeature(s, page, code);
    if (!f || !f->present) {
        return kStatusNoFeature;
    }
    if (length) {
        *length = f->length;
    }
    return kStatusOk;
}

std::int32_t HostGetValue(VmonState& s, int page, int code, std::uint32_t* value,
                          std::int64_t nowNs)
{
    const std::int32_t st = Admit(s, page, code, kKindValue, false, false);
    if (st != kStatusOk) {
        return st;
    }
    if (!value) {
        return kStatusBadValue;
    }
    ++s.hostReads;
    if (page == kPageMain) {
        switch (code) {
            case 9:
                *value = s.settingBits & 0xFFFF;
                return kStatusOk;
            case 21:
                *value = s.colourMode & 0xFFFF;
                return kStatusOk;
            case 201:
                *value = s.readyValue;
                return s.readyNoAck ? kStatusNoAck : kStatusOk;
            default:
                return kStatusBadAccess;
        }
    }
    switch (code) {
        case 192:
            *value = IsBusy(s, nowNs) ? s.statusBusyValue : s.statusIdleValue;
            return kStatusOk;
        case 208:
            *value = SlotCount(s);
            return kStatusOk;
        case 209:
            *value = s.slotSelected;
            return kStatusOk;
        case 211:
            *value = s.slotFlags;
            return kStatusOk;
        default:
            return kStatusBadAccess;
    }
}

std::int32_t HostSetValue(VmonState& s, int page, int code, std::uint32_t value, std::int64_t nowNs)
{
    const std::int32_t st = SetValue(s, page, code, value, false);
    if (st == kStatusOk) {
        AfterHostWrite(s, nowNs);
    }
    return st;
}

std::int32_t HostGetArray(VmonState& s, int page, int code, std::uint8_t* buffer,
                          std::int32_t length, std::int64_t /*nowNs*/)
{
    const std::int32_t st = AdmitArray(s, page, code, length, false, false);
    if (st != kStatusOk) {
        return st;
    }
    if (!buffer) {
        return kStatusBadValue;
    }
    ++s.hostReads;
    const auto n = static_cast<std::size_t>(length);
    if (page == kPageMain) {
        switch (code) {
            case 53: {
                std::memset(buffer, 0, n);
                std::memcpy(buffer, s.identity, std::min<std::size_t>(n, BlockCapacity(s)));
                return kStatusOk;
            }
            case 61:
                // The block number travels in the caller's buffer: reading this
                // feature selects the tone-table block that 62 then delivers.
                if (buffer[0] >= kToneBlocks) {
                    return kStatusBadValue;
                }
                s.toneBlockSelected = buffer[0];
                Touch(s);
                return kStatusOk;
            case 62:
                std::memset(buffer, 0, n);
                std::memcpy(buffer, s.toneBlocks[s.toneBlockSelected % kToneBlocks],
                            std::min<std::size_t>(n, kToneBlockSize));
                return kStatusOk;
            case 63:
                if (n < 18) {
                    return kStatusBadLength;
                }
                PackMatrix16(buffer, s.matrix63);
                return kStatusOk;
            case 173:
            case 174:
            case 175:
            case 176:
                if (n < 4) {
                    return kStatusBadLength;
                }
                PutLe32(buffer, s.chroma[code - 173]);
                return kStatusOk;
            case 206: {
                std::memset(buffer, 0, n);
                const std::size_t have = std::min<std::uint32_t>(s.tagLength, kMaxTagBlock);
                std::memcpy(buffer, s.tagBlock, std::min(n, have));
                return kStatusOk;
            }
            default:
                return kStatusBadAccess;
        }
    }
    switch (code) {
        case 2:
            if (n < 18) {
                return kStatusBadLength;
            }
            PackMatrix16(buffer, s.method1Selector == kMethod1ConversionSelector ? s.matrix2
                                                                                 : s.matrix2Other);
            return kStatusOk;
        case 210: {
            const int idx = SlotStorageIndex(s, s.slotSelected);
            if (idx < 0 || n < 18) {
                return kStatusBadValue;
            }
            for (int i = 0; i < 9; ++i) {
                PutLe16(buffer + 2 * i, Fixed29To13(s.slots[idx][i]));
            }
            return kStatusOk;
        }
        case 212: {
            if (n < 18) {
                return kStatusBadLength;
            }
            double m[9];
            ShownMatrix(s, m);
            for (int i = 0; i < 9; ++i) {
                const double v = std::trunc(m[i] * 8192.0);
                PutLe16(buffer + 2 * i,
                        static_cast<std::int32_t>(std::clamp(v, -32768.0, 32767.0)));
            }
            return kStatusOk;
        }
        case 215: {
            const int idx = SlotStorageIndex(s, s.slotSelected);
            if (idx < 0 || n < 36) {
                return kStatusBadValue;
            }
            for (int i = 0; i < 9; ++i) {
                PutLe32(buffer + 4 * i, static_cast<std::uint32_t>(s.slots[idx][i]));
            }
            return kStatusOk;
        }
        default:
            return kStatusBadAccess;
    }
}

std::int32_t HostSetArray(VmonState& s, int page, int code, const std::uint8_t* buffer,
                          std::int32_t length, std::int64_t nowNs)
{
    const std::int32_t st = SetArray(s, page, code, buffer, length, false);
    if (st == kStatusOk) {
        AfterHostWrite(s, nowNs);
    }
    return st;
}

std::int32_t LocalSetValue(VmonState& s, int page, int code, std::uint32_t value)
{
    return SetValue(s, page, code, value, true);
}

std::int32_t LocalSetArray(VmonState& s, int page, int code, const std::uint8_t* buffer,
                           std::int32_t length)
{
    return SetArray(s, page, code, buffer, length, true);
}

void ShownMatrix(const VmonState& s, double out[9])
{
    Identity(out);
    switch (s.matrixMethod) {
        case 0:
        case 1: {
            if (s.colourMode != s.conversionMode) {
                return;
            }
            const std::int16_t* m = s.matrixMethod == 0 ? s.matrix63 : s.matrix2;
            for (int i = 0; i < 9; ++i) {
                out[i] = m[i] / 512.0;
            }
            return;
        }
        case 2: {
            // Pixels pass the panel slot first, then every switched-on slot in
            // ascending order; the last slot holds the conversion.
            for (int i = 0; i < 9; ++i) {
                out[i] = s.slots[kPanelSlotIndex][i] / static_cast<double>(kOneFixed29);
            }
            const std::uint32_t n = SlotCount(s);
            for (std::uint32_t k = 0; k < n; ++k) {
                if (k < 32 && (s.slotFlags >> k) & 1u) {
                    continue;
                }
                double q[9];
                for (int i = 0; i < 9; ++i) {
                    q[i] = s.slots[k][i] / static_cast<double>(kOneFixed29);
                }
                Multiply(q, out, out);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace vmon
