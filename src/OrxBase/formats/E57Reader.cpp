/*
 * Turns a paged E57 file held in memory into an XML element tree, columns of numbers, blobs and
 * point records. E57Reader::open has to succeed first: it checks each page, joins the payloads
 * into stream_, and parses the XML found there into root_. The other readers take an Element of
 * that tree, translate its physical fileOffset into a position in stream_ and decode the binary
 * section there. readPoints builds on readCompressedVector and picks columns by field name.
 * Failures return false with the reason in error_, and lengths taken from the file are compared
 * with the bytes left before they are used.
 */
#include "OrxBase/formats/E57Reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "OrxBase/formats/E57Format_p.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

using e57::PAGE_PAYLOAD;
using e57::PAGE_SIZE;

// Deeper XML than any E57 file has is refused, so that hostile input
// cannot exhaust the stack.
constexpr int MAX_DEPTH = 64;

// Builds the value from the highest byte down, so it doesn't depend on the machine's byte order:
// the bytes 00 04 give 4, then 4 << 8 | 0 = 1024. The caller guarantees that `bytes` bytes are
// readable; more than 8 would push the first ones out of v.
std::uint64_t getLE(const std::uint8_t* at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

// The result is a view into the same characters, so it lives no longer than they do.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Succeeds only if the whole trimmed text is one number: "12" passes, "12abc" and "" fail. On
// false, value may still have been written, as with the 12 of "12abc", so callers must not use it
// then.
template <class T>
bool parseValue(std::string_view text, T& value) {
  text = trimmed(text);
  // std::from_chars accepts a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A small XML parser: elements, attributes, text, CDATA, character and the
// five predefined entity references; declarations, comments and processing
// instructions are skipped.
class XmlParser {
 public:
  // Keeps a view only; the text must outlive the parser.
  explicit XmlParser(std::string_view text) : s_(text) {}

  // Skips what precedes the root element, then lets element() recurse through the tree. Reasons
  // found on the way down arrive in error_ and get their "XML: " prefix here.
  bool document(E57Reader::Element& root, std::string& error) {
    // A UTF-8 byte order mark is not white space to skipSpace, so it is stepped over first.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
    for (;;) {
      skipSpace();
      if (at("<?")) {
        if (!skipPast("?>")) return fail(error, "an unterminated declaration");
      } else if (at("<!--")) {
        // Comments are tested before the general "<!" case, since a comment may contain a '>' that
        // would end the skip too early.
        if (!skipPast("-->")) return fail(error, "an unterminated comment");
      } else if (at("<!")) {
        if (!skipPast(">")) return fail(error, "an unterminated declaration");
      } else {
        break;
      }
    }
    if (!at("<")) return fail(error, "no root element");
    if (!element(root, 0)) return fail(error, error_);
    return true;
  }

 private:
  static bool fail(std::string& error, std::string_view what) {
    error = "XML: " + std::string(what);
    return false;
  }
  // Returns false so that each level of the recursion can pass it straight up. Only the pointer is
  // stored, so `what` must be a string literal or live as long.
  bool bad(const char* what) {
    error_ = what;
    return false;
  }
  // Near the end of the text substr gives a shorter view, which simply doesn't match. It would
  // throw if p_ were beyond the end, so p_ must never pass s_.size().
  bool at(std::string_view token) const { return s_.substr(p_, token.size()) == token; }
  bool skipPast(std::string_view token) {
    const std::size_t end = s_.find(token, p_);
    if (end == std::string_view::npos) return false;
    p_ = end + token.size();
    return true;
  }
  void skipSpace() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }
  // Defines a name by what ends it rather than by XML's list of allowed characters; a ':'
  // therefore stays part of the name, and a prefixed name is one piece.
  static bool nameChar(char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '/' && c != '>' && c != '=' && c != '<' &&
           c != '"' && c != '\'';
  }
  std::string_view name() {
    const std::size_t start = p_;
    while (p_ < s_.size() && nameChar(s_[p_])) ++p_;
    return s_.substr(start, p_ - start);
  }
  // Text with its references replaced.
  bool decode(std::string_view text, std::string& out) {
    // Appends to out without clearing it, because an element's text can arrive in several runs,
    // split by children, comments or CDATA.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '&') {
        out += text[i];
        continue;
      }
      const std::size_t end = text.find(';', i);
      if (end == std::string_view::npos) return bad("an unterminated reference");
      const std::string_view ref = text.substr(i + 1, end - i - 1);
      if (ref == "amp") {
        out += '&';
      } else if (ref == "lt") {
        out += '<';
      } else if (ref == "gt") {
        out += '>';
      } else if (ref == "quot") {
        out += '"';
      } else if (ref == "apos") {
        out += '\'';
      } else if (ref.size() > 1 && ref[0] == '#') {
        std::uint32_t code = 0;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        // For "&#x41;" the digits are "41" in base 16, giving 65, 'A'. An empty digit string fails
        // in from_chars, and a trailing non-digit leaves r.ptr short of the end.
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || code > 0x10FFFF || code == 0)
          return bad("a bad character reference");
        appendUtf8(code, out);
      } else {
        return bad("an unknown entity reference");
      }
      // Leaves i on the ';', which the loop's increment then passes.
      i = end;
    }
    return true;
  }
  // The code point in UTF-8, through its UTF-16 form (a surrogate, which
  // XML does not allow, becomes U+FFFD).
  static void appendUtf8(std::uint32_t c, std::string& out) {
    std::u16string units;
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      // A code point above U+FFFF needs a surrogate pair: for U+1F600 the remainder is 0xF600,
      // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    out += utf8FromUtf16(units);
  }

  // Parses one element with p_ on its '<', and leaves p_ just after its end tag or "/>". The start
  // tag's attributes are read first, then the content until the matching end tag. On failure e
  // stays partly filled.
  bool element(E57Reader::Element& e, int depth) {
    // The root has depth 0, so 65 levels are accepted and the next is refused.
    if (depth > MAX_DEPTH) return bad("elements nested too deeply");
    ++p_;  // '<'
    e.name = std::string(name());
    if (e.name.empty()) return bad("an element without a name");
    for (;;) {
      skipSpace();
      if (p_ >= s_.size()) return bad("an unterminated start tag");
      if (at("/>")) {
        p_ += 2;
        return true;
      }
      if (s_[p_] == '>') {
        ++p_;
        break;
      }
      const std::string_view key = name();
      skipSpace();
      if (key.empty() || p_ >= s_.size() || s_[p_] != '=') return bad("a malformed attribute");
      ++p_;
      skipSpace();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) return bad("an attribute value without quotes");
      // The value runs to the same kind of quote that opened it, so the other kind may appear
      // inside.
      const char quote = s_[p_++];
      const std::size_t end = s_.find(quote, p_);
      if (end == std::string_view::npos) return bad("an unterminated attribute value");
      std::string value;
      if (!decode(s_.substr(p_, end - p_), value)) return false;
      // Repeated keys are all kept; attribute() returns the first.
      e.attributes.emplace_back(std::string(key), std::move(value));
      p_ = end + 1;
    }
    for (;;) {
      if (p_ >= s_.size()) return bad("an element without its end tag");
      if (at("</")) {
        p_ += 2;
        if (name() != e.name) return bad("a mismatched end tag");
        skipSpace();
        if (p_ >= s_.size() || s_[p_] != '>') return bad("a malformed end tag");
        ++p_;
        return true;
      }
      // CDATA, comments and processing instructions must be tested before the plain '<' below,
      // which would take them for child elements.
      if (at("<![CDATA[")) {
        p_ += 9;
        const std::size_t end = s_.find("]]>", p_);
        if (end == std::string_view::npos) return bad("an unterminated CDATA section");
        // CDATA is literal, so it bypasses decode: an "&amp;" in it stays five characters.
        e.text.append(s_.substr(p_, end - p_));
        p_ = end + 3;
      } else if (at("<!--")) {
        if (!skipPast("-->")) return bad("an unterminated comment");
      } else if (at("<?")) {
        if (!skipPast("?>")) return bad("an unterminated processing instruction");
      } else if (s_[p_] == '<') {
        // The child is built in place. The reference stays valid during the call because the
        // recursion appends only to the child's own list, not to this one.
        e.children.emplace_back();
        if (!element(e.children.back(), depth + 1)) return false;
      } else {
        // Without another '<' find gives npos, and min cuts the run at the end of the text; the
        // next turn then reports the missing end tag.
        const std::size_t end = std::min(s_.find('<', p_), s_.size());
        if (!decode(s_.substr(p_, end - p_), e.text)) return false;
        p_ = end;
      }
    }
  }

  // p_ is the next unread character of s_, at most s_.size().
  std::string_view s_;
  std::size_t p_ = 0;
  const char* error_ = "";
};

}  // namespace

