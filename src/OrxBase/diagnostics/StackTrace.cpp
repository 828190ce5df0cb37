#include "OrxBase/diagnostics/StackTrace.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/os/DebugInfo.h"
#include "OrxBase/os/DebugOutput.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Longest function name and longest frame line, in bytes.
constexpr std::size_t maxNameBytes = 511;
constexpr std::size_t maxLineBytes = 511;

// The trace lock: serialises the debug information source and every line of
// the traces. Made on first use and never destroyed, so that exceptions made
// while statics are destroyed still find it.
CriticalSection& traceLock() {
  static NoDestructor<CriticalSection> lock;
  return *lock;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void cutUtf8(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  std::size_t length = limit;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  text.resize(length);
}

// The function's name in full C++ form; names that are not mangled C++
// names (C functions) stay as they are.
std::string undecoratedName(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                        &std::free);
  std::string name = status == 0 && demangled ? std::string(demangled.get()) : symbol;
  cutUtf8(name, maxNameBytes);
  return name;
}

std::string frameLine(DebugInfoSource& source, std::uint64_t address) {
  std::string symbol;
  std::string function;
  if (source.lookupSymbol(address, symbol)) function = undecoratedName(symbol);
  if (function.empty()) function = "(function-name not available)";

  std::string file;
  int line = 0;
  std::string text = "\t";
  if (source.lookupLine(address, file, line) && !file.empty()) {
    text.append(file).append(" (").append(std::to_string(line)).append("): ");
  } else {
    text.append("(filename not available): ");
  }
  text.append(function).append("\n");
  cutUtf8(text, maxLineBytes);
  return text;
}

}  // namespace

StackTrace::StackTrace() { frames_.reserve(32); }

bool StackTrace::getCurrentCallstack(StackTrace&, unsigned, unsigned) { return false; }

// The reason is taken by value, as the interface has always taken it.
bool StackTrace::writeCallstack(unsigned, String reason) const {  // NOLINT(performance-unnecessary-value-param)
  CriticalSectionGuard guard(traceLock());
  DebugInfoSource& source = getDebugInfoSource();
  if (!source.isAvailable()) return false;
  // Without the modules the lookups fail, and the frames say so.
  source.loadModules();

  std::string header = "Outputting generated stack trace";
  if (!reason.isNil()) header.append("(due to the following reason:").append(reason.stringAnsi()).append(")");
  header.append(":\n");
  outputDebugString(std::string_view(header));

  for (std::uint64_t address : frames_) outputDebugString(std::string_view(frameLine(source, address)));
  return true;
}

}  // namespace ORXBASE_NAMESPACE
