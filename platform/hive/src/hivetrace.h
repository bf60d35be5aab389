#pragma once

#include <string>

// The one place where the hive reports trouble that it has worked around.
void HiveTrace(const std::string& line);
