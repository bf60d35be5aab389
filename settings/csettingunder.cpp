#include "settings/csettingunder.h"

CSettingUnder::CSettingUnder() = default;

CSettingUnder::~CSettingUnder() = default;
