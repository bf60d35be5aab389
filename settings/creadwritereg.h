#pragma once
// The registry operations as a base of the controller.

#include "settings/cregistry.h"

class CReadWriteReg : public CRegistry {
public:
    CReadWriteReg();
    ~CReadWriteReg() override;
};
