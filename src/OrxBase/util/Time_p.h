// Internals of the time stamps shared with their tests.
#pragma once

#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE::detail {

// The interval report of TimeList::toString for the entries (times[i],
// names[i]); both have the same size.
ORXBASE_API String intervalReportFromTimestamps(const std::vector<double>& times, const std::vector<String>& names);

}  // namespace ORXBASE_NAMESPACE::detail
