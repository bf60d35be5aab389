#pragma once
/*
 * libpanelinfo: which desktop display shows which monitor.
 *
 * Displays are the X server's RandR 1.5 monitors (the whole screen when there
 * are none). A monitor is tied to a display by an EDID serial of one of the
 * display's outputs, or, for a virtual monitor, by the RandR monitor it names.
 * Every function returns an int, negative on failure unless said otherwise.
 * Calls may come from any thread; they are serialised.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRK_EXPORT __attribute__((visibility("default")))

/* One display, 660 bytes. Zero it before each call. */
typedef struct MonitorInfo {
    char serial[28];       /*   0: serial number, NUL-terminated (input of the serial lookup;
                                   on output the display's EDID serial, if any) */
    int32_t left;          /*  28: desktop area in virtual-screen pixels */
    int32_t top;           /*  32 */
    int32_t width;         /*  36 */
    int32_t height;        /*  40 */
    int32_t primary;       /*  44: non-zero for the primary display */
    int32_t index;         /*  48: the display's index for QrkGetMonitorInfo mode 0 */
    uint16_t colorDepth;   /*  52: bits per pixel */
    uint16_t reserved0;    /*  54 */
    char name[64];         /*  56: RandR monitor name, NUL-terminated */
    uint8_t reserved[540]; /* 120 */
} MonitorInfo;

/* A rectangle; right and bottom are exclusive. */
typedef struct QrkRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} QrkRect;

#ifdef __cplusplus
static_assert(sizeof(MonitorInfo) == 660, "MonitorInfo is 660 bytes");
static_assert(offsetof(MonitorInfo, serial) == 0, "serial at 0");
static_assert(offsetof(MonitorInfo, left) == 28, "left at 28");
static_assert(offsetof(MonitorInfo, top) == 32, "top at 32");
static_assert(offsetof(MonitorInfo, width) == 36, "width at 36");
static_assert(offsetof(MonitorInfo, height) == 40, "height at 40");
static_assert(offsetof(MonitorInfo, primary) == 44, "primary at 44");
static_assert(offsetof(MonitorInfo, colorDepth) == 52, "colour depth at 52");
static_assert(sizeof(QrkRect) == 16, "QrkRect is four 32-bit values");
#else
_Static_assert(sizeof(MonitorInfo) == 660, "MonitorInfo is 660 bytes");
_Static_assert(offsetof(MonitorInfo, left) == 28, "left at 28");
_Static_assert(offsetof(MonitorInfo, primary) == 44, "primary at 44");
_Static_assert(offsetof(MonitorInfo, colorDepth) == 52, "colour depth at 52");
#endif

enum {
    QRK_FOUND = 0,
    QRK_CANDIDATE = 1,
    QRK_E_NONE = -1,     /* no such display */
    QRK_E_ARGUMENT = -2, /* a null record, a bad mode */
    QRK_E_DISPLAY = -3   /* no X display could be reached */
};

/* Rescans the displays; writes their number to *count when count is not
 * null. `flags` is 1. Returns 0, or QRK_E_DISPLAY (count 0). */
QRK_EXPORT int QrkFindMonitors(int* count, int flags);

/* mode 0: describes display `index`. mode 1 (index 0): the display showing
 * the monitor whose serial is at offset 0: QRK_FOUND when it is known,
 * QRK_CANDIDATE when the desktop has a single display that may be it,
 * QRK_E_NONE otherwise. */
QRK_EXPORT int QrkGetMonitorInfo(int index, MonitorInfo* info, int mode);

/* The display containing the point (the first one listed, when several do). */
QRK_EXPORT int QrkGetMonitorInfoFromPoint(int x, int y, MonitorInfo* info);

/* The display a window with this rectangle lies on: the one it overlaps
 * most (the first listed on a tie); QRK_E_NONE when it overlaps none. An
 * empty rectangle counts as its top-left point. */
QRK_EXPORT int QrkGetMonitorInfoFromRect(QrkRect rect, MonitorInfo* info);

#ifdef __cplusplus
}
#endif
