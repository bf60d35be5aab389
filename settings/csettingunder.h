#pragma once
// The store for detailed-parameter work and the mode switch.

#include "settings/csettingfile.h"

class CSettingUnder : public CSettingFile {
public:
    CSettingUnder();
    ~CSettingUnder() override;
};
