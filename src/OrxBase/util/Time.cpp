// Time stamps from the monotonic counter, aligned once to the calendar clock.
//
// The class-wide clock state is written once, under std::call_once, and
// published through the release store of counterState; every later reading
// only loads it (acquire) and never takes a lock.
#include "OrxBase/util/Time.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "OrxBase/os/Clock.h"
#include "OrxBase/text/StringPrintf.h"
#include "OrxBase/util/Time_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

// -1 before the set-up; then 1 with a counter, 0 without one (the calendar
// clock is read instead).
std::atomic<short> counterState{-1};
// Ticks per second, the divisor in counterNow; 0 or less selects the calendar clock. It needs no
// atomic because it is written before the release store of counterState.
std::int64_t counterFrequency = 0;
// Seconds to add to counter time to get calendar time.
double timeOffset = 0.0;
std::once_flag setupOnce;

// Resolves whole milliseconds at best, while counter readings are as fine as the counter's tick.
double calendarNow() noexcept {
  const CalendarReading now = getCalendarReading();
  return static_cast<double>(now.seconds) + now.milliseconds * 0.001;
}

// Valid only with a positive counterFrequency, so the set-up calls it after testing that.
double counterNow() noexcept {
  return static_cast<double>(getCounterValue()) / static_cast<double>(counterFrequency) + 0.0;
}

// The local time of the whole seconds, or false.
bool localTimeOf(double seconds, std::tm& local) {
  // Cuts toward zero, so -0.5 becomes 0. The negated test that follows also rejects NaN, for which
  // every comparison is false, and its limit keeps the cast to 64 bits within range.
  const double whole = std::trunc(seconds);
  // Beyond +-2^62 seconds no calendar holds the year anyway.
  if (!(std::fabs(whole) < 4.6e18)) return false;
  return localTimeFromCalendarSeconds(static_cast<std::int64_t>(whole), local);
}

}  // namespace

void Time::setupClock() {
  // Threads that arrive during the set-up wait here until it is finished, so none goes on with
  // half of the state.
  std::call_once(setupOnce, [] {
    counterFrequency = getCounterFrequency();
    if (counterFrequency > 0) {
      // The two clocks are read back to back, as a delay between the readings would become part of
      // the offset. With the counter at 100.25 and the calendar at 1000.5, the offset is 900.25.
      const double counter = counterNow();
      timeOffset = calendarNow() - counter;
    }
    // Must come last: a thread that sees 0 or 1 here also sees the frequency and the offset.
    counterState.store(counterFrequency > 0 ? 1 : 0, std::memory_order_release);
  });
}

// After the first use this costs one atomic load. Threads that all still see -1 are sorted out by
// call_once.
void Time::setupTimeOffset() {
  if (counterState.load(std::memory_order_acquire) < 0) setupClock();
}

// The set-up must have run, since the state -1 would lead into the counter branch with a frequency
// of 0. The constructor of Time and addTimestamp both see to that.
double Time::readClock() noexcept {
  if (counterState.load(std::memory_order_acquire) != 0) return counterNow() + timeOffset;
  return calendarNow();
}

Time::Time() { setupTimeOffset(); }

// Stores the plain seconds and scales just the result: with scale 1000, a reading of 12.5 is
// stored as 12.5 and returned as 12500.
double Time::getCurrentTime() {
  seconds_ = readClock();
  return scale_ * seconds_;
}

bool Time::isTimeOut(double timeOut) {
  const double start = scale_ * seconds_;
  getCurrentTime();
  // The reading has already been stored by getCurrentTime, so returning here leaves the time
  // armed.
  if (start == 0.0) return false;
  const double now = seconds_;
  seconds_ = start;
  return now - start > timeOut;
}

