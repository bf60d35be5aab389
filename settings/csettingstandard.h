#pragma once
// The store for normal-mode work and the target-monitor registry values.

#include "settings/csettingfile.h"

class CSettingStandard : public CSettingFile {
public:
    CSettingStandard();
    ~CSettingStandard() override;
};
