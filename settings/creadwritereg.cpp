/*
 * Adds neither state nor behaviour to what CRegistry provides.
 */
#include "settings/creadwritereg.h"

CReadWriteReg::CReadWriteReg() = default;

CReadWriteReg::~CReadWriteReg() = default;
