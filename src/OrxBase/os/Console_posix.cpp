/*
 * Tests descriptor 1 with fstat and opens /dev/tty for the terminal, behind a process-wide pointer
 * that yields to a built-in object while it is null.
 */
#include "OrxBase/os/Console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace ORXBASE_NAMESPACE {
namespace {

class SystemConsole final : public ConsoleAccess {
 public:
  bool hasStandardOutput() const override {
    struct stat status {};
    // fstat fails on a closed descriptor; a directory or block device gets past it but matches
    // none of the kinds below.
    if (::fstat(STDOUT_FILENO, &status) != 0) return false;
    return S_ISCHR(status.st_mode) || S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  }

  std::unique_ptr<std::ostream> openTerminal() override {
    // Without a controlling terminal this open fails, which gives the null result.
    auto terminal = std::make_unique<std::ofstream>("/dev/tty", std::ios_base::out | std::ios_base::app);
    if (!terminal->is_open()) return nullptr;
    return terminal;
  }
};

ConsoleAccess& systemConsole() {
  static SystemConsole console;
  return console;
}

ConsoleAccess* installedAccess = nullptr;

}  // namespace

ConsoleAccess::~ConsoleAccess() = default;

ConsoleAccess& consoleAccess() noexcept { return installedAccess ? *installedAccess : systemConsole(); }

ConsoleAccess* installConsoleAccess(ConsoleAccess* access) noexcept {
  ConsoleAccess* replaced = installedAccess;
  installedAccess = access;
  return replaced;
}

}  // namespace ORXBASE_NAMESPACE
