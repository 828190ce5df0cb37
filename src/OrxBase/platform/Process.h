// Process: starts one external program and lets the caller ask whether it
// still runs, wait for its end with a time limit, or kill it. It is the
// library's general launcher of programs.
//
// The program is started directly, never through a shell. The path name is
// the native path of the program file (PATH is not searched) and, whole,
// whatever it holds (blanks, quotes), its first argument. The command line
// gives the arguments after it, split by the Windows command-line rules of
// CommandLine.h, so callers that pass Windows-style command lines get the
// same arguments as there: the path /opt/my app/tool and the command line
// -x "a b" start that program with the arguments /opt/my app/tool, -x and
// a b.
//
// Copies share the started process: its handle is closed, and the child
// reaped (at once, or when it ends), when the last copy lets it go (see
// os/ChildProcess.h).
// Nothing here ends the process on destruction.
//
// Exit codes: STILL_ACTIVE (259) while the process runs; its exit status
// when it has exited; 1 when terminate killed it; 128 plus the signal when
// another signal ended it.
//
// No locks: one thread at a time per object.
#pragma once

#include <memory>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ChildProcess;

class ORXBASE_API Process : public BaseNode {
 public:
  // The exit code of a process that has not ended.
  static constexpr int STILL_ACTIVE = 259;

  // Nothing started, both strings NIL.
  Process() noexcept;
  // The same, then start(path); the result is not kept.
  explicit Process(const String& path);
  // Both objects then refer to the same process and share both strings.
  Process(const Process& other) noexcept;
  Process& operator=(const Process& other) noexcept;

  const String& getPathName() const noexcept { return pathName_; }
  void setPathName(const String& path) { pathName_ = path; }
  // The arguments, without the program name.
  const String& getCommandLine() const noexcept { return commandLine_; }
  void setCommandLine(const String& commandLine) { commandLine_ = commandLine; }

  // Starts the program: path, when not empty, becomes the path name first.
  // False when there is no path name or the program cannot be started. A
  // second start lets go of the earlier process (which keeps running).
  [[nodiscard]] bool start(const String& path);
  // True while the started process has not ended; false when none was
  // started or its state cannot be read.
  bool isRunning() const noexcept;
  // Kills a running process (its exit code then reads 1); false when it has
  // ended already, none was started, or the kill failed.
  bool terminate() noexcept;
  // Waits for the end: the state is seen at about 0, 1, 2, ... seconds, and
  // more than seconds after the first look the result is false; true once
  // the process has ended (or none was started). Each pass waits on the
  // process itself for up to a second, so an end is seen at once, and the
  // call returns at most about a second after the limit.
  bool waitForFinish(double seconds);

  // The exit code (see the top); -1 when none was started or the state cannot
  // be read.
  int getExitCode() const noexcept;
  // The started process's id; 0 before a start.
  int getProcessId() const noexcept;

 protected:
  ~Process() override;
  // Lets go of the started process; the strings stay. The flag has no effect.
  void resetParam(bool unused = true) noexcept;

 private:
  std::shared_ptr<ChildProcess> child_;
  String pathName_;
  String commandLine_;
};

}  // namespace ORXBASE_NAMESPACE
