#pragma once
// The monitor features the program uses: a 16-bit page and an 8-bit code.

#include <cstdint>

namespace feature {

inline constexpr int kPageMain = 0xFF00;
inline constexpr int kPageExt = 0xFF01;

// Page 0xFF00
inline constexpr int kSettingBits = 9;
inline constexpr int kOnScreenDisplay = 15;
inline constexpr int kColourMode = 21;
inline constexpr int kIdentity = 53;
inline constexpr int kToneBlockSelect = 61;
inline constexpr int kToneBlock = 62;
inline constexpr int kMatrixMethod0 = 63;
inline constexpr int kChromaRed = 173;
inline constexpr int kChromaGreen = 174;
inline constexpr int kChromaBlue = 175;
inline constexpr int kChromaWhite = 176;
inline constexpr int kReady = 201;
inline constexpr int kTagBlock = 206;
inline constexpr int kCommit = 225;

// Page 0xFF01
inline constexpr int kMatrixSelect = 1;
inline constexpr int kMatrixMethod1 = 2;
inline constexpr int kStatus = 192;
inline constexpr int kSlotCount = 208;
inline constexpr int kSlotSelect = 209;
inline constexpr int kSlotMatrix = 210;
inline constexpr int kSlotFlags = 211;
inline constexpr int kMatrixInForce = 212;
inline constexpr int kPanelMatrix = 215;

// Values
inline constexpr std::uint32_t kPanelSlot = 255;
// Red, green, blue and white of sRGB as 0xFF00/173-176 carry them (x * 10000
// low, y * 10000 high): what a display-pipeline monitor reports when its EDID
// gives no usable colours. An EDID's 10-bit coordinates never come out at
// exactly these values.
inline constexpr std::uint32_t kAssumedChroma[4] = {6400u | (3300u << 16), 3000u | (6000u << 16),
                                                    1500u | (600u << 16), 3127u | (3290u << 16)};
inline constexpr std::uint8_t kMatrixSelectConversion = 129;
inline constexpr std::uint32_t kNotReady = 2;
inline constexpr std::uint32_t kStatusBusyFrom = 256;
inline constexpr std::uint32_t kOsdInformation = 0x4000;
inline constexpr std::uint32_t kOsdMainMenu = 16;
inline constexpr std::uint32_t kOsdClose = 0x8000;
inline constexpr int kMatrixBytes = 18;
inline constexpr int kPanelMatrixBytes = 36;

// Tags of the tag block and the bits the program reads.
inline constexpr std::uint32_t kTagUsable = 4;
inline constexpr std::uint32_t kTagUsableBit = 1u << 3;
inline constexpr std::uint32_t kTagClass = 7;
inline constexpr std::uint32_t kTagMultistepBit = 1u << 4;
inline constexpr std::uint32_t kTagScreens = 15;
inline constexpr std::uint32_t kTagInformationBit = 1u << 14;

}  // namespace feature
