/*
 * Formats doubles and matrices as JSON through std::to_chars, which ignores the locale. It would
 * write infinity or NaN as words that JSON does not know, so callers must test their values first.
 */
#include "tools/hueweave-sim/simjson.h"

#include <charconv>
#include <cmath>

std::string JsonNumber(double value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string JsonNumber17(double value)
{
    // 17 digits with sign, point and exponent take at most 24 characters, so the conversion cannot
    // run out of room.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, r.ptr);
}

std::string JsonMatrix(const CMatrix& m)
{
    std::string text = "[";
    for (int r = 0; r < m.Rows(); ++r) {
        text += r ? ", [" : "[";
        for (int c = 0; c < m.Cols(); ++c) {
            text += (c ? ", " : "") + JsonNumber17(m(r, c));
        }
        text += "]";
    }
    return text + "]";
}

bool IsFiniteMatrix(const CMatrix& m)
{
    for (int i = 0; i < m.Rows() * m.Cols(); ++i) {
        if (!std::isfinite(m.Data()[i])) {
            return false;
        }
    }
    return true;
}
