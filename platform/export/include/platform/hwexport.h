#pragma once
// Everything the platform libraries offer to the rest of the program is marked
// with this; the rest stays hidden.
#define HW_EXPORT __attribute__((visibility("default")))
