#pragma once
// Colorimetry for judging simulations: the sRGB transfer curve, CIELAB and
// the CIEDE2000 colour difference.

#include "engine/cvdmodels.h"

// The sRGB transfer curve (IEC 61966-2-1) on 0-1 values: code to linear
// light and back.
double SrgbDecode(double code);
double SrgbEncode(double linear);

// CIE 1976 L*a*b* of a colour relative to a white, both XYZ.
Vector3 XyzToLab(const Vector3& xyz, const Vector3& white);

// CIEDE2000 with kL = kC = kH = 1 (CIE 142-2001), as Sharma, Wu & Dalal
// (2005) spell it out, hue averages and differences included.
double Ciede2000(const Vector3& lab1, const Vector3& lab2);
