#include "filetrace.h"

#include <cstdio>
#include <mutex>
#include <set>

void FileTrace(const std::string& line)
{
    std::fprintf(stderr, "hueweave: %s\n", line.c_str());
}

void FileTraceOnce(const std::string& line)
{
    static std::mutex mutex;
    static std::set<std::string>* const seen = new std::set<std::string>;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!seen->insert(line).second) {
            return;
        }
    }
    FileTrace(line);
}
