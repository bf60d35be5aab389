#pragma once
/*
 * libpaneltag: parser of a monitor's tag block (feature 0xFF00:206).
 *
 * One parse-query-release sequence at a time: QrmpTagParse keeps a copy of
 * the parsed block, QrmpGetTagData answers from it, QrmpReleaseTagData frees
 * it. A new parse replaces the block kept before. Every function returns an
 * int: 0 or more on success, a QRMP_E_* code (negative) on failure.
 *
 * Block layout (all multi-byte numbers little-endian):
 *
 *   offset  size  field
 *   0       2     magic "QT" (0x51 0x54)
 *   2       1     format version, 1
 *   3       1     number of records N (0..255)
 *   4       ...   N records, back to back:
 *                   0  1  tag number
 *                   1  1  data length L (0..255)
 *                   2  L  data; a tag's bits are its data read as a
 *                         little-endian integer
 *
 * Bytes after the last record are padding and ignored. A block is refused
 * when it is shorter than its header, has another magic or version, or when
 * any record's header or data reaches past the length given to the parser; a
 * block is never read past that length. When a tag occurs more than once,
 * its first record counts.
 *
 * Tags the program uses: 4 (bit 3: the monitor is usable), 7 (bit 4: the
 * multistep-matrix class), 15 (bit 14: an "Information" screen in place of
 * the main menu).
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRMP_EXPORT __attribute__((visibility("default")))

enum {
    QRMP_OK = 0,
    QRMP_E_ARGUMENT = -1,   /* a null pointer */
    QRMP_E_FORMAT = -2,     /* not a tag block this library reads */
    QRMP_E_TRUNCATED = -3,  /* a record reaches past the given length */
    QRMP_E_NOT_PARSED = -4, /* no block is kept */
    QRMP_E_NO_TAG = -5,     /* the block has no such tag */
    QRMP_E_TOO_SMALL = -6,  /* the tag's data is longer than *size */
    QRMP_E_MEMORY = -7
};

/* Parses `*length` bytes of `block` (the feature read whole, its size modulo
 * 65536) and keeps them for the queries. Returns the number of records. */
QRMP_EXPORT int QrmpTagParse(const uint8_t* block, const uint16_t* length);

/* Copies the data of tag `*tag` into `value`, which holds `*size` bytes (the
 * caller passes a zeroed 32-bit value and 4). On success *size is the tag's
 * data length and the bytes of `value` past it are left as they were. When
 * the data is longer than *size, nothing is copied, *size is set to the
 * length needed and QRMP_E_TOO_SMALL is returned. */
QRMP_EXPORT int QrmpGetTagData(const uint32_t* tag, void* value, uint32_t* size);

/* Frees the kept block. */
QRMP_EXPORT int QrmpReleaseTagData(void);

#ifdef __cplusplus
}
#endif
