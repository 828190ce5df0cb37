// What the process knows about itself: its command-line arguments.
#pragma once

#include <string>
#include <vector>

#include "OrxBase/base/Export.h"

namespace Orxv4m8p0i23502t0 {

// The process's own command-line arguments (UTF-8), the program name first,
// as the kernel holds them; empty when they cannot be read.
ORXBASE_API std::vector<std::string> processArguments();

}  // namespace Orxv4m8p0i23502t0
