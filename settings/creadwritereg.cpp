#include "creadwritereg.h"

CReadWriteReg::CReadWriteReg() = default;

CReadWriteReg::~CReadWriteReg() = default;
