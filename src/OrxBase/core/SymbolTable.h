// SymbolTable: a module's resource symbols, parsed from the text of the
// header file in which its resource identifiers are defined ("resource.h",
// compiled into the module as a resource of type "METADATA"). Code turns a
// symbolic resource name into its number and a number back into its names
// at run time through Module::getResourceSymbols.
//
// The parser takes the "#define NAME VALUE" lines of the header: values are
// decimal numbers or names defined on an earlier line; the resource editor's
// own _APS... names are skipped; names are matched without regard to the
// letter case of A-Z. A table is built once, by one thread, and then only
// read.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <set>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// The order of symbol names: NIL before every other string, two strings
// sharing one block equal, otherwise the case-insensitive comparison
// (A-Z folded).
struct ORXBASE_API StringLess2 {
  bool operator()(const String& a, const String& b) const noexcept;
};

class ORXBASE_API SymbolTable {
 public:
  using SymbolSet = std::set<String, StringLess2>;
  static constexpr std::uint32_t UNKNOWN = 0xFFFFFFFF;
  // The longest line that the parser reads, in bytes.
  static constexpr int MAX_LINE_BYTES = 254;

  // The table of modules without symbols; made at library start-up.
  static const SymbolTable EMPTY;

  SymbolTable();
  SymbolTable(const SymbolTable& other);
  SymbolTable& operator=(const SymbolTable& other);
  ~SymbolTable();

  // Adds the definitions of the whole text. True if every line was
  // accepted and the stream did not go bad; a refused line does not stop
  // the parse and leaves the accepted definitions in the table. A line
  // longer than MAX_LINE_BYTES stops it with false.
  bool parseHeaderFile(std::istream& in);

  // The value of a name (any letter case), or UNKNOWN.
  std::uint32_t lookupSymbol(const String& name) const;
  std::uint32_t operator[](const String& name) const { return lookupSymbol(name); }
  // Every name defined with the value, once each in the names' order; empty
  // if there is none.
  SymbolSet lookupValue(std::uint32_t value) const;
  SymbolSet operator[](std::uint32_t value) const { return lookupValue(value); }

 private:
  bool parseLineHeaderFile(const String& line);

  std::map<String, std::uint32_t, StringLess2> symbols_;
  std::multimap<std::uint32_t, String> values_;
};

}  // namespace ORXBASE_NAMESPACE
