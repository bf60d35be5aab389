#pragma once
// Input pictures for hueweave-sim convert: bitmaps by our own reader, other
// formats (PNG, ...) through Qt's image readers when the tool is built with Qt.

#include <string>

#include "tools/hueweave-sim/bmpreader.h"

// path "-" reads the standard input. Never reads more than the largest
// picture can take; a bitmap is judged by our reader alone, with its reason.
bool ReadImageFile(const std::string& path, RgbImage& image, std::string& error);
