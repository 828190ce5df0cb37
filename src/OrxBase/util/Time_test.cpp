/*
 * Checks clock readings, time-outs, calendar fields, text forms and comparison of time stamps, and
 * the list that reports the intervals between them. Tests that depend on local time run in a
 * fixture that sets the TZ variable to a fixed zone and puts the old value back, so their expected
 * hours do not depend on the machine. Those tests build their times from given fields, whereas the
 * clock tests compare readings with the system time within a tolerance. The report is checked to
 * the byte through the internal function, which takes chosen times instead of clock readings.
 */
#include "OrxBase/util/Time.h"

#include "OrxBase/util/Time_p.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

// Copies the characters into a standard string, which GoogleTest can compare and which outlives a
// temporary argument.
std::u16string text(const String& s) { return std::u16string(s.view()); }

// Puts the process into a time zone for the test and restores the one it had.
// POSIX zone rules need no time zone database on the machine.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the text returned by getenv may be changed by the setenv that
    // follows.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // In POSIX notation -1 means one hour ahead of UTC. Summer time runs from the last Sunday in
    // March to the last Sunday in October.
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      // A variable that was not set is removed again, as an empty TZ is not the same as none.
      unsetenv("TZ");
    }
    // Makes the C library pick up the restored zone, so that later tests do not run in this one.
    tzset();
  }
  static void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The fields are read in the zone in force at the time of the call; changing the zone afterwards
// alters how the result is displayed, not its seconds.
Time timeAt(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  Time time;
  time.setTime(year, month, day, hour, minute, second, millisecond);
  return time;
}

TEST(Time, StartsUnsetWithScaleOne) {
  const Time time;
  EXPECT_EQ(time.getSeconds(), 0.0);
  EXPECT_EQ(time.getScale(), 1.0);
}

