#pragma once

#include <string>

// The one place where the hive reports trouble that it has worked around.
void HiveTrace(const std::string& line);

// The same, once per process for each distinct line: a file that cannot be
// read is met by every settings read.
void HiveTraceOnce(const std::string& line);
