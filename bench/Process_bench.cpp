// Starting /bin/true and waiting for its end through Process against the bare
// system calls (posix_spawn, then waitpid), in wall-clock time: the ratio is
// what the pidfd, the command-line split and the waiting loop add to a
// program start.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/platform/Process.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace ORXBASE_NAMESPACE::bench {
namespace {

void BM_Process_StartAndWait(benchmark::State& state) {
  for (auto _ : state) {
    SmartPtr<Process> process = makeNode<Process>();
    process->setCommandLine(u"-x");
    if (!process->start(u"/bin/true") || !process->waitForFinish(30)) state.SkipWithError("start failed");
  }
}
BENCHMARK(BM_Process_StartAndWait)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PosixSpawn_Waitpid(benchmark::State& state) {
  char program[] = "/bin/true";
  char option[] = "-x";
  char* argv[] = {program, option, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_PosixSpawn_Waitpid)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
