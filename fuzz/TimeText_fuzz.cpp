// Fuzz target of the text forms of Time (the calendar conversion and the
// formats that Time::formatted and printf_apply fill). The input gives the
// seconds (8 bytes, any double: NaN, infinities, beyond every calendar) and
// the scale. For every time:
//
// - no text form crashes, reads or writes out of bounds (ASan) or runs past
//   its buffer: the strftime forms stay below 128 characters;
// - the forms agree with each other and with the fields: getTimeStr2 is
//   "DD.MM.YYYY at hh:mm:ss" of getDay, getMonth, getYear, getHour, getMin
//   and getSec, getTimeStr4 is that time and getMSec's three digits,
//   getTimeStr5 and getTimeStr6 the date; a time that cannot be converted
//   gives empty texts, zero fields and the zero dates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrxBase/util/Time.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

std::string narrow(const String& s) { return s.isNil() ? std::string() : std::string(s.stringAnsi()); }

// At least two digits, as "%.2d" writes them ("-05" for -5).
std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", value);
  return text;
}

void check(double seconds, double scale) {
  Time t;
  t.setSeconds(seconds);
  t.setScale(scale);
  const std::string forms[] = {narrow(t.getTimeStr()), narrow(t.getTimeStr2()), narrow(t.getTimeStr3()),
                               narrow(t.getTimeStr4())};
  for (const std::string& form : forms) require(form.size() < 128, "a text form is longer than its buffer");
  const std::string date5 = narrow(t.getTimeStr5());
  const std::string date6 = narrow(t.getTimeStr6());
  const int milliseconds = t.getMSec();
  if (t.getTimeStruct() == nullptr) {
    for (const std::string& form : forms) require(form.empty(), "a time without a calendar gives a text");
    require(t.getYear() == 0 && t.getMonth() == 0 && t.getDay() == 0, "a time without a calendar gives a date");
    require(date5 == "00.00.0" && date6 == "000000", "a time without a calendar gives other zero dates");
    return;
  }
  const int year = t.getYear();
  const std::string date = twoDigits(t.getDay()) + "." + twoDigits(t.getMonth()) + "." + std::to_string(year);
  const std::string time = twoDigits(t.getHour()) + ":" + twoDigits(t.getMin()) + ":" + twoDigits(t.getSec());
  if (year >= 1000 && year <= 9999) require(forms[1] == date + " at " + time, "getTimeStr2 is not its fields");
  require(date5 == date, "getTimeStr5 is not its fields");
  // floor((seconds - trunc(seconds)) * 1000): -1000 for a fraction just
  // above -1.
  require(milliseconds >= -1000 && milliseconds < 1000, "the milliseconds are out of range");
  // "00" before values below 10, "0" before values below 100.
  const std::string ms = (milliseconds < 10 ? "00" : milliseconds < 100 ? "0" : "") + std::to_string(milliseconds);
  require(forms[3] == time + ":" + ms, "getTimeStr4 is not its fields");
  require(date6 == twoDigits(year % 100) + twoDigits(t.getMonth()) + twoDigits(t.getDay()),
          "getTimeStr6 is not its fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double seconds = 0;
  double scale = 1;
  std::memcpy(&seconds, data, std::min<std::size_t>(size, sizeof seconds));
  if (size >= 16) std::memcpy(&scale, data + 8, sizeof scale);
  check(seconds, scale);
  // The first bytes also as seconds and milliseconds around the present.
  std::int32_t offset = 0;
  std::memcpy(&offset, data, std::min<std::size_t>(size, sizeof offset));
  check(1.7e9 + static_cast<double>(offset) + static_cast<double>(offset % 1000) / 1000.0, scale);
  return 0;
}
