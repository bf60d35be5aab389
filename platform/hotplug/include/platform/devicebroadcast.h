#pragma once
// The device-change broadcast records of the desktop system, byte for byte:
// a WM_DEVICECHANGE lParam points to one of these. Plain C.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

enum {
    DBT_DEVTYP_OEM = 0,
    DBT_DEVTYP_VOLUME = 2,
    DBT_DEVTYP_PORT = 3,
    DBT_DEVTYP_DEVICEINTERFACE = 5,
    DBT_DEVTYP_HANDLE = 6
};

typedef struct {
    uint32_t dbch_size;  // the whole record
    uint32_t dbch_devicetype;
    uint32_t dbch_reserved;
} DEV_BROADCAST_HDR;

// dbcc_name, the device path, starts 28 bytes in and runs to a NUL within
// dbcc_size.
typedef struct {
    uint32_t dbcc_size;
    uint32_t dbcc_devicetype;
    uint32_t dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_A;

#ifdef __cplusplus
}
#endif
