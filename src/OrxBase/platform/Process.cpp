#include "OrxBase/platform/Process.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrxBase/os/ChildProcess.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/CommandLine.h"
#include "OrxBase/util/Time.h"

namespace ORXBASE_NAMESPACE {

namespace {

constexpr int kSignalExitBase = 128;
constexpr double kPassSeconds = 1.0;

}  // namespace

Process::Process() noexcept = default;

// A start that fails leaves a process that is not running.
Process::Process(const String& path) { static_cast<void>(start(path)); }

Process::Process(const Process& other) noexcept
    : BaseNode(other), child_(other.child_), pathName_(other.pathName_), commandLine_(other.commandLine_) {}

Process& Process::operator=(const Process& other) noexcept {
  if (this != &other) {
    child_ = other.child_;
    pathName_ = other.pathName_;
    commandLine_ = other.commandLine_;
  }
  return *this;
}

Process::~Process() = default;

void Process::resetParam(bool /*unused*/) noexcept { child_.reset(); }

bool Process::start(const String& path) {
  if (path.length() != 0) pathName_ = path;
  resetParam();
  if (pathName_.length() == 0) return false;
  // The path is the program and its first argument, whole, whatever it
  // holds; the command line gives the arguments after it.
  const std::string program = utf8FromUtf16(pathName_.view());
  std::vector<std::string> argv{program};
  for (const std::u16string& argument : splitCommandLineArguments(commandLine_.view())) {
    argv.push_back(utf8FromUtf16(argument));
  }
  child_ = ChildProcess::spawn(program, argv);
  return child_ != nullptr;
}

int Process::getExitCode() const noexcept {
  if (!child_) return -1;
  int value = 0;
  switch (child_->queryState(value)) {
    case ChildProcess::State::Running:
      return STILL_ACTIVE;
    case ChildProcess::State::Exited:
      return value;
    case ChildProcess::State::Signaled:
      // A kill through the handle reads 1, but signal 9 sent by someone else reads 128 + 9 = 137.
      return child_->isKilledByHandle() ? 1 : kSignalExitBase + value;
    case ChildProcess::State::Unknown:
      break;
  }
  return -1;
}

int Process::getProcessId() const noexcept { return child_ ? child_->getProcessId() : 0; }

bool Process::isRunning() const noexcept { return getExitCode() == STILL_ACTIVE; }

bool Process::terminate() noexcept {
  if (!isRunning()) return false;
  return child_->kill();
}

bool Process::waitForFinish(double seconds) {
  Time clock;
  const double startTime = clock.getCurrentTime();
  for (int pass = 0;; ++pass) {
    // The first look skips the limit. With 2.5 seconds the looks come at 0, 1 and 2, and the test
    // at about 3 gives false.
    if (pass > 0 && clock.getCurrentTime() - startTime > seconds) return false;
    if (getExitCode() != STILL_ACTIVE) return true;
    // The pass ends a second after its planned start, or as soon as the
    // process ends.
    const double passEnd = startTime + kPassSeconds * (pass + 1);
    const double left = std::max(0.0, passEnd - clock.getCurrentTime());
    // child_ cannot be null here, since without a child getExitCode gives -1 and the loop has
    // returned.
    child_->waitForEnd(static_cast<int>(std::ceil(left * 1000.0)));
  }
}

}  // namespace ORXBASE_NAMESPACE
