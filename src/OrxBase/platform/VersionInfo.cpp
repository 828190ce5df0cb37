/*
 * Looks up values in a version resource held as text lines of the form key=value. Both queries
 * walk the lines with forEachItem and stop at the first line whose key matches exactly, so a later
 * duplicate is ignored.
 */
#include "OrxBase/platform/VersionInfo.h"

#include <charconv>

#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Calls f(key, value) for each "key=value" line until it returns true.
template <class F>
bool forEachItem(std::string_view resource, F f) {
  while (!resource.empty()) {
    std::size_t end = resource.find('\n');
    std::string_view line = resource.substr(0, end);
    // Without a newline the rest becomes empty and ends the loop, so a last line that lacks one is
    // still handled.
    resource = end == std::string_view::npos ? std::string_view() : resource.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (f(line.substr(0, equals), line.substr(equals + 1))) return true;
  }
  return false;
}

bool readHex16(std::string_view text, std::uint16_t& value) {
  if (text.size() != 4) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + 4, value, 16);
  // from_chars stops at the first character that is no hex digit, so "04g0" leaves end short of
  // the fourth character and is refused.
  return error == std::errc() && end == text.data() + 4;
}

}  // namespace

std::vector<VersionTranslation> versionTranslations(std::string_view resource) {
  std::vector<VersionTranslation> pairs;
  forEachItem(resource, [&](std::string_view key, std::string_view value) {
    if (key != "Translation") return false;
    while (!value.empty()) {
      const std::size_t start = value.find_first_not_of(" \t,");
      if (start == std::string_view::npos) break;
      value.remove_prefix(start);
      VersionTranslation pair{};
      // A pair takes nine characters: "0409 04b0" gives language 0x0409 and codePage 0x04B0. Text
      // that does not fit ends the list, and the pairs read before it are kept.
      if (value.size() < 9 || !readHex16(value.substr(0, 4), pair.language) ||
          !readHex16(value.substr(5, 4), pair.codePage)) {
        break;
      }
      pairs.push_back(pair);
      value.remove_prefix(9);
    }
    return true;
  });
  return pairs;
}

std::optional<std::u16string> versionQueryValue(std::string_view resource, std::u16string_view path) {
  const std::string wanted = utf8FromUtf16(path);
  std::optional<std::u16string> found;
  forEachItem(resource, [&](std::string_view key, std::string_view value) {
    if (key != wanted) return false;
    found = utf16FromUtf8(value);
    return true;
  });
  return found;
}

}  // namespace ORXBASE_NAMESPACE