// A missing attribute and an empty one both give an empty view. The view points into this element
// and is valid only while its attributes are unchanged.
std::string_view E57Reader::Element::attribute(std::string_view key) const noexcept {
  for (const auto& [k, v] : attributes) {
    if (k == key) return v;
  }
  return {};
}

// Walks one child name per step, taking the first child of that name: "a/b" finds the first b
// within the first a, and later a elements aren't tried. An empty path gives the element itself, a
// missing step nullptr.
const E57Reader::Element* E57Reader::Element::find(std::string_view path) const noexcept {
  const Element* e = this;
  while (e != nullptr && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const Element* next = nullptr;
    for (const Element& c : e->children) {
      if (c.name == step) {
        next = &c;
        break;
      }
    }
    e = next;
  }
  return e;
}

// Empty and unparsable text both give 0, so a caller can't tell them from a real zero. The type
// attribute decides the parse: "1.5" is 1.5 normally, but 0 in an Integer. Integers beyond 2^53
// may be rounded by the double.
double E57Reader::Element::number() const noexcept {
  if (trimmed(text).empty()) return 0.0;
  if (attribute("type") == "Integer") {
    std::int64_t v = 0;
    return parseValue(text, v) ? static_cast<double>(v) : 0.0;
  }
  double v = 0;
  return parseValue(text, v) ? v : 0.0;
}