TEST(Time, ReadingIsCalendarTimeAndMonotonic) {
  Time time;
  const double first = time.getCurrentTime();
  EXPECT_EQ(time.getSeconds(), first);
  const double calendar = static_cast<double>(std::time(nullptr));
  // std::time drops the fraction of the second and is read a little later, so the two can differ
  // by up to a second even when the clocks agree.
  EXPECT_NEAR(first, calendar, 2.0);
  double previous = first;
  for (int i = 0; i < 1000; ++i) {
    const double now = time.getCurrentTime();
    // Equal readings are allowed, since two calls can fall within the same tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Time, ReadingIsScaled) {
  Time time;
  time.setScale(1000.0);
  const double scaled = time.getCurrentTime();
  EXPECT_DOUBLE_EQ(scaled, time.getSeconds() * 1000.0);
}

TEST(Time, TimeOutArmsOnFirstCallAndKeepsArmingTime) {
  Time time;
  // Even a limit of 0 seconds does not report a time-out here, because the first call just arms
  // the time.
  EXPECT_FALSE(time.isTimeOut(0.0));
  const double armed = time.getSeconds();
  EXPECT_NE(armed, 0.0);
  EXPECT_FALSE(time.isTimeOut(60.0));
  EXPECT_EQ(time.getSeconds(), armed);
  // Twice the limit of 0.01 seconds checked next, and sleep_for waits at least as long as asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(time.isTimeOut(0.01));
  EXPECT_EQ(time.getSeconds(), armed);
}

TEST_F(TimeZoneTest, FieldsAndTextsOfSetTime) {
  // Half a second is exact in binary, so the milliseconds and the raw seconds can be compared for
  // equality.
  const Time time = timeAt(2010, 3, 5, 13, 5, 9, 500);
  EXPECT_EQ(time.getYear(), 2010);
  EXPECT_EQ(time.getMonth(), 3);
  EXPECT_EQ(time.getDay(), 5);
  EXPECT_EQ(time.getHour(), 13);
  EXPECT_EQ(time.getMin(), 5);
  EXPECT_EQ(time.getSec(), 9);
  EXPECT_EQ(time.getMSec(), 500);
  EXPECT_EQ(text(time.getTimeStr()), u"Fri Mar  5 13:05:09 2010");
  EXPECT_EQ(text(time.getTimeStr2()), u"05.03.2010 at 13:05:09");
  EXPECT_EQ(text(time.getTimeStr3()), u"Friday, March 05, 2010 at 13:05:09");
  EXPECT_EQ(text(time.getTimeStr4()), u"13:05:09:500");
  EXPECT_EQ(text(time.getTimeStr5()), u"05.03.2010");
  EXPECT_EQ(text(time.getTimeStr6()), u"100305");
  // 13:05:09 in Central European winter time.
  EXPECT_EQ(time.getSeconds(), 1267790709.5);
}

TEST_F(TimeZoneTest, MillisecondsAreTruncatedNotRounded) {
  const Time time = timeAt(2010, 3, 5, 13, 5, 9, 7);
  // Doubles of this size are about 0.00000024 apart. The nearest one to the wanted value lies just
  // below .007, so the floor gives 6.
  EXPECT_EQ(time.getMSec(), 6);
  EXPECT_EQ(text(time.getTimeStr4()), u"13:05:09:006");
}

TEST_F(TimeZoneTest, MillisecondPadding) {
  struct Case {
    double fraction;
    const char16_t* expected;
  };
  // Most fractions sit half a millisecond above the expected value, clear of that rounding: 0.0095
  // is about 9.5 milliseconds and gives 009. Together they cover one, two and three digits.
  const Case cases[] = {{0.0, u"13:05:09:000"},
                        {0.0095, u"13:05:09:009"},
                        {0.0505, u"13:05:09:050"},
                        {0.1005, u"13:05:09:100"},
                        {0.9995, u"13:05:09:999"}};
  for (const Case& c : cases) {
    Time time = timeAt(2010, 3, 5, 13, 5, 9, 0);
    time.setSeconds(time.getSeconds() + c.fraction);
    EXPECT_EQ(text(time.getTimeStr4()), c.expected) << c.fraction;
  }
}

TEST_F(TimeZoneTest, LocalTimeFollowsTheZone) {
  const Time winter = timeAt(2010, 3, 5, 13, 5, 9, 0);
  const Time summer = timeAt(2010, 7, 5, 13, 5, 9, 0);
  EXPECT_EQ(summer.getTimeStruct()->tm_isdst, 1);
  // Set after both times were made. The same 13:05 on the clock was 12:05 UTC in winter, one hour
  // ahead, and 11:05 UTC in summer, two hours ahead.
  useZone("UTC0");
  EXPECT_EQ(winter.getHour(), 12);
  EXPECT_EQ(summer.getHour(), 11);
  EXPECT_EQ(text(winter.getTimeStr2()), u"05.03.2010 at 12:05:09");
}

// A program that only changes TZ, without telling the C library, still gets
// its fields in the new zone, and before any setTime ran.
TEST_F(TimeZoneTest, FieldsFollowAChangedZoneWithoutTzset) {
  const Time winter = timeAt(2010, 3, 5, 13, 5, 9, 0);
  EXPECT_EQ(winter.getHour(), 13);
  // Calls setenv directly and not useZone, which would also call tzset.
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(winter.getHour(), 12);
  setenv("TZ", "EST5", 1);
  // 12:05 UTC is 07:05 in a zone five hours behind.
  EXPECT_EQ(winter.getHour(), 7);
  EXPECT_EQ(text(winter.getTimeStr2()), u"05.03.2010 at 07:05:09");
}

TEST_F(TimeZoneTest, SetTimeRejectsFieldsOutOfRange) {
  struct Case {
    int year, month, day, hour, minute, second;
  };
  // Each row has exactly one field out of range, so the exception can be put down to that field.
  const Case cases[] = {{2010, 13, 5, 13, 5, 9}, {2010, 0, 5, 13, 5, 9},  {2010, 3, 5, 24, 5, 9},
                        {1899, 3, 5, 13, 5, 9},  {2010, 3, 0, 13, 5, 9},  {2010, 3, 32, 13, 5, 9},
                        {2010, 3, 5, -1, 5, 9},  {2010, 3, 5, 13, 60, 9}, {2010, 3, 5, 13, -1, 9},
                        {2010, 3, 5, 13, 5, 60}, {2010, 3, 5, 13, 5, -1}};
  for (const Case& c : cases) {
    Time time = timeAt(2010, 3, 5, 13, 5, 9, 500);
    EXPECT_THROW(time.setTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0), std::invalid_argument)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    // The half second set beforehand is still there, so the rejected call stored nothing.
    EXPECT_EQ(time.getSeconds(), 1267790709.5);
  }
}

