#pragma once
// Numbers in the parameter files: written like "%d" and "%f", read like atoi
// and atof, always in the C locale so that a German desktop still writes
// 2.200000 and reads it back as 2.2.

#include <cstdint>
#include <string>

namespace hwnumber {

std::string FormatInt(int32_t value);
std::string FormatDouble(double value);  // six decimals

// Leading number of the text (blanks before it skipped), else 0.
int32_t ParseInt(const std::string& text);
double ParseDouble(const std::string& text);

// The leading whole number of the text, as the platform's integer read of
// an INI value takes it ("30.000000" is 30, "12abc" is 12; blanks before it
// skipped, saturated to 32 bits); false when the text does not start with one.
bool ParseLeadingInt(const std::string& text, int32_t& value);

// True when the text (blanks skipped) starts with a number: a sign, then a
// digit or a point and a digit.
bool StartsWithNumber(const std::string& text);

// The whole text as one number the command-line tools would take (a finite
// real, a whole number in 32 bits); false for anything else.
bool ParseExactDouble(const std::string& text, double& value);
bool ParseExactInt(const std::string& text, int32_t& value);

}  // namespace hwnumber