// The stored time is assigned in the last statement, after every check and the conversion, so a
// throw leaves it as it was.
void Time::setTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (year < 1900) throw std::invalid_argument("Time::setTime: year before 1900");
  if (month < 1 || month > 12) throw std::invalid_argument("Time::setTime: month out of range");
  if (day < 1 || day > 31) throw std::invalid_argument("Time::setTime: day out of range");
  if (hour < 0 || hour > 23) throw std::invalid_argument("Time::setTime: hour out of range");
  if (minute < 0 || minute > 59) throw std::invalid_argument("Time::setTime: minute out of range");
  if (second < 0 || second > 59) throw std::invalid_argument("Time::setTime: second out of range");
  std::tm local{};
  // std::tm counts years from 1900 and months from 0: March 2010 becomes 110 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value leaves it to the time zone rules whether daylight saving applies on that
  // date.
  local.tm_isdst = -1;
  std::int64_t calendarSeconds = 0;
  if (!calendarSecondsFromLocalTime(local, calendarSeconds))
    throw std::invalid_argument("Time::setTime: date cannot be converted");
  // Milliseconds outside 0 to 999 simply shift the result: 1500 adds a second and a half.
  seconds_ = static_cast<double>(calendarSeconds) + millisecond * 0.001;
}

// The getters from getYear to getSec call this too, so they also overwrite the buffer behind a
// pointer that a caller on the same thread has kept.
std::tm* Time::getTimeStruct() const {
  thread_local std::tm local;
  return localTimeOf(seconds_, local) ? &local : nullptr;
}

int Time::getYear() const {
  const std::tm* local = getTimeStruct();
  return local ? local->tm_year + 1900 : 0;
}

int Time::getMonth() const {
  const std::tm* local = getTimeStruct();
  return local ? local->tm_mon + 1 : 0;
}

int Time::getDay() const {
  const std::tm* local = getTimeStruct();
  return local ? local->tm_mday : 0;
}

// Here 0 means midnight as well as a failed conversion; getMonth tells the two apart, as it is 0
// only for the latter.
int Time::getHour() const {
  const std::tm* local = getTimeStruct();
  return local ? local->tm_hour : 0;
}

int Time::getMin() const {
  const std::tm* local = getTimeStruct();
  return local ? local->tm_min : 0;
}

int Time::getSec() const {
  const std::tm* local = getTimeStruct();
  return local ? local->tm_sec : 0;
}

// A time before 1970 has a negative fraction: -1.25 gives -250. For infinity the subtraction
// yields NaN, which ends up as 0.
int Time::getMSec() const noexcept {
  const double milliseconds = std::floor((seconds_ - std::trunc(seconds_)) * 1000);
  // Only a time that is not finite lands outside (-1000, 1000).
  return std::isfinite(milliseconds) ? static_cast<int>(milliseconds) : 0;
}

String Time::formatted(const char* format) const {
  // Uses its own std::tm, so the text forms leave the buffer of getTimeStruct alone.
  std::tm local{};
  if (!localTimeOf(seconds_, local)) return String::EMPTY;
  char buffer[128];
  if (formatLocalTime(buffer, sizeof buffer, format, local) == 0) return String::EMPTY;
  return String(buffer);
}

String Time::getTimeStr() const { return formatted("%c"); }
String Time::getTimeStr2() const { return formatted("%d.%m.%Y at %H:%M:%S"); }
String Time::getTimeStr3() const { return formatted("%A, %B %d, %Y at %H:%M:%S"); }

String Time::getTimeStr4() const {
  String text = formatted("%H:%M:%S");
  // Stops before the milliseconds are added, which would otherwise turn a failed conversion into
  // ":000".
  if (text.length() == 0) return text;
  const int milliseconds = getMSec();
  text << u":";
  if (milliseconds < 10) {
    text << u"00";
  } else if (milliseconds < 100) {
    text << u"0";
  }
  return text << milliseconds;
}

