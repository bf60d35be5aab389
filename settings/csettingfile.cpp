/*
 * Pass-through layer that adds nothing to CSettingReg's own behaviour.
 */
#include "settings/csettingfile.h"

CSettingFile::CSettingFile() = default;

CSettingFile::~CSettingFile() = default;
