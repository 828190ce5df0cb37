// The values file of a registry key: its strict reader and its writer.
#include "OrxBase/os/RegistryFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

char16_t foldedUnit(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool isWellFormedUtf16(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate must be followed at once by a low one. The pair is then skipped as a
      // whole, so a low surrogate met by the loop itself stands alone and is refused.
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool isControl(char16_t c) noexcept { return c < 0x20 || c == 0x7F; }

bool hasNoControls(std::u16string_view text) noexcept { return std::none_of(text.begin(), text.end(), isControl); }

// The UTF-16 form of UTF-8 text that is well-formed; nothing otherwise.
std::optional<std::u16string> strictUtf16(std::string_view utf8) {
  std::u16string wide = utf16FromUtf8(utf8);
  // The test is a round trip: text that does not come back byte for byte is refused.
  if (utf8FromUtf16(wide) != utf8) return std::nullopt;
  return wide;
}

// ---------------------------------------------------------------------------
// Reading

class Reader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit Reader(std::string_view text) : rest_(text) {}

  bool read(std::vector<RegistryValue>& values) {
    if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
    std::string_view line;
    if (!nextLine(line) || line != registryFileHeader) return false;
    bool sectionSeen = false;
    while (nextLine(line)) {
      const std::string_view body = trimmed(line);
      if (body.empty() || body.front() == ';') continue;
      if (body.front() == '[') {
        if (sectionSeen || !values.empty() || body.back() != ']') return false;
        sectionSeen = true;
        continue;
      }
      RegistryValue value;
      if (!readValue(body, value)) return false;
      values.push_back(std::move(value));
    }
    std::sort(values.begin(), values.end(),
              [](const RegistryValue& a, const RegistryValue& b) { return compareRegistryNames(a.name, b.name) < 0; });
    const auto same = std::adjacent_find(
        values.begin(), values.end(),
        [](const RegistryValue& a, const RegistryValue& b) { return compareRegistryNames(a.name, b.name) == 0; });
    return same == values.end();
  }

 private:
  // The next line without its line end (LF or CR LF).
  bool nextLine(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find('\n');
    // Without a further line feed, end is npos and substr takes the rest, so a last line with no
    // line end is still read.
    line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return true;
  }

  static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }

  // A quoted text at the front of s, taken off it; its escapes resolved.
  static std::optional<std::u16string> takeQuoted(std::string_view& s) {
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string utf8;
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= s.size()) return std::nullopt;
      const char c = s[i];
      if (c == '"') break;
      if (c == '\\') {
        if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
        // Moving past the escaped character here keeps an escaped quote from ending the text.
        utf8 += s[++i];
        continue;
      }
      utf8 += c;
    }
    s.remove_prefix(i + 1);
    // Conversion waits until the whole text is unescaped, since one character may take several
    // bytes. By now s is already past the closing quote, even if the text is refused.
    std::optional<std::u16string> text = strictUtf16(utf8);
    if (!text || !hasNoControls(*text)) return std::nullopt;
    return text;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // 1 to maxDigits hexadecimal digits, the whole of s.
  static std::optional<std::uint32_t> hexNumber(std::string_view s, std::size_t maxDigits) {
    // The callers pass at most 8 digits, so the shifts below never push a digit out of the 32
    // bits.
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    std::uint32_t n = 0;
    for (const char c : s) {
      const int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return n;
  }

  // Stores each unit low byte first and adds the terminating zero that the quoted form leaves out:
  // "A" becomes 41 00 00 00.
  static void appendText(std::vector<std::uint8_t>& data, std::u16string_view text) {
    for (const char16_t c : text) {
      data.push_back(static_cast<std::uint8_t>(c & 0xFF));
      data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
  }

  // The bytes of a hex: list, which may go on over the following lines.
  bool readHexBytes(std::string_view s, std::vector<std::uint8_t>& data) {
    // One pass per line: "01,02,\" followed by "03" gives the bytes 01 02 03. An empty list is
    // valid and gives no data.
    for (;;) {
      s = trimmed(s);
      const bool continued = s.ends_with('\\');
      if (continued) s = trimmed(s.substr(0, s.size() - 1));
      // Each byte is two digits; bytes are separated by commas, and a list
      // that goes on to the next line ends in one.
      while (!s.empty()) {
        const std::size_t comma = s.find(',');
        const std::string_view token = trimmed(s.substr(0, comma));
        if (token.size() != 2) return false;
        const std::optional<std::uint32_t> byte = hexNumber(token, 2);
        if (!byte) return false;
        data.push_back(static_cast<std::uint8_t>(*byte));
        // Checked after each byte, so an overlong list is given up at once instead of being
        // collected first.
        if (data.size() > registryMaxValueBytes) return false;
        if (comma == std::string_view::npos) {
          // A line that goes on must end in a comma before its backslash, so "01\" is refused.
          if (continued) return false;
          s = {};
        } else {
          s.remove_prefix(comma + 1);
          // A comma with nothing after it is allowed only when the list goes on.
          if (trimmed(s).empty() && !continued) return false;
        }
      }
      if (!continued) return true;
      // A backslash on the last line of the text promises a line that is not there.
      if (!nextLine(s)) return false;
    }
  }

  // Expects s trimmed and not empty, as read passes it. '@' stands for the value with the empty
  // name; a quoted empty name is refused, so that value has a single spelling.
  bool readValue(std::string_view s, RegistryValue& value) {
    if (s.front() == '@') {
      s.remove_prefix(1);
    } else {
      std::optional<std::u16string> name = takeQuoted(s);
      if (!name || name->empty() || name->size() > registryMaxValueNameLength) return false;
      value.name = std::move(*name);
    }
    s = trimmed(s);
    if (s.empty() || s.front() != '=') return false;
    s = trimmed(s.substr(1));
    if (s.starts_with('"') || s.starts_with("str(2):")) {
      value.type = s.front() == '"' ? registryTypeText : registryTypeExpandableText;
      // 7 is the length of "str(2):"; takeQuoted then insists on a quote right after it.
      if (value.type == registryTypeExpandableText) s.remove_prefix(7);
      std::optional<std::u16string> text = takeQuoted(s);
      if (!text || !trimmed(s).empty()) return false;
      appendText(value.data, *text);
      // The size includes the two bytes of the terminating zero.
      return value.data.size() <= registryMaxValueBytes;
    }
    if (s.starts_with("dword:")) {
      const std::optional<std::uint32_t> n = hexNumber(s.substr(6), 8);
      if (!n) return false;
      value.type = registryTypeNumber;
      // Low byte first: "dword:1a" gives 1A 00 00 00.
      for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(*n >> shift));
      return true;
    }
    if (s.starts_with("hex:")) {
      value.type = registryTypeBinary;
      s.remove_prefix(4);
    } else if (s.starts_with("hex(")) {
      const std::size_t close = s.find("):");
      if (close == std::string_view::npos) return false;
      // In "hex(7):" the closing "):" is found at 5, so one character from position 4 is the type
      // and the list starts at 7.
      const std::optional<std::uint32_t> type = hexNumber(s.substr(4, close - 4), 8);
      if (!type) return false;
      value.type = *type;
      s.remove_prefix(close + 2);
    } else {
      return false;
    }
    return readHexBytes(s, value.data);
  }

  std::string_view rest_;
};

