// Clock: the machine's clocks and the calendar conversions of local time, as
// the library's time stamps need them.
//
// The counter is monotonic: it never goes back and does not follow changes of
// the system time, so differences of its readings are true intervals. The
// calendar clock is the system time (seconds since 1970-01-01 00:00 UTC),
// which the administrator or a time service may set at any moment.
//
// Local time follows the process's time zone (the TZ environment variable,
// read again at each conversion), with daylight saving as the zone's rules
// decide. Formatting uses the C locale's names and forms, whatever the
// process locale is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Counts per second of the monotonic counter; 0 when the machine has none.
ORXBASE_API std::int64_t getCounterFrequency() noexcept;
// The monotonic counter's current count (0 when there is no counter).
ORXBASE_API std::int64_t getCounterValue() noexcept;

// A reading of the calendar clock, with millisecond resolution.
struct CalendarReading {
  std::int64_t seconds;  // whole seconds since 1970-01-01 00:00 UTC
  int milliseconds;      // 0-999
};
ORXBASE_API CalendarReading getCalendarReading() noexcept;

// The broken-down local time of calendar seconds; false when the platform
// cannot convert them (out of its range).
ORXBASE_API bool localTimeFromCalendarSeconds(std::int64_t seconds, std::tm& local) noexcept;
// The calendar seconds of a local date and time; tm_isdst < 0 lets the zone's
// rules decide daylight saving. Fields out of their ranges are normalised
// (31 April is 1 May). False when the platform cannot convert the date.
ORXBASE_API bool calendarSecondsFromLocalTime(std::tm local, std::int64_t& seconds) noexcept;

// strftime in the C locale into buffer (size characters with the terminating
// zero); returns the characters written, 0 when they do not fit.
ORXBASE_API std::size_t formatLocalTime(char* buffer, std::size_t size, const char* format,
                                        const std::tm& local) noexcept;

}  // namespace ORXBASE_NAMESPACE
