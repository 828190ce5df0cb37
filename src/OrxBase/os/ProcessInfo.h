// What the process knows about itself: its arguments and the program's file.
#pragma once

#include <string>
#include <vector>

#include "OrxBase/base/Export.h"

namespace Orxv4m8p0i23502t0 {

// The process's own command-line arguments (UTF-8), the program name first,
// as the kernel holds them; empty when they cannot be read.
ORXBASE_API std::vector<std::string> processArguments();

// An environment variable's value, or the fallback when it is unset or empty.
ORXBASE_API std::string environmentValue(const char* name, const std::string& fallback);

}  // namespace Orxv4m8p0i23502t0
