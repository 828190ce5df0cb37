// orxscan classes: the class forest of the loaded modules as an indented
// tree, in the pre-order in which OrxClass::iterateAllClasses walks it, each
// class with the name of the module that registered it.
#include <cstdio>
#include <string>

#include "Command.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/os/Utf.h"

namespace orxscan {
namespace {

using orx::OrxClass;
using orx::utf8FromUtf16;

int depthOf(const OrxClass* c) {
  int depth = 0;
  const OrxClass* base = nullptr;
  while (c->iterateBaseClasses(base)) ++depth;
  return depth;
}

int runClasses(std::span<const std::string_view> arguments) {
  const std::span<const std::string_view> args = operandsOf(arguments);
  if (!args.empty()) return usageError("classes", "classes: unexpected argument '" + std::string(args.front()) + "'");

  const OrxClass* cursor = nullptr;
  while (OrxClass::iterateAllClasses(cursor)) {
    std::u16string_view module = cursor->getModule().getModuleName().view();
    std::string line(2 * static_cast<std::size_t>(depthOf(cursor)), ' ');
    line += utf8FromUtf16(cursor->getClassName());
    line += " [";
    line += module.empty() ? std::string("unnamed module") : utf8FromUtf16(module);
    line += "]\n";
    std::fputs(line.c_str(), stdout);
  }
  return finishOutput(EXIT_OK);
}

std::string help() {
  return "usage: orxscan classes\n"
         "\n"
         "Prints every registered class descriptor as an indented tree (a class below\n"
         "its base, siblings newest first), each with the module that registered it.\n";
}

}  // namespace

const Command classesCommand{"classes", "print the class forest of the loaded modules", help, runClasses};

}  // namespace orxscan
