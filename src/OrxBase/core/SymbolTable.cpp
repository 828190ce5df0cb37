/*
 * Reads "#define" lines into two maps, one from name to value and one from value to names. The
 * stream reader hands over one line at a time, and a definition enters both maps or neither, so
 * lookups in the two directions agree.
 */
#include "OrxBase/core/SymbolTable.h"

namespace ORXBASE_NAMESPACE {

bool StringLess2::operator()(const String& a, const String& b) const noexcept {
  if (a.isNil() || b.isNil()) return a.isNil() && !b.isNil();
  if (a.str() == b.str()) return false;
  return a.compareIgnoreCase(b) < 0;
}

SymbolTable::SymbolTable() = default;
SymbolTable::SymbolTable(const SymbolTable& other) = default;
SymbolTable& SymbolTable::operator=(const SymbolTable& other) = default;
SymbolTable::~SymbolTable() = default;

bool SymbolTable::parseHeaderFile(std::istream& in) {
  bool result = true;
  // One byte more than the longest line, for the terminator that getline writes.
  char line[MAX_LINE_BYTES + 1];
  while (in.good()) {
    in.getline(line, sizeof line);
    if (in.bad()) return false;
    if (in.fail()) {
      // Nothing was left to read, or the line did not fit: the reader
      // cannot go on past a line that it could not finish.
      if (in.eof() && in.gcount() == 0) break;
      return false;
    }
    // The line is parsed before && looks at the earlier result, so a refused line does not keep
    // later ones out.
    result = parseLineHeaderFile(String(static_cast<const char*>(line))) && result;
  }
  return result && !in.bad();
}

bool SymbolTable::parseLineHeaderFile(const String& line) {
  if (line.length() == 0) return true;
  const int define = line.find(u"#define");
  if (define < 0) return true;

  const int afterDefine = define + 7;
  const int nameStart = line.findNonWS(afterDefine);
  // Equality means that no white space follows the keyword, as in "#defineIDR_Z 3".
  if (nameStart < 0 || nameStart == afterDefine) return false;
  int nameEnd = line.findWS(nameStart);
  if (nameEnd < 0) nameEnd = line.length();
  const String name = line.substr(nameStart, nameEnd);
  if (name.length() == 0) return false;
  if (name.startsWith(String(u"_APS"))) return true;

  // A define without a value (an include guard) defines the name as 0.
  std::uint32_t value = 0;
  const int valueStart = line.findNonWS(nameEnd);
  if (valueStart >= 0) {
    int valueEnd = line.findWS(valueStart);
    if (valueEnd < 0) valueEnd = line.length();
    const String valueText = line.substr(valueStart, valueEnd);
    String rest = valueText;
    unsigned number = 0;
    rest >> number;
    // Text left unchanged held no number and is looked up as a symbol. "0x10" counts as a number:
    // 0 is read and the rest stays behind.
    if (rest != valueText) {
      value = number;
    } else {
      auto known = symbols_.find(valueText);
      if (known == symbols_.end()) return false;
      value = known->second;
    }
  }

  // A name already present, in any letter case, keeps its first value, and values_ is not touched.
  if (!symbols_.emplace(name, value).second) return false;
  values_.emplace(value, name);
  return true;
}

std::uint32_t SymbolTable::lookupSymbol(const String& name) const {
  auto found = symbols_.find(name);
  return found == symbols_.end() ? UNKNOWN : found->second;
}

SymbolTable::SymbolSet SymbolTable::lookupValue(std::uint32_t value) const {
  SymbolSet names;
  auto [first, last] = values_.equal_range(value);
  for (auto it = first; it != last; ++it) names.insert(it->second);
  return names;
}

}  // namespace ORXBASE_NAMESPACE
