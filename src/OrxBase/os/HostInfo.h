// The host's identity as the host information needs it: its name, the
// process's environment and the processors the process may run on.
#pragma once

#include <optional>
#include <string>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// The host name (the kernel's node name); empty when it cannot be read.
ORXBASE_API std::string hostName();

// The value of an environment variable of the process; nothing when it is
// not set.
ORXBASE_API std::optional<std::string> environmentVariable(const std::string& name);

// The number of processors that this process may run on (its affinity), at
// least 1.
ORXBASE_API int availableProcessors() noexcept;

}  // namespace ORXBASE_NAMESPACE
