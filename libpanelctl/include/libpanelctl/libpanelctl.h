#pragma once
/*
 * libpanelctl: monitor control. Addresses the attached monitors and reads and
 * writes their features, each named by a 16-bit page (0xFF00 or 0xFF01) and
 * an 8-bit code.
 *
 * Every function returns a signed 32-bit status: negative means failure, zero
 * or positive success (QrmUpdate returns a count). Failures have the top bit
 * set (0x80000000 + a small code); QRM_E_NO_ACK is a read that delivered its value without the
 * monitor's acknowledgement.
 *
 * All functions may be called from several threads at once. A device handle
 * stays valid, and keeps its value, while its monitor stays attached; after
 * the monitor is removed, calls with its handle fail with QRM_E_GONE, and a
 * later QrmUpdate drops it. Handles are never 0 and never reused within a
 * process.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRM_EXPORT __attribute__((visibility("default")))

/* QRM_OK is shared with the other QRM libraries' headers; whichever is
 * included first declares it. */
#ifndef QRM_OK_DECLARED
#define QRM_OK_DECLARED
enum { QRM_OK = 0 };
#endif

/* Enumerators rather than macros, so that no other header's names are
 * rewritten. */
enum {
    QRM_E_NO_ACK = -0x7FFFFFFF - 1 + 0x17,
    QRM_E_BAD_HANDLE = -0x7FFFFFFF - 1 + 0x01,
    QRM_E_BAD_ARGUMENT = -0x7FFFFFFF - 1 + 0x02,
    QRM_E_NOT_INITIALISED = -0x7FFFFFFF - 1 + 0x03,
    QRM_E_NO_FEATURE = -0x7FFFFFFF - 1 + 0x21,
    QRM_E_BAD_LENGTH = -0x7FFFFFFF - 1 + 0x22,
    QRM_E_BAD_ACCESS = -0x7FFFFFFF - 1 + 0x23,
    QRM_E_BAD_VALUE = -0x7FFFFFFF - 1 + 0x24,
    QRM_E_DEVICE = -0x7FFFFFFF - 1 + 0x25,
    QRM_E_GONE = -0x7FFFFFFF - 1 + 0x26
};

/* Rescans the attached monitors; returns how many are now addressed. */
QRM_EXPORT int32_t QrmUpdate(void);

/* The device handle of monitor `index` (0 to count-1 of the last QrmUpdate). */
QRM_EXPORT int32_t QrmRetrieve(int32_t index, int32_t* device);

/* Describes one feature. reserved1..3 must be null. On return *status is 0
 * when the monitor has the feature (and *length its data size in bytes), or a
 * QRM_E_* code when it lacks it. */
QRM_EXPORT int32_t QrmGetFixedData(int32_t device, int32_t page, int32_t code, void* reserved1,
                                   void* reserved2, void* reserved3, int32_t* status,
                                   int32_t* length);

/* Reads a value feature into a 32-bit integer. */
QRM_EXPORT int32_t QrmGetFeatureValue(int32_t device, int32_t page, int32_t code, uint32_t* value);

/* Writes a value feature. */
QRM_EXPORT int32_t QrmSetFeatureValue(int32_t device, int32_t page, int32_t code, uint32_t value);

/* Reads `length` bytes of an array feature; length must be the feature's
 * length (1 for a feature of length 0). */
QRM_EXPORT int32_t QrmGetFeatureArray(int32_t device, int32_t page, int32_t code, uint8_t* buffer,
                                      int32_t length);

/* Writes `length` bytes of an array feature. */
QRM_EXPORT int32_t QrmSetFeatureArray(int32_t device, int32_t page, int32_t code,
                                      const uint8_t* buffer, int32_t length);

/* Ends the use of the library: every handle becomes invalid until the next
 * QrmUpdate. */
QRM_EXPORT int32_t QrmRelease(void);

#ifdef __cplusplus
}
#endif
