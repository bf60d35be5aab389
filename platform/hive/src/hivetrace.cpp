/*
 * Writes trouble lines to stderr; the once variant remembers each line under a lock.
 */
#include "hivetrace.h"

#include <cstdio>
#include <mutex>
#include <set>

void HiveTrace(const std::string& line)
{
    std::fprintf(stderr, "hueweave: %s\n", line.c_str());
}

void HiveTraceOnce(const std::string& line)
{
    static std::mutex mutex;
    // Not deleted, so calls during process exit still find it.
    static std::set<std::string>* const seen = new std::set<std::string>;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!seen->insert(line).second) {
            return;
        }
    }
    HiveTrace(line);
}
