#pragma once
// Intermediate base of the two parameter stores.

#include "settings/csettingreg.h"

class CSettingFile : public CSettingReg {
public:
    CSettingFile();
    ~CSettingFile() override;
};
