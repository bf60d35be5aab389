#pragma once
// The store for detailed-parameter work and the mode switch.

#include "csettingfile.h"

class CSettingUnder : public CSettingFile {
public:
    CSettingUnder();
    ~CSettingUnder() override;
};
