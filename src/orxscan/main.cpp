// orxscan: the command-line program of the OrxBase library.
//
//   orxscan <command> [options]
//   orxscan --help | --version
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Command.h"
#include "OrxBase/base/Version.h"

namespace orxscan {
namespace {

// The command being run, so that its usage errors point at its own help.
std::string_view currentCommand;

}  // namespace

int usageError(const std::string& message) {
  const std::string help =
      currentCommand.empty() ? "orxscan --help" : "orxscan " + std::string(currentCommand) + " --help";
  std::fprintf(stderr, "orxscan: %s (try '%s')\n", message.c_str(), help.c_str());
  return EXIT_USAGE;
}

int finishOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orxscan: cannot write the output: %s\n", std::strerror(errno));
    return EXIT_FAILED;
  }
  return status;
}

namespace {

constexpr std::array commands = {
    Command{"classes", "print the class forest of the loaded modules",
            "usage: orxscan classes\n"
            "\n"
            "Prints every registered class descriptor as an indented tree (a class below\n"
            "its base, siblings newest first), each with the module that registered it.\n",
            runClasses},
    Command{"host", "print the host's name, processors, MAC addresses and network settings",
            "usage: orxscan host\n"
            "\n"
            "Prints the computer name, the processor count, the hardware addresses and the\n"
            "IPv4 settings (address, mask, gateway, name server, DHCP) of the network adapter\n"
            "that the library prefers: a wired Ethernet device before a wireless one, a\n"
            "wireless one before a virtual one. Changes nothing.\n",
            runHost},
    Command{"simulate", "scan a simulated room through the whole road, write the files",
            "usage: orxscan simulate [options]\n"
            "\n"
            "Scans a simulated closed room: a producer thread measures scan lines into a\n"
            "scan-line ring, a consumer thread decodes, reduces and places every point by\n"
            "its row's vertical angle and its line's horizontal angle, and writes the point\n"
            "files as the lines are placed. Writes to the output directory the formats\n"
            "asked for, and prints a summary:\n"
            "  ply     scan.ply (binary little-endian: x y z intensity)\n"
            "  e57     scan.e57 (ASTM E57: the gridded scan, a record for every cell, with\n"
            "          its pose and the panorama as a spherical image)\n"
            "  ptx     scan.ptx (text: the grid column by column, 0 0 0 0.5 where no return)\n"
            "  png     reflectance.png (the panorama)\n"
            "  tables  rowangles.bin (the row angle tables of both scan halves)\n"
            "\n"
            "Options:\n"
            "  --lines N      scan lines (default 500; 2507 make a full scan, every column\n"
            "                 of the panorama filled)\n"
            "  --subsample N  trigger subsample, encoder pulses per point (default 8:\n"
            "                 5000 points per line)\n"
            "  --slots N      slots of the scan-line ring (default 8)\n"
            "  --seed N       seed of the simulated noise (default 1)\n"
            "  --out DIR      output directory, made if missing (default orxscan-simulate)\n"
            "  --formats L    a comma list of ply, e57, ptx, png, tables (default\n"
            "                 ply,e57,png,tables)\n"
            "  --no-progress  no progress bar (it is drawn only on a terminal, and never\n"
            "                 when TERM is dumb)\n"
            "\n"
            "A line that finds the ring full waits up to 0.2 s for a free slot, as the\n"
            "scanner's own buffer would bridge it, and is dropped after that; nothing in\n"
            "the ring is overwritten. Memory does not grow with the points (the panorama\n"
            "grows with the lines); a run whose files would not fit the output directory's\n"
            "free space is refused before it starts.\n"
            "\n"
            "The files are complete or not there: a run that fails (status 1) or is\n"
            "stopped by SIGINT or SIGTERM (it ends by that signal) before its files are in\n"
            "place leaves no temporary files and the previous run's files as they were; a\n"
            "signal after that changes nothing (status 0).\n",
            runSimulate},
    Command{"selftest", "run the registered self-tests and report their results",
            "usage: orxscan selftest [--suite NAME] [--format text/plain|text/xml] [--out FILE]\n"
            "\n"
            "Runs the CppUnit self-tests that the loaded modules registered under a suite\n"
            "name (default: All Tests, which holds the library's own) and writes the report.\n"
            "\n"
            "Options:\n"
            "  --suite NAME   the suite: All Tests, PostBuildTestSuite, GeneralTestSuite,\n"
            "                 FittingTestSuite, SpatialTestSuite, LimitedTestSuite, ...\n"
            "  --format F     text/plain (a compiler-style result) or text/xml; without it,\n"
            "                 the plain result framed by the suite name and banners with the\n"
            "                 start and end times\n"
            "  --out FILE     the report file; without it the report goes to the debugger\n"
            "                 output when that is delivered (ORX_DEBUG_OUTPUT), else to\n"
            "                 standard output, else to the terminal\n"
            "\n"
            "Every test writes progress lines to standard output (and to a plain report);\n"
            "an XML report FILE.xml gets them in FILE_ext_log.txt beside it. Give --out\n"
            "for an XML report that is nothing but XML.\n"
            "\n"
            "Exit status: 0 when every test passed, 1 when some failed, 2 on a usage error\n"
            "or when the report cannot be written or the format is unknown.\n",
            runSelftest},
    Command{"reg", "list, read and change the registry store",
            "usage: orxscan reg list KEY\n"
            "       orxscan reg get KEY NAME\n"
            "       orxscan reg set KEY NAME TEXT\n"
            "       orxscan reg set KEY NAME --number N\n"
            "       orxscan reg delete KEY [NAME]\n"
            "\n"
            "Inspects and changes the registry store of the library. KEY starts with its\n"
            "root, HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT\n"
            "(HKCR) or HKEY_USERS (HKU), followed by the key's path; components are\n"
            "separated by '\\', or by '/' in a KEY without '\\' (with '\\', '/' is a\n"
            "character of a name, as in HKCU\\Software\\application/json). NAME @ is\n"
            "the key's default value.\n"
            "\n"
            "  list    the subkeys (ending in '\\') and the values (NAME = VALUE) of KEY\n"
            "  get     one value: a text as it is, a number in decimal, other types as\n"
            "          hex(TYPE): and their bytes\n"
            "  set     a text (type 2) or a 32-bit number (type 4; decimal or 0x...),\n"
            "          creating KEY when it is missing\n"
            "  delete  the value NAME of KEY, or without NAME the key KEY itself, which\n"
            "          must have no subkeys\n"
            "\n"
            "The roots lie below $ORX_REGISTRY_ROOT when it is set; otherwise the current\n"
            "user's below $XDG_CONFIG_HOME/orxbase/registry (~/.config/...), the others\n"
            "below /var/lib/orxbase/registry.\n",
            runReg},
};

void printHelp() {
  std::string text =
      "usage: orxscan <command> [options]\n"
      "\n"
      "Runs the OrxBase library's services from the command line.\n"
      "\n"
      "Commands:\n";
  for (const Command& c : commands) {
    std::string name(c.name);
    name.resize(12, ' ');
    text += "  " + name + std::string(c.summary) + "\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  -h, --help  show this help, or a command's help after its name\n"
      "  --version   show the library version\n"
      "  --          ends the options; what follows is taken as it stands\n";
  std::fputs(text.c_str(), stdout);
}

bool isHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

int run(std::span<const std::string_view> args) {
  // "--" ends the options: what follows is the command.
  const bool optionsEnded = !args.empty() && args.front() == "--";
  if (optionsEnded) args = args.subspan(1);
  if (args.empty()) return usageError("missing command");
  std::string_view first = args.front();
  if (!optionsEnded && isHelp(first)) {
    printHelp();
    return finishOutput(EXIT_OK);
  }
  if (!optionsEnded && first == "--version") {
    std::printf("orxscan (OrxBase %s)\n", orx::ORXBASE_VERSION_STRING);
    return finishOutput(EXIT_OK);
  }
  for (const Command& c : commands) {
    if (c.name != first) continue;
    std::span<const std::string_view> rest = args.subspan(1);
    // Help comes before anything else, but an argument after "--" is none.
    const auto options = std::find(rest.begin(), rest.end(), std::string_view("--"));
    if (std::any_of(rest.begin(), options, isHelp)) {
      std::fputs(std::string(c.help).c_str(), stdout);
      return finishOutput(EXIT_OK);
    }
    currentCommand = c.name;
    return c.run(rest);
  }
  if (!optionsEnded && first.starts_with("-")) return usageError("unknown option '" + std::string(first) + "'");
  return usageError("unknown command '" + std::string(first) + "'");
}

}  // namespace
}  // namespace orxscan

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return orxscan::run(args);
}
