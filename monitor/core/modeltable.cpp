#include "monitor/core/modeltable.h"

namespace {

// Row names compare byte for byte: rows 6 and 7 end in one blank.
constexpr ModelTableRow kRows[kModelRowCount] = {
    {"External Direct Matrix Monitor", 5, 1023, 0, 0, 4, 15},
    {"QV-B05", 5, 1023, 0, 0, 4, 15},
    {"QV-B04", 5, 1023, 0, 0, 4, 15},
    {"QV-B03", 5, 1023, 0, 0, 4, 15},
    {"QV-B02", 5, 1023, 0, 0, 4, 15},
    {"QV-B01", 5, 1023, 0, 0, 4, 15},
    {"QV-A02 ", 10, 1023, 0, 1, 40, 51},
    {"QV-A01 ", 10, 1023, 0, 1, 40, 51},
    {"Multistep Matrix Monitor", 255, 1023, 0, 2, 40, 51},
};

}  // namespace

const ModelTableRow* GetModelRow(int row)
{
    if (row < 0 || row >= kModelRowCount) {
        return nullptr;
    }
    return &kRows[row];
}

int MatrixScale(int row)
{
    const ModelTableRow* r = GetModelRow(row);
    if (!r) {
        return 0;
    }
    return r->matrixMethod == 2 ? 8192 : 512;
}
