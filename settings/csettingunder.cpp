#include "csettingunder.h"

CSettingUnder::CSettingUnder() = default;

CSettingUnder::~CSettingUnder() = default;