// ---------------------------------------------------------------------------
// Writing

void appendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (const char c : utf8FromUtf16(text)) {
    // Working byte by byte is sound here, as the bytes of a multi-byte UTF-8 character are all
    // 0x80 or above and cannot equal a quote or backslash.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// The text of data when it is exactly a text with one terminating zero that
// a quoted form can hold.
std::optional<std::u16string> quotableText(const std::vector<std::uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text(data.size() / 2 - 1, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return std::nullopt;
  if (!hasNoControls(text) || !isWellFormedUtf16(text)) return std::nullopt;
  return text;
}

void appendValue(std::string& out, const RegistryValue& value) {
  if (value.name.empty()) {
    out += '@';
  } else {
    appendQuoted(out, value.name);
  }
  out += '=';
  if (value.type == registryTypeText || value.type == registryTypeExpandableText) {
    if (const std::optional<std::u16string> text = quotableText(value.data)) {
      if (value.type == registryTypeExpandableText) out += "str(2):";
      appendQuoted(out, *text);
      out += '\n';
      return;
    }
  }
  char buffer[24];
  if (value.type == registryTypeNumber && value.data.size() == 4) {
    const std::uint32_t n =
        value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<std::uint32_t>(value.data[3]) << 24;
    std::snprintf(buffer, sizeof buffer, "dword:%08x\n", n);
    out += buffer;
    return;
  }
  if (value.type == registryTypeBinary) {
    out += "hex:";
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    out += buffer;
  }
  // Long lists go on over lines of about 80 characters, as exported files do.
  std::size_t column = out.size() - out.rfind('\n');
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%02x", value.data[i]);
    out += buffer;
    column += 2;
    if (i + 1 == value.data.size()) break;
    out += ',';
    ++column;
    if (column > 76) {
      out += "\\\n  ";
      column = 2;
    }
  }
  out += '\n';
}

}  // namespace

// Where one name is the start of the other, the shorter comes first. Reader sorts and finds
// duplicates with this function, so both rest on the same folding.
int compareRegistryNames(std::u16string_view a, std::u16string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t fa = foldedUnit(a[i]);
    const char16_t fb = foldedUnit(b[i]);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool isValidRegistryKeyName(std::u16string_view name) noexcept {
  if (name.empty() || name.size() > registryMaxKeyNameLength) return false;
  if (name == u"." || name == u"..") return false;
  if (!hasNoControls(name) || !isWellFormedUtf16(name)) return false;
  if (name.find(u'\\') != std::u16string_view::npos) return false;
  // As a file name each '%' and each '/' take three bytes ("%25", "%2F").
  const auto escaped = static_cast<std::size_t>(
      std::count_if(name.begin(), name.end(), [](char16_t c) { return c == u'%' || c == u'/'; }));
  return utf8LengthFromUtf16(name) + 2 * escaped <= registryMaxKeyNameLength;
}

bool isValidRegistryValueName(std::u16string_view name) noexcept {
  // The empty name passes, being the one written as '@'.
  return name.size() <= registryMaxValueNameLength && hasNoControls(name) && isWellFormedUtf16(name);
}

bool parseRegistryValues(std::string_view text, std::vector<RegistryValue>& values) {
  values.clear();
  // Refuses an oversized text before any of it is parsed.
  if (text.size() > registryMaxFileBytes) return false;
  Reader reader(text);
  if (reader.read(values)) return true;
  values.clear();
  return false;
}

// Writes the values in the order given and checks nothing: invalid or duplicate names or oversized
// data produce a text that parseRegistryValues refuses.
std::string formatRegistryValues(std::u16string_view keyPath, const std::vector<RegistryValue>& values) {
  std::string out(registryFileHeader);
  out += "\n\n[";
  out += utf8FromUtf16(keyPath);
  out += "]\n";
  for (const RegistryValue& value : values) appendValue(out, value);
  return out;
}

}  // namespace ORXBASE_NAMESPACE
