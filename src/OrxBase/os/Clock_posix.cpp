// The clocks on POSIX: CLOCK_MONOTONIC counted in nanoseconds, CLOCK_REALTIME
// for the calendar, localtime_r and mktime for local time.
#include "OrxBase/os/Clock.h"

#include <locale.h>
#include <time.h>

#include <cerrno>
#include <limits>

namespace ORXBASE_NAMESPACE {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

bool hasMonotonicClock() noexcept {
  timespec resolution{};
  return clock_getres(CLOCK_MONOTONIC, &resolution) == 0;
}

// The C locale as an object of its own, so that setlocale() never reaches
// the formatting. Made once; never freed (it lives as long as the process).
locale_t cLocale() noexcept {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::int64_t getCounterFrequency() noexcept { return hasMonotonicClock() ? kNanosecondsPerSecond : 0; }

std::int64_t getCounterValue() noexcept {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

CalendarReading getCalendarReading() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<std::int64_t>(now.tv_sec), static_cast<int>(now.tv_nsec / 1'000'000)};
}

bool localTimeFromCalendarSeconds(std::int64_t seconds, std::tm& local) noexcept {
  if (seconds < std::numeric_limits<time_t>::min() || seconds > std::numeric_limits<time_t>::max()) return false;
  const auto time = static_cast<time_t>(seconds);
  // localtime_r, unlike mktime, need not look at TZ again: without this a
  // changed zone would reach the fields only after some mktime ran. tzset
  // returns at once while TZ is unchanged.
  tzset();
  return localtime_r(&time, &local) != nullptr;
}

bool calendarSecondsFromLocalTime(std::tm local, std::int64_t& seconds) noexcept {
  // -1 is also the valid time one second before the epoch; only errno tells
  // the failure apart.
  errno = 0;
  const time_t time = mktime(&local);
  if (time == static_cast<time_t>(-1) && errno != 0) return false;
  seconds = static_cast<std::int64_t>(time);
  return true;
}

std::size_t formatLocalTime(char* buffer, std::size_t size, const char* format, const std::tm& local) noexcept {
  const locale_t locale = cLocale();
  if (locale == static_cast<locale_t>(nullptr) || size == 0) return 0;
  return strftime_l(buffer, size, format, &local, locale);
}

}  // namespace ORXBASE_NAMESPACE
