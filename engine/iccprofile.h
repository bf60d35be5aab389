#pragma once
// A display profile (ICC version 4.4) for compositors that colour-manage each
// output with a profile: it describes the monitor as sRGB for everything read
// from the screen (colorants, tone curves), and its PCS-to-device tags carry
// one linear-light RGB conversion. A colour management system that renders
// sRGB content to such an output then decodes the sRGB curve, converts by the
// matrix and encodes the curve again: the software simulation, done by the
// compositor.
//
// The conversion is stored as curves, a matrix and curves (lutBtoAType), not
// as a grid of colours: a grid rendered from this transform misses by up to
// 32/255, the matrix form stays within 1/255.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cvdmodels.h"

struct IccDateTime {
    uint16_t year = 2000;
    uint16_t month = 1;
    uint16_t day = 1;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
};

struct SimulationProfileRequest {
    // Linear sRGB to linear sRGB, row-major, applied to column vectors.
    Matrix3 linearRgbToRgb = Identity3();
    // Printable ASCII; other bytes are written as '?'.
    std::string description;
    std::string copyright;
    IccDateTime created;
};

// Offsets of the header fields that the profile ID leaves out of its MD5
// digest (they are taken as zeros), and of the ID itself.
inline constexpr size_t kIccFlagsOffset = 44;
inline constexpr size_t kIccIntentOffset = 64;
inline constexpr size_t kIccProfileIdOffset = 84;

// The whole profile, profile ID included. False, with the reason in error,
// when an element of the matrix is not finite or too large for the
// profile's fixed-point numbers (s15Fixed16: -32768 to just under 32768).
bool BuildSimulationProfile(const SimulationProfileRequest& request, std::vector<uint8_t>& profile,
                            std::string& error);
