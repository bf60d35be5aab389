#pragma once
// The whole state of one virtual monitor, as it lies in its device file.
//
// The file is exactly sizeof(VmonState) bytes, read whole and written back
// (only the bytes that changed) under an exclusive flock, so every feature
// access sees and leaves a complete state. Every field is fixed-width; nothing in it is trusted when
// read back (another process, or a person, may have written the file), so
// each count and length is clamped before use.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vmon {

inline constexpr char kMagic[8] = {'H', 'W', 'V', 'M', 'O', 'N', '\0', '\x01'};
inline constexpr std::uint32_t kStateVersion = 1;

inline constexpr int kPageMain = 0xFF00;
inline constexpr int kPageExt = 0xFF01;

inline constexpr int kMaxIdentity = 128;
inline constexpr int kMaxTagBlock = 1024;
inline constexpr int kMaxSlots = 16;
inline constexpr int kPanelSlotIndex = kMaxSlots;  // storage index of slot 255
inline constexpr std::uint32_t kPanelSlot = 255;
inline constexpr int kToneBlocks = 64;
inline constexpr int kToneBlockSize = 128;
inline constexpr int kOneFixed29 = 1 << 29;

enum FeatureKind : std::uint8_t { kKindValue = 1, kKindArray = 2 };
enum FeatureAccess : std::uint8_t { kAccessGet = 1, kAccessSet = 2 };
enum FeatureFault : std::uint8_t { kFaultGet = 1, kFaultSet = 2 };

struct VmonFeature {
    std::uint8_t present;
    std::uint8_t kind;     // FeatureKind
    std::uint8_t access;   // FeatureAccess bits
    std::uint8_t faults;   // FeatureFault bits: the access fails
    std::uint16_t length;  // what the fixed data reports, in bytes
    std::uint16_t reserved;
};

enum OsdScreen : std::uint32_t { kOsdNone = 0, kOsdMainMenu = 1, kOsdInformation = 2 };

struct VmonState {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;
    std::uint64_t generation;  // counts every change

    std::uint16_t usbVendor;
    std::uint16_t usbProduct;
    std::uint32_t reserved0;
    char profile[32];         // NUL-terminated
    char xDisplay[64];        // X display it is shown on, "" = any
    char displayMonitor[64];  // RandR monitor name it is shown on, "" = none

    std::uint32_t identityLength;  // length of 0xFF00/53
    std::uint8_t identity[kMaxIdentity];

    VmonFeature features[2][256];  // [page - 0xFF00][code]

    // How the picture is computed.
    std::int32_t matrixMethod;           // 0, 1, 2; anything else: no matrix
    std::uint32_t conversionMode;        // methods 0/1: the matrix is in force in this mode only
    std::uint32_t hasInformationScreen;  // shows "Information" in place of the main menu

    std::uint32_t settingBits;  // 0xFF00/9
    std::uint32_t osdShown;     // OsdScreen, driven by 0xFF00/15
    std::uint32_t lastOsdCommand;
    std::uint32_t colourMode;     // 0xFF00/21
    std::uint32_t committedMode;  // what the last 0xFF00/225 commit stored
    std::uint32_t commitCount;
    std::uint32_t toneBlockSelected;  // 0xFF00/61
    std::uint32_t chroma[4];          // 0xFF00/173-176
    std::uint32_t readyValue;         // 0xFF00/201
    std::uint32_t readyNoAck;         // answer 201 with kStatusNoAck
    std::uint32_t statusIdleValue;    // 0xFF01/192 when idle
    std::uint32_t statusBusyValue;    // 0xFF01/192 when busy
    std::int64_t busyUntilNs;         // CLOCK_MONOTONIC; INT64_MAX = until cleared
    std::uint32_t busyAfterWriteMs;   // each host write makes it busy this long
    std::uint32_t slowAnswerUs;       // each host access takes at least this long

    std::int16_t matrix63[9];      // 0xFF00/63, method 0, scale 512
    std::uint8_t method1Selector;  // 0xFF01/1
    std::uint8_t reserved1[3];
    std::int16_t matrix2[9];       // 0xFF01/2 with selector 129, scale 512
    std::int16_t matrix2Other[9];  // 0xFF01/2 with any other selector

    std::uint32_t slotCount;     // 0xFF01/208
    std::uint32_t slotSelected;  // 0xFF01/209
    std::uint32_t slotFlags;     // 0xFF01/211, bit i set = slot i off
    std::uint32_t reserved2;
    // Slot matrices at full precision (2^29 form); 0xFF01/210 is the same
    // matrix at scale 8192, 0xFF01/215 this form. [kPanelSlotIndex] = slot 255.
    std::int32_t slots[kMaxSlots + 1][9];

    std::uint32_t tagLength;  // 0xFF00/206
    std::uint8_t tagBlock[kMaxTagBlock];

    std::uint8_t toneBlocks[kToneBlocks][kToneBlockSize];  // 0xFF00/62

    std::uint64_t hostReads;
    std::uint64_t hostWrites;
};

static_assert(std::is_trivially_copyable_v<VmonState>);
static_assert(std::is_standard_layout_v<VmonState>);
static_assert(sizeof(VmonFeature) == 8);
static_assert(sizeof(VmonState) % 8 == 0);

// Limits of the values a user can set (the tools refuse anything beyond
// them); a device file holding more is damaged.
inline constexpr std::uint32_t kHighestColourMode = 15;
inline constexpr std::uint32_t kHighestConversionMode = 255;
inline constexpr std::uint32_t kMaxSlowAnswerUs = 600000;
inline constexpr std::uint32_t kMaxBusyAfterWriteMs = 600000;

// A state that passes this check can be used without reading out of bounds.
bool StateHeaderValid(const VmonState& s);

// Why a state read back from a device file cannot be used, or null when it
// can: a wrong header, or a value beyond what any tool or profile sets (a
// slow answer of an hour would hang every reader).
const char* StateProblem(const VmonState& s);

// The device file reader: a state from the file's bytes. kStatusOk, or
// kStatusCorrupt with *problem (when given) saying why (a file of the wrong
// size, or a StateProblem).
std::int32_t ReadStateBytes(const void* data, std::size_t size, VmonState& out,
                            const char** problem);

}  // namespace vmon