TEST_F(TimeZoneTest, SetTimeTakesTheEdgesOfTheRanges) {
  EXPECT_NO_THROW(timeAt(2010, 12, 31, 23, 59, 59, 0));
  // Midnight in this zone is 3600 seconds before the epoch, so a negative count of seconds must
  // convert without being taken for a failure.
  EXPECT_NO_THROW(timeAt(1970, 1, 1, 0, 0, 0, 0));
  // A day beyond the month's end is carried into the next month.
  const Time carried = timeAt(2010, 4, 31, 0, 0, 0, 0);
  EXPECT_EQ(carried.getMonth(), 5);
  EXPECT_EQ(carried.getDay(), 1);
}

TEST_F(TimeZoneTest, TimesThatCannotBeConverted) {
  for (const double seconds :
       {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    Time time;
    // The huge values do not fit into 64-bit seconds, and infinity and NaN fail the range test as
    // well.
    time.setSeconds(seconds);
    EXPECT_EQ(time.getTimeStruct(), nullptr) << seconds;
    EXPECT_EQ(time.getYear(), 0);
    EXPECT_EQ(time.getSec(), 0);
    EXPECT_EQ(text(time.getTimeStr()), u"");
    // The result is an empty text and not a nil one; comparing the characters alone would not show
    // the difference.
    EXPECT_FALSE(time.getTimeStr4().isNil());
    EXPECT_EQ(text(time.getTimeStr4()), u"");
    EXPECT_EQ(text(time.getTimeStr5()), u"00.00.0");
    EXPECT_EQ(text(time.getTimeStr6()), u"000000");
  }
}

TEST_F(TimeZoneTest, CompareByFields) {
  const Time early = timeAt(2010, 3, 5, 13, 5, 9, 500);
  // Truncation may turn 505 into 504 on reading back, which is still above 500.
  const Time late = timeAt(2010, 3, 5, 13, 5, 9, 505);
  EXPECT_EQ(Time::compare(early, late), -1);
  EXPECT_EQ(Time::compare(late, early), 1);
  EXPECT_EQ(Time::compare(early, early), 0);
  // Within one millisecond the raw seconds differ but the fields do not.
  Time sameMillisecond = early;
  // .5004 still truncates to 500 milliseconds.
  sameMillisecond.setSeconds(early.getSeconds() + 0.0004);
  EXPECT_EQ(Time::compare(early, sameMillisecond), 0);

  // Each entry is one lower than the reference in a single field, from the year down to the
  // second, so each field is shown to take part.
  const Time fields[] = {timeAt(2009, 3, 5, 13, 5, 9, 500), timeAt(2010, 2, 5, 13, 5, 9, 500),
                         timeAt(2010, 3, 4, 13, 5, 9, 500), timeAt(2010, 3, 5, 12, 5, 9, 500),
                         timeAt(2010, 3, 5, 13, 4, 9, 500), timeAt(2010, 3, 5, 13, 5, 8, 500)};
  for (const Time& smaller : fields) {
    EXPECT_EQ(Time::compare(smaller, early), -1) << text(smaller.getTimeStr2()).size();
    EXPECT_EQ(Time::compare(early, smaller), 1);
  }
}

// The first uses of the class race each other: every thread must see the
// same alignment of the counter to the calendar clock.
TEST(TimeConcurrency, FirstUsesRace) {
  constexpr int kThreads = 8;
  // Sized in advance, so each thread writes its own element without a lock and nothing is
  // reallocated.
  std::vector<double> readings(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&readings, i] {
      Time time;
      readings[static_cast<std::size_t>(i)] = time.getCurrentTime();
    });
  }
  // The readings may be looked at only after the joins, which order the threads' writes before the
  // checks.
  for (std::thread& thread : threads) thread.join();
  const double calendar = static_cast<double>(std::time(nullptr));
  for (const double reading : readings) EXPECT_NEAR(reading, calendar, 2.0);
}