bool E57Reader::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

// Physical 1024 becomes logical 1020, while 1022 lies in a checksum and is refused. The end of the
// stream itself is accepted, so callers must still check the room behind it; stream_.size() -
// logical can't wrap once this has returned true.
bool E57Reader::logicalOf(std::uint64_t physical, std::uint64_t& logical) const noexcept {
  logical = e57::logicalFromPhysical(physical);
  return logical != ~std::uint64_t{0} && logical <= stream_.size();
}

bool E57Reader::open(std::span<const std::uint8_t> file) {
  stream_.clear();
  root_ = Element();
  error_.clear();
  // The minimum of one page also rejects an empty file and guarantees the 1020 payload bytes from
  // which the header is read below.
  if (file.size() < PAGE_SIZE || file.size() % PAGE_SIZE != 0) return fail("not a whole number of 1024-byte pages");
  const std::size_t pages = file.size() / PAGE_SIZE;
  stream_.resize(pages * PAGE_PAYLOAD);
  for (std::size_t i = 0; i < pages; ++i) {
    const std::uint8_t* page = file.data() + i * PAGE_SIZE;
    // The checksum is stored big-endian, unlike the header's numbers, which go through getLE.
    const std::uint32_t stored = static_cast<std::uint32_t>(page[PAGE_PAYLOAD]) << 24 |
                                 static_cast<std::uint32_t>(page[PAGE_PAYLOAD + 1]) << 16 |
                                 static_cast<std::uint32_t>(page[PAGE_PAYLOAD + 2]) << 8 | page[PAGE_PAYLOAD + 3];
    if (e57::pageCrc32c(page) != stored) return fail("page " + std::to_string(i) + ": bad checksum");
    std::memcpy(stream_.data() + i * PAGE_PAYLOAD, page, PAGE_PAYLOAD);
  }
  const std::uint8_t* h = stream_.data();
  if (std::memcmp(h, "ASTM-E57", 8) != 0) return fail("no ASTM-E57 signature");
  major_ = static_cast<std::uint32_t>(getLE(h + 8, 4));
  minor_ = static_cast<std::uint32_t>(getLE(h + 12, 4));
  if (major_ != 1) return fail("version " + std::to_string(major_) + " is not 1");
  // This length is physical, checksums included, so it is compared with the file and not with
  // stream_.
  if (getLE(h + 16, 8) != file.size()) return fail("the header's file length is not the file's");
  if (getLE(h + 40, 8) != PAGE_SIZE) return fail("the page size is not 1024");
  std::uint64_t xml = 0;
  const std::uint64_t xmlLength = getLE(h + 32, 8);
  // logicalOf must run first: it sets xml and ensures that the subtraction doesn't wrap. The XML's
  // offset is physical, its length counts payload bytes.
  if (!logicalOf(getLE(h + 24, 8), xml) || xmlLength > stream_.size() - xml)
    return fail("the XML lies outside the file");
  XmlParser parser({reinterpret_cast<const char*>(stream_.data() + xml), static_cast<std::size_t>(xmlLength)});
  if (!parser.document(root_, error_)) return false;
  if (root_.name != "e57Root" || root_.attribute("type") != "Structure")
    return fail("the root is not an e57Root Structure");
  return true;
}

