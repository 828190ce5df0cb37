// Time: the library's point in time, and TimeList: named time stamps with a
// report of the intervals between them.
//
// A Time holds seconds since 1970-01-01 00:00 UTC as a double with a
// fractional part; 0 means "not set". Readings come from the machine's
// monotonic counter, aligned once per process to the calendar clock, so they
// are fine-grained and absolute at once. The alignment is taken at the first
// use of the class: a later change of the system time does not move the
// readings, which stay true intervals.
//
// The calendar fields, the text forms and compare() use the local time (the
// process's time zone, TZ) of the whole seconds; the milliseconds are the
// fraction truncated, not rounded (so a time set with 7 milliseconds may read
// back 6, since the double cannot hold 0.007 exactly at present-day
// magnitudes).
//
// A Time is a value: one thread at a time per object. The class-wide clock
// set-up is done once, safely when several threads trigger it together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API Time {
 public:
  // Not set (seconds 0), scale 1.0. Sets up the clock on first use.
  Time();

  // Reads the clock into the stored time and returns scale * the reading.
  double getCurrentTime();

  // A self-arming time-out. A time that is not set is armed: it takes the
  // current reading and the call returns false. Otherwise the call returns
  // whether more than timeOut seconds (scaled) have passed since the stored
  // time, which it keeps.
  bool isTimeOut(double timeOut);

  // The local date and time given (month 1-12, day 1-31, hour 0-23, minute
  // and second 0-59) plus millisecond * 0.001 seconds; daylight saving as
  // the time zone decides. A day beyond its month's end is carried over
  // (31 April is 1 May); the milliseconds are not checked. Throws
  // std::invalid_argument for a year below 1900, a field out of its range
  // or a date the platform cannot convert, and keeps the stored time then.
  void setTime(int year, int month, int day, int hour, int minute, int second, int millisecond);

  double getSeconds() const noexcept { return seconds_; }
  void setSeconds(double seconds) noexcept { seconds_ = seconds; }
  // The factor applied to the readings that getCurrentTime hands out and to
  // the stored time in isTimeOut; 1.0 gives seconds.
  double getScale() const noexcept { return scale_; }
  void setScale(double scale) noexcept { scale_ = scale; }

  // The broken-down local time of the whole seconds, in a buffer of the
  // calling thread that the next call on that thread overwrites; null when
  // the time cannot be converted.
  std::tm* getTimeStruct() const;
  // The local fields (month 1-12, day 1-31); 0 when the time cannot be
  // converted.
  int getYear() const;
  int getMonth() const;
  int getDay() const;
  int getHour() const;
  int getMin() const;
  int getSec() const;
  // The milliseconds part: floor(fraction of the seconds * 1000).
  int getMSec() const noexcept;

  // The text forms of the local time; for 5 March 2010, 13:05:09.007:
  //   getTimeStr   the C locale's date and time (%c): Fri Mar  5 13:05:09 2010
  //   getTimeStr2  05.03.2010 at 13:05:09
  //   getTimeStr3  Friday, March 05, 2010 at 13:05:09
  //   getTimeStr4  13:05:09:007 (the milliseconds of getMSec, three digits)
  //   getTimeStr5  05.03.2010
  //   getTimeStr6  100305
  // A time that cannot be converted gives the empty text for the first four
  // and zero fields (00.00.0, 000000) for the last two.
  String getTimeStr() const;
  String getTimeStr2() const;
  String getTimeStr3() const;
  String getTimeStr4() const;
  String getTimeStr5() const;
  String getTimeStr6() const;

  // -1, 0 or 1 by year, month, day, hour, minute, second and millisecond of
  // the local times, in this order: two times in the same millisecond are
  // equal whatever their raw seconds.
  static int compare(const Time& a, const Time& b);

 protected:
  // Aligns counter time to the calendar clock; computed once per process,
  // later calls change nothing.
  static void setupTimeOffset();

 private:
  friend class TimeList;

  // The lazy clock set-up: the counter's frequency and the offset.
  static void setupClock();
  // The clock's reading in calendar seconds (set-up done).
  static double readClock() noexcept;
  String formatted(const char* format) const;

  double seconds_ = 0.0;
  double scale_ = 1.0;
};

class ORXBASE_API TimeList {
 public:
  TimeList() = default;

  // Appends the current reading of the clock under name.
  void addTimestamp(const String& name);

  std::size_t getNumTimestamps() const noexcept { return times_.size(); }
  // The entry's time (scale 1.0); a time that is not set (0) for an index
  // at or beyond the end.
  Time getTime(std::size_t index) const;
  // The entry's name; a shared "Undefined" for an index at or beyond the end.
  const String& getName(std::size_t index) const;
  // The index of the first entry of exactly that name (case counts), or
  // all bits set when there is none.
  std::size_t findNamedEntry(const String& name) const noexcept;

  // One block per pair of consecutive entries i, i + 1 (counted from 1):
  //   "1: start - end:\r\n\t2.346s\r\n"
  // with the interval in seconds to three decimals. Empty with fewer than
  // two entries.
  String toString() const;

 private:
  std::vector<double> times_;
  std::vector<String> names_;
};

}  // namespace ORXBASE_NAMESPACE