// ---------------------------------------------------------------------------

TEST(TimeList, IntervalReport) {
  TimeList list;
  list.addTimestamp(u"start");
  list.addTimestamp(u"end");
  EXPECT_EQ(list.getNumTimestamps(), 2u);
  EXPECT_EQ(text(list.getName(0)), u"start");
  EXPECT_EQ(text(list.getName(1)), u"end");
  EXPECT_LE(list.getTime(0).getSeconds(), list.getTime(1).getSeconds());
  const std::u16string report = text(list.toString());
  // The first 18 characters do not depend on the clock; the interval between them and the closing
  // "s" does.
  EXPECT_EQ(report.substr(0, 18), u"1: start - end:\r\n\t");
  EXPECT_EQ(report.substr(report.size() - 3), u"s\r\n");
}

TEST(TimeList, IntervalReportToTheByte) {
  // 2.3456 rounds up to 2.346. In the second list the time falls from 1.25 to 0.5, and the
  // interval keeps its sign.
  EXPECT_EQ(text(detail::intervalReportFromTimestamps({10.0, 12.3456}, {u"start", u"end"})),
            u"1: start - end:\r\n\t2.346s\r\n");
  EXPECT_EQ(text(detail::intervalReportFromTimestamps({1.0, 1.25, 0.5}, {u"a", u"b", u"c"})),
            u"1: a - b:\r\n\t0.250s\r\n2: b - c:\r\n\t-0.750s\r\n");
}

TEST(TimeList, FewerThanTwoEntriesGiveAnEmptyReport) {
  TimeList list;
  EXPECT_EQ(text(list.toString()), u"");
  list.addTimestamp(u"only");
  EXPECT_EQ(text(list.toString()), u"");
}

TEST(TimeList, OutOfRangeIndices) {
  TimeList list;
  list.addTimestamp(u"a");
  EXPECT_EQ(text(list.getName(1)), u"Undefined");
  // Equal addresses show that every index beyond the end yields the same shared object.
  EXPECT_EQ(&list.getName(1), &list.getName(7));
  EXPECT_EQ(list.getTime(1).getSeconds(), 0.0);
  EXPECT_EQ(list.getTime(1).getScale(), 1.0);
  EXPECT_NE(list.getTime(0).getSeconds(), 0.0);
}

TEST(TimeList, FindNamedEntry) {
  TimeList list;
  // "a" occurs at 0 and 2, so the search must return the first; "B" at 3 shows that case counts.
  for (const char16_t* name : {u"a", u"b", u"a", u"B"}) list.addTimestamp(name);
  EXPECT_EQ(list.findNamedEntry(u"a"), 0u);
  EXPECT_EQ(list.findNamedEntry(u"b"), 1u);
  EXPECT_EQ(list.findNamedEntry(u"B"), 3u);
  EXPECT_EQ(list.findNamedEntry(u"c"), std::numeric_limits<std::size_t>::max());
}

TEST(TimeList, CopiesAreIndependent) {
  TimeList list;
  list.addTimestamp(u"a");
  TimeList copy = list;
  copy.addTimestamp(u"b");
  EXPECT_EQ(list.getNumTimestamps(), 1u);
  EXPECT_EQ(copy.getNumTimestamps(), 2u);
  // Assignment replaces the single entry with both entries of the copy, names included.
  list = copy;
  EXPECT_EQ(text(list.getName(1)), u"b");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
