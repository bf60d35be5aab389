#ifndef LIBVESTIGA_H
#define LIBVESTIGA_H
/* Trace output: printf-style messages stamped with the local date and time,
 * sent to the debugger output and the standard output stream, to a log file,
 * or to all three. No function reports an error. */

#ifdef __cplusplus
extern "C" {
#endif

#define VESTIGA_EXPORT __attribute__((visibility("default")))

enum {
    /* Low 16 bits of the vestiga_init flags: log only into a file that already exists. */
    VESTIGA_INIT_EXISTING_ONLY = 0x00000001,
    /* High 16 bits: empty the file when it is opened instead of appending. */
    VESTIGA_INIT_TRUNCATE = 0x00010000
};

/* 0x01000200: version 1.0.2.0, one byte per part, major highest. */
VESTIGA_EXPORT int vestiga_libversion(void);

/* (Re)opens the log file; a null path changes nothing. */
VESTIGA_EXPORT void vestiga_init(const char* path, int flags);

/* Line to the standard output stream and the debugger output. */
VESTIGA_EXPORT void cvestiga(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Line to the log file, flushed; nothing while no log file is open. */
VESTIGA_EXPORT void fvestiga(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Line to the standard output stream, the debugger output and the log file. */
VESTIGA_EXPORT void cfvestiga(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
