// The library's version. It is also carried by the namespace name
// (Orxv4m8p0i23502t0), so that modules built against different versions
// never mix objects; the build checks that the two agree.
#pragma once

namespace Orxv4m8p0i23502t0 {

inline constexpr int ORXBASE_VERSION_MAJOR = 4;
inline constexpr int ORXBASE_VERSION_MINOR = 8;
inline constexpr int ORXBASE_VERSION_PATCH = 0;
inline constexpr int ORXBASE_VERSION_BUILD = 23502;
inline constexpr const char* ORXBASE_VERSION_STRING = "4.8.0.23502";

}  // namespace Orxv4m8p0i23502t0
