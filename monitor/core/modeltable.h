#pragma once
// The model table: how a conversion reaches each kind of monitor.

#include <cstdint>
#include <string_view>

struct ModelTableRow {
    std::string_view name;     // as the monitor reports it, or a class label
    std::uint32_t colourMode;  // 0xFF00/21 needed for a conversion; 255 = none
    std::uint32_t toneMaximum;
    std::int32_t toneMethod;
    std::int32_t matrixMethod;  // 0: 0xFF00/63; 1: 0xFF01/1+2; 2: 0xFF01/208-211
    std::uint8_t firstBlock;
    std::uint8_t lastBlock;
};

inline constexpr int kModelRowCount = 9;
inline constexpr int kExternalRow = 0;
inline constexpr int kMultistepRow = 8;
inline constexpr std::uint32_t kNoColourMode = 255;

// The row, or null for an index outside 0..8.
const ModelTableRow* GetModelRow(int row);

// Fixed-point scale of the row's 16-bit conversion matrix: 8192 for matrix
// method 2, 512 otherwise; 0 for an unknown row.
int MatrixScale(int row);

// Names of the monitors whose panel matrix is reset before a conversion.
inline constexpr std::string_view kPreMatrixModels[] = {"QV-C05", "QV-C04", "QV-C03", "QV-C02",
                                                        "QV-C01"};

// Reported by a monitor that belongs to row 8 without a tag query.
inline constexpr std::string_view kMultistepModelName = "QV-C06";
