// A helper program for the Process tests: it writes the arguments it received
// (NUL-separated) and the number of file descriptors above standard error it
// inherited to the file that ORX_ARGV_DUMP names, then exits with the status
// that ORX_HELPER_EXIT gives (0 without it).
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  int inherited = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) {
      const long fd = std::strtol(entry->d_name, nullptr, 10);
      if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(fds)) ++inherited;
    }
    closedir(fds);
  }
  const char* dump = std::getenv("ORX_ARGV_DUMP");
  if (dump != nullptr) {
    if (std::FILE* out = std::fopen(dump, "wb")) {
      std::fprintf(out, "%d", inherited);
      std::fputc(0, out);
      for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
      std::fclose(out);
    }
  }
  const char* status = std::getenv("ORX_HELPER_EXIT");
  return status != nullptr ? static_cast<int>(std::strtol(status, nullptr, 10)) : 0;
}
