#include "platform/filetrace.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

std::atomic<FileTraceSink> g_sink{nullptr};

}  // namespace

void SetFileTraceSink(FileTraceSink sink)
{
    g_sink = sink;
}

void FileTrace(const std::string& line)
{
    if (const FileTraceSink sink = g_sink) {
        sink(line);
        return;
    }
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