String Time::getTimeStr5() const {
  std::tm local{};
  const bool known = localTimeOf(seconds_, local);
  String text = formatString(u"%2d.%2d.%d", known ? local.tm_mday : 0, known ? local.tm_mon + 1 : 0,
                             known ? local.tm_year + 1900 : 0);
  // The width in the format pads with spaces, which become zeros here: " 5. 3.2010" turns into
  // "05.03.2010".
  text.replace(u' ', u'0');
  return text;
}

String Time::getTimeStr6() const {
  std::tm local{};
  const bool known = localTimeOf(seconds_, local);
  // The precision pads with zeros by itself, and the year keeps its last two digits: 2010 gives
  // 10.
  return formatString(u"%.2d%.2d%.2d", known ? (local.tm_year + 1900) % 100 : 0, known ? local.tm_mon + 1 : 0,
                      known ? local.tm_mday : 0);
}

// Fills one array per time, most significant field first, and lets the first difference decide.
// For 13:05:09.500 against 13:05:09.505 the six calendar fields agree and the milliseconds give
// -1.
int Time::compare(const Time& a, const Time& b) {
  std::tm localA{};
  std::tm localB{};
  const bool knownA = localTimeOf(a.seconds_, localA);
  const bool knownB = localTimeOf(b.seconds_, localB);
  // A time that cannot be converted has every field 0, as the getters say.
  const auto fieldsOf = [](bool known, const std::tm& local, int milliseconds) {
    return std::array<int, 7>{known ? local.tm_year + 1900 : 0,
                              known ? local.tm_mon + 1 : 0,
                              known ? local.tm_mday : 0,
                              known ? local.tm_hour : 0,
                              known ? local.tm_min : 0,
                              known ? local.tm_sec : 0,
                              milliseconds};
  };
  const auto fieldsA = fieldsOf(knownA, localA, a.getMSec());
  const auto fieldsB = fieldsOf(knownB, localB, b.getMSec());
  for (std::size_t i = 0; i < fieldsA.size(); ++i) {
    if (fieldsA[i] != fieldsB[i]) return fieldsA[i] < fieldsB[i] ? -1 : 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TimeList

void TimeList::addTimestamp(const String& name) {
  // A list can be used before any Time has been constructed, so it triggers the set-up itself.
  Time::setupTimeOffset();
  // Read before the vectors grow, so that their allocations do not delay this entry's own stamp.
  const double now = Time::readClock();
  times_.push_back(now);
  try {
    names_.push_back(name);
  } catch (...) {
    // The two vectors are parallel and must keep equal lengths; if the name cannot be stored, its
    // time is taken out again.
    times_.pop_back();
    throw;
  }
}

Time TimeList::getTime(std::size_t index) const {
  Time time;
  if (index < times_.size()) time.setSeconds(times_[index]);
  return time;
}

// A reference to a stored name holds only until the list grows or goes away; the shared fallback
// does not depend on the list.
const String& TimeList::getName(std::size_t index) const {
  static const String undefined(u"Undefined");
  return index < names_.size() ? names_[index] : undefined;
}

std::size_t TimeList::findNamedEntry(const String& name) const noexcept {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  // No entry can have this index, so getName answers it with "Undefined" and getTime with a time
  // that is not set.
  return std::numeric_limits<std::size_t>::max();
}

String TimeList::toString() const { return detail::intervalReportFromTimestamps(times_, names_); }

String detail::intervalReportFromTimestamps(const std::vector<double>& times, const std::vector<String>& names) {
  String report = String::EMPTY;
  // Adding to i instead of subtracting from size() keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    report << static_cast<unsigned long long>(i) + 1 << u": " << names[i] << u" - " << names[i + 1] << u":\r\n";
    // The difference is printed with its sign: 10.0 and 12.3456 give 2.346, and a later entry with
    // a smaller time gives a negative interval.
    report << u"\t" << formatString(u"%.3lfs\r\n", times[i + 1] - times[i]);
  }
  return report;
}

}  // namespace ORXBASE_NAMESPACE