// Decodes a section into one column per prototype field: values[k] belongs to fields[k] and holds
// recordCount numbers, integers included, as doubles. The steps are the prototype, the section
// header, the packets and then the bits. After a failure both outputs may be partly filled.
bool E57Reader::readCompressedVector(const Element& vector, std::vector<Field>& fields,
                                     std::vector<std::vector<double>>& values) {
  fields.clear();
  values.clear();
  if (vector.attribute("type") != "CompressedVector") return fail(vector.name + " is not a CompressedVector");
  std::uint64_t offset = 0, records = 0;
  if (!parseValue(vector.attribute("fileOffset"), offset) || !parseValue(vector.attribute("recordCount"), records))
    return fail(vector.name + ": no fileOffset or recordCount");
  const Element* prototype = vector.find("prototype");
  if (prototype == nullptr) return fail(vector.name + ": no prototype");
  for (const Element& c : prototype->children) {
    Field f;
    f.name = c.name;
    const std::string_view type = c.attribute("type");
    if (type == "Integer" || type == "ScaledInteger") {
      f.kind = type == "Integer" ? Field::INTEGER : Field::SCALED_INTEGER;
      // Without limits in the XML the full 64-bit range applies, and each value then takes 64
      // bits.
      f.minimum = std::numeric_limits<std::int64_t>::min();
      f.maximum = std::numeric_limits<std::int64_t>::max();
      if (!c.attribute("minimum").empty() && !parseValue(c.attribute("minimum"), f.minimum))
        return fail(f.name + ": bad minimum");
      if (!c.attribute("maximum").empty() && !parseValue(c.attribute("maximum"), f.maximum))
        return fail(f.name + ": bad maximum");
      // bitsForRange subtracts unsigned, so a reversed range would give a meaningless width.
      if (f.maximum < f.minimum) return fail(f.name + ": maximum below minimum");
      if (!c.attribute("scale").empty() && !parseValue(c.attribute("scale"), f.scale))
        return fail(f.name + ": bad scale");
      if (!c.attribute("offset").empty() && !parseValue(c.attribute("offset"), f.offset))
        return fail(f.name + ": bad offset");
    } else if (type == "Float") {
      // Any precision other than "single", or none, means double.
      f.kind = c.attribute("precision") == "single" ? Field::FLOAT_SINGLE : Field::FLOAT_DOUBLE;
    } else {
      return fail(f.name + ": a field of type '" + std::string(type) + "' is not read");
    }
    fields.push_back(f);
  }
  // The division below and values.front() in readPoints both need at least one field.
  if (fields.empty()) return fail(vector.name + ": an empty prototype");
  // Every record takes room in the file unless its fields have no bits: a
  // count far beyond the file is refused rather than decoded.
  if (records > stream_.size() * 8 / fields.size()) return fail(vector.name + ": more records than the file can hold");

  std::uint64_t section = 0;
  if (!logicalOf(offset, section) || stream_.size() - section < 32)
    return fail(vector.name + ": its section lies outside the file");
  const std::uint8_t* s = stream_.data() + section;
  if (s[0] != 1) return fail(vector.name + ": not a compressed vector section");
  // The section length includes its 32-byte header and counts logical bytes, whereas the data
  // offset at s + 16 is physical and must be converted.
  const std::uint64_t length = getLE(s + 8, 8);
  if (length < 32 || length > stream_.size() - section) return fail(vector.name + ": a bad section length");
  const std::uint64_t end = section + length;
  std::uint64_t position = 0;
  if (!logicalOf(getLE(s + 16, 8), position) || position < section + 32 || position > end)
    return fail(vector.name + ": a bad data offset");

  // Each field's pieces are joined over all packets before decoding, because a value's bits may
  // begin in one packet and end in the next.
  std::vector<std::vector<std::uint8_t>> streams(fields.size());
  while (position + 4 <= end) {
    const std::uint8_t* p = stream_.data() + position;
    // The stored length is one less than the real one, so 0 means 1 and 65535 means 65536. It is
    // thus never zero, and position always advances.
    const std::uint64_t packetLength = getLE(p + 2, 2) + 1;
    if (packetLength > end - position) return fail(vector.name + ": a packet beyond its section");
    if (p[0] == 1) {
      if (packetLength < 6) return fail(vector.name + ": a short data packet");
      const std::size_t count = getLE(p + 4, 2);
      if (count != fields.size()) return fail(vector.name + ": a packet's bytestream count is not the prototype's");
      // A data packet is a 6-byte header, a table of 2-byte lengths, then the bytestreams in field
      // order. With three fields the first stream starts at 6 + 2 * 3 = 12; the table must fit
      // before it is read.
      std::uint64_t at = 6 + 2 * count;
      if (at > packetLength) return fail(vector.name + ": a short data packet");
      for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t n = getLE(p + 6 + 2 * k, 2);
        if (n > packetLength - at) return fail(vector.name + ": a bytestream beyond its packet");
        streams[k].insert(streams[k].end(), p + at, p + at + n);
        at += n;
      }
    } else if (p[0] != 0 && p[0] != 2) {
      // Types 0 and 2 carry no field data and are stepped over by their length.
      return fail(vector.name + ": an unknown packet type");
    }
    position += packetLength;
  }

  values.assign(fields.size(), {});
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const Field& f = fields[k];
    e57::BitStreamReader in(streams[k].data(), streams[k].size());
    const unsigned bits = f.kind == Field::FLOAT_SINGLE   ? 32
                          : f.kind == Field::FLOAT_DOUBLE ? 64
                                                          : e57::bitsForRange(f.minimum, f.maximum);
    std::vector<double>& out = values[k];
    // A field whose minimum equals its maximum has no bits: get succeeds with 0 every time, and
    // each record becomes the minimum. Bits left after the last record are ignored.
    for (std::uint64_t r = 0; r < records; ++r) {
      std::uint64_t raw = 0;
      if (!in.get(bits, raw)) return fail(vector.name + ": field " + f.name + " ends before its records");
      if (f.kind == Field::FLOAT_SINGLE) {
        float v = 0;
        const auto word = static_cast<std::uint32_t>(raw);
        std::memcpy(&v, &word, 4);
        out.push_back(v);
      } else if (f.kind == Field::FLOAT_DOUBLE) {
        double v = 0;
        std::memcpy(&v, &raw, 8);
        out.push_back(v);
      } else {
        // Integers are stored as the distance from the minimum. With limits -10 and 4 the width is
        // 4 bits: raw 3 gives -7, but raw 15 gives 5 and is refused. The sum is unsigned so that
        // it wraps without undefined behaviour; a wrapped sum shows up as a value below the
        // minimum.
        const std::int64_t value = static_cast<std::int64_t>(raw + static_cast<std::uint64_t>(f.minimum));
        if (value > f.maximum || value < f.minimum)
          return fail(vector.name + ": field " + f.name + " beyond its maximum");
        // Limits apply to the stored integer, before scale and offset.
        out.push_back(f.kind == Field::INTEGER ? static_cast<double>(value)
                                               : static_cast<double>(value) * f.scale + f.offset);
      }
    }
  }
  return true;
}

