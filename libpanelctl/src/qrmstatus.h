#pragma once
// The virtual monitor's answers as the library's status codes; every
// transport built on its model answers alike.

#include <cstdint>

#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmon.h"

namespace panelctl {

inline std::int32_t ToQrm(std::int32_t st)
{
    switch (st) {
        case vmon::kStatusOk:
            return QRM_OK;
        case vmon::kStatusNoAck:
            return QRM_E_NO_ACK;
        case vmon::kStatusNoFeature:
            return QRM_E_NO_FEATURE;
        case vmon::kStatusBadLength:
            return QRM_E_BAD_LENGTH;
        case vmon::kStatusBadAccess:
            return QRM_E_BAD_ACCESS;
        case vmon::kStatusBadValue:
            return QRM_E_BAD_VALUE;
        case vmon::kStatusGone:
            return QRM_E_GONE;
        default:
            return QRM_E_DEVICE;
    }
}

}  // namespace panelctl
