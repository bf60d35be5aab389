#include "libvestiga/libvestiga.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>

/* One log file per process; callers initialise before tracing from several
 * threads, so no lock guards it. */
static FILE* g_log = NULL;

enum { kFormatAttempts = 5 };

int vestiga_libversion(void)
{
    return 0x01000200;
}

void vestiga_init(const char* path, int flags)
{
    if (path == NULL) {
        return;
    }
    if (g_log != NULL) {
        fclose(g_log);
        g_log = NULL;
    }
    const unsigned int bits = (unsigned int)flags;
    if ((bits & 0xFFFFu) == 1u) {
        FILE* probe = fopen(path, "r");
        if (probe == NULL) {
            return;
        }
        fclose(probe);
    }
    g_log = fopen(path, (bits >> 16) == 1u ? "w" : "a");
}

/* The message formatted into a buffer that starts at the format's length
 * plus 100 bytes and doubles on each of up to five attempts; a message that
 * still does not fit is logged empty. Returns a malloc'd string or NULL. */
static char* FormatMessage(const char* format, va_list args)
{
    if (format == NULL) {
        format = "";
    }
    size_t size = strlen(format) + 100;
    for (int attempt = 0; attempt < kFormatAttempts; ++attempt) {
        char* buffer = malloc(size);
        if (buffer == NULL) {
            return NULL;
        }
        va_list copy;
        va_copy(copy, args);
        const int n = vsnprintf(buffer, size, format, copy);
        va_end(copy);
        if (n >= 0 && (size_t)n < size) {
            return buffer;
        }
        free(buffer);
        size *= 2;
    }
    char* empty = malloc(1);
    if (empty != NULL) {
        empty[0] = '\0';
    }
    return empty;
}

/* "YYYY-MM-DD\thh:mm:ss\t" + message + "\n", or NULL when out of memory. */
static char* BuildLine(const char* format, va_list args)
{
    char* message = FormatMessage(format, args);
    if (message == NULL) {
        return NULL;
    }
    const time_t now = time(NULL);
    struct tm local;
    char stamp[64];
    if (localtime_r(&now, &local) == NULL) {
        memset(&local, 0, sizeof local);
    }
    snprintf(stamp, sizeof stamp, "%04d-%02d-%02d\t%02d:%02d:%02d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const size_t messageLength = strlen(message);
    const size_t stampLength = strlen(stamp);
    char* line = malloc(stampLength + 1 + messageLength + 2);
    if (line != NULL) {
        memcpy(line, stamp, stampLength);
        line[stampLength] = '\t';
        memcpy(line + stampLength + 1, message, messageLength);
        memcpy(line + stampLength + 1 + messageLength, "\n", 2);
    }
    free(message);
    return line;
}

static void ToConsoleAndDebugger(const char* line)
{
    fputs(line, stdout);
    fflush(stdout);
    /* syslog takes records, not lines: leave the line feed out. */
    const size_t length = strlen(line);
    syslog(LOG_USER | LOG_DEBUG, "%.*s", (int)(length > 0 ? length - 1 : 0), line);
}

static void ToLogFile(const char* line)
{
    if (g_log != NULL) {
        fputs(line, g_log);
        fflush(g_log);
    }
}

void cvestiga(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* line = BuildLine(format, args);
    va_end(args);
    if (line != NULL) {
        ToConsoleAndDebugger(line);
        free(line);
    }
}

void fvestiga(const char* format, ...)
{
    if (g_log == NULL) {
        return;
    }
    va_list args;
    va_start(args, format);
    char* line = BuildLine(format, args);
    va_end(args);
    if (line != NULL) {
        ToLogFile(line);
        free(line);
    }
}

void cfvestiga(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* line = BuildLine(format, args);
    va_end(args);
    if (line != NULL) {
        ToConsoleAndDebugger(line);
        ToLogFile(line);
        free(line);
    }
}