// Copies the blob's bytes, so they don't depend on stream_ afterwards.
bool E57Reader::readBlob(const Element& blob, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::uint64_t offset = 0, length = 0, section = 0;
  if (blob.attribute("type") != "Blob" || !parseValue(blob.attribute("fileOffset"), offset) ||
      !parseValue(blob.attribute("length"), length))
    return fail(blob.name + ": not a Blob with its offset and length");
  if (!logicalOf(offset, section) || stream_.size() - section < 16) return fail(blob.name + ": outside the file");
  const std::uint8_t* s = stream_.data() + section;
  const std::uint64_t sectionLength = getLE(s + 8, 8);
  // The section has a 16-byte header and may be longer than its contents: a length of 100 needs at
  // least 116. Testing for less than 16 comes before the subtraction, which would otherwise wrap.
  if (s[0] != 0 || sectionLength > stream_.size() - section || sectionLength < 16 || length > sectionLength - 16)
    return fail(blob.name + ": a bad blob section");
  bytes.assign(s + 16, s + 16 + length);
  return true;
}

bool E57Reader::readPoints(const Element& scan, std::vector<E57Point>& points) {
  points.clear();
  const Element* vector = scan.find("points");
  if (vector == nullptr) return fail("the scan has no points");
  std::vector<Field> fields;
  std::vector<std::vector<double>> values;
  if (!readCompressedVector(*vector, fields, values)) return false;
  // Gives the first field of that name, or nullptr. The pointers lead into values, which must not
  // be resized while they are in use.
  const auto column = [&](std::string_view name) -> const std::vector<double>* {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (fields[k].name == name) return &values[k];
    }
    return nullptr;
  };
  const std::vector<double>* x = column("cartesianX");
  const std::vector<double>* y = column("cartesianY");
  const std::vector<double>* z = column("cartesianZ");
  const std::vector<double>* intensity = column("intensity");
  const std::vector<double>* row = column("rowIndex");
  const std::vector<double>* col = column("columnIndex");
  const std::vector<double>* state = column("cartesianInvalidState");
  // All columns have the same length, so the first one gives the number of points.
  const std::size_t n = values.front().size();
  points.resize(n);
  // A column the scan lacks reads as 0 for every point.
  const auto at = [](const std::vector<double>* v, std::size_t i) { return v != nullptr ? (*v)[i] : 0.0; };
  // Values beyond the target type (or not a number, from a hostile scale)
  // are clamped rather than converted out of range.
  const auto toFloat = [](double v) {
    constexpr double MAX = std::numeric_limits<float>::max();
    return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -MAX, MAX));
  };
  // std::clamp passes NaN through, and converting that to an integer is undefined, so NaN becomes
  // 0 first. For a limit of 255, -3 gives 0 and 300 gives 255; the casts below then drop any
  // fraction.
  const auto toIndex = [](double v, double max) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, max); };
  for (std::size_t i = 0; i < n; ++i) {
    E57Point& p = points[i];
    p.x = toFloat(at(x, i));
    p.y = toFloat(at(y, i));
    p.z = toFloat(at(z, i));
    p.intensity = toFloat(at(intensity, i));
    p.row = static_cast<std::uint32_t>(toIndex(at(row, i), 4294967295.0));
    p.column = static_cast<std::uint32_t>(toIndex(at(col, i), 4294967295.0));
    p.invalidState = static_cast<std::uint8_t>(toIndex(at(state, i), 255.0));
  }
  return true;
}

}  // namespace ORXBASE_NAMESPACE
