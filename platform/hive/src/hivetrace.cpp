#include "hivetrace.h"

#include <cstdio>

void HiveTrace(const std::string& line)
{
    std::fprintf(stderr, "hueweave: %s\n", line.c_str());
}
