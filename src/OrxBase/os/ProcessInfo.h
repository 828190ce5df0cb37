// What the process knows about itself: its command-line arguments.
#pragma once

#include <string>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// The process's own command-line arguments (UTF-8), the program name first,
// as the kernel holds them; empty when they cannot be read.
ORXBASE_API std::vector<std::string> processArguments();

}  // namespace ORXBASE_NAMESPACE
