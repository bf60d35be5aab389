#pragma once
// Counts the reads of file contents through the file layer's seam while it
// lives, so a test can tell how often a file was read (never twice at once:
// the seam has one observer).

#include <algorithm>
#include <string>
#include <vector>

#include "platform/atomicfile.h"

namespace hwtest {

class CFileReadCounter {
public:
    CFileReadCounter()
    {
        Reads().clear();
        hwfile::SetReadObserver(&CFileReadCounter::Count);
    }
    ~CFileReadCounter() { hwfile::SetReadObserver(nullptr); }
    CFileReadCounter(const CFileReadCounter&) = delete;
    CFileReadCounter& operator=(const CFileReadCounter&) = delete;

    static long Of(const std::string& path)
    {
        return std::count(Reads().begin(), Reads().end(), path);
    }
    static const std::vector<std::string>& All() { return Reads(); }

private:
    static std::vector<std::string>& Reads()
    {
        static std::vector<std::string> reads;
        return reads;
    }
    static void Count(const std::string& path) { Reads().push_back(path); }
};

}  // namespace hwtest
