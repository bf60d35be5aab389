#include "settings/csettingstandard.h"

CSettingStandard::CSettingStandard() = default;

CSettingStandard::~CSettingStandard() = default;
