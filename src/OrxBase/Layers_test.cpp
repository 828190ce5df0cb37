// The layering of the library as a checked fact: the folder graph is the
// table "| folder | builds on |" of the README, and every include of a
// library header below src/ must follow it. A folder may include from
// itself and from every folder it reaches along the table's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The folder that builds on every folder.
const std::string everyFolder = "*";

// The keys are the folders that have a row of their own. A name found only in a "builds on" cell
// is an edge, and knows() denies it.
struct LayerGraph {
  // Each folder with the folders it builds on directly.
  std::map<std::string, std::set<std::string>> buildsOn;

  bool knows(const std::string& folder) const { return buildsOn.count(folder) != 0; }

  // Whether `from` may include from `to`: itself, or reachable along the edges.
  bool allows(const std::string& from, const std::string& to) const {
    // An unlisted name on either side gives false, even when both are the same. This also keeps
    // at() below from throwing for the starting folder.
    if (!knows(from) || !knows(to)) return false;
    // Each folder enters the open list at most once, so shared lower folders are walked once and a
    // cycle in the table cannot loop forever.
    std::set<std::string> seen{from};
    std::vector<std::string> open{from};
    while (!open.empty()) {
      const std::string folder = open.back();
      open.pop_back();
      if (folder == to) return true;
      // at() needs a row for each folder reached: one named only as a lower folder would throw
      // std::out_of_range here.
      for (const std::string& below : buildsOn.at(folder)) {
        // No further search is needed, since `to` was found in the table at the start.
        if (below == everyFolder) return true;
        if (seen.insert(below).second) open.push_back(below);
      }
    }
    return false;
  }
};

// The backticked folder names of a table cell (`core/` gives "core").
std::vector<std::string> foldersOfCell(const std::string& cell) {
  std::vector<std::string> folders;
  // The group leaves out backticks and slash: "`scan/`, `platform/`" gives "scan" and "platform",
  // while plain words such as "nothing" give no folder.
  static const std::regex name("`([a-z0-9_]+)/`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name); it != std::sregex_iterator(); ++it) {
    folders.push_back((*it)[1]);
  }
  return folders;
}

LayerGraph readGraph(std::istream& readme) {
  LayerGraph graph;
  std::string line;
  // Skips all text before the table; rfind at position 0 tests the start of the line. Without such
  // a heading the stream runs out and the graph stays empty.
  while (std::getline(readme, line) && line.rfind("| folder | builds on |", 0) != 0) {
  }
  std::getline(readme, line);  // the |---|---| line
  // The first line that does not start with a bar ends the table, so later tables are not read.
  while (std::getline(readme, line) && line.rfind('|', 0) == 0) {
    // For "| `core/` | `base/` |" middle is 10 and end is 20, so each cell is the 9 characters
    // between its bars.
    const std::size_t middle = line.find('|', 1);
    const std::size_t end = line.find('|', middle + 1);
    const std::string folders = line.substr(1, middle - 1);
    const std::string below = line.substr(middle + 1, end - middle - 1);
    for (const std::string& folder : foldersOfCell(folders)) {
      // operator[] makes the entry even when no edge follows, so a folder that builds on "nothing"
      // is still known. Folders sharing a row get the same edges, and repeated rows add up.
      std::set<std::string>& edges = graph.buildsOn[folder];
      if (below.find("every folder") != std::string::npos) edges.insert(everyFolder);
      for (const std::string& b : foldersOfCell(below)) edges.insert(b);
    }
  }
  return graph;
}

LayerGraph readProjectGraph() {
  // A file that cannot be opened reads as an empty graph, not as an error; callers have to check
  // for folders they expect.
  std::ifstream readme(fs::path(ORX_SOURCE_DIR) / "README.md");
  return readGraph(readme);
}

bool isSource(const fs::path& file) {
  const std::string ext = file.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".inc";
}

// Every include of a library folder below `src` that the graph does not
// allow, as "<file>:<line>: <folder>/ includes <header>: ...". Files outside
// src/OrxBase/ (the programs) may include any folder the graph knows.
std::vector<std::string> findViolations(const LayerGraph& graph, const fs::path& src) {
  // Takes quotes or angle brackets and blanks around the #, but not an include behind a //
  // comment. The group is the path after OrxBase/, such as "core/Module.h".
  static const std::regex include(R"(^\s*#\s*include\s*["<]OrxBase/([^">]*)[">])");
  std::vector<std::string> violations;
  const fs::path library = src / "OrxBase";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // Purely textual: OrxBase/scan/Ring.cpp becomes "scan/Ring.cpp", and tool/main.cpp becomes
    // "../tool/main.cpp", whose leading ".." marks it as outside the library.
    const fs::path relative = file.lexically_relative(library);
    const bool inLibrary = !relative.empty() && *relative.begin() != "..";
    // A file directly in OrxBase/ has a single path component and so no folder, which leaves
    // `from` empty.
    const std::string from =
        inLibrary && std::next(relative.begin()) != relative.end() ? relative.begin()->string() : "";
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string header = match[1];
      const std::size_t slash = header.find('/');
      const std::string to = slash == std::string::npos ? "" : header.substr(0, slash);
      // An include gets at most one fault: the header's folder is looked up before the file's own,
      // and the edge between them is tested only when both are known.
      std::string fault;
      if (to.empty()) {
        // The umbrella header holds every folder.
        if (inLibrary && !graph.allows(from, everyFolder)) fault = "only a folder that builds on every folder may";
      } else if (!graph.knows(to)) {
        fault = to + "/ is no folder of the layer table";
      } else if (inLibrary && !graph.knows(from)) {
        fault =
            from.empty() ? "the file lies in no folder of the layer table" : from + "/ is no folder of the layer table";
      } else if (inLibrary && !graph.allows(from, to)) {
        fault = from + "/ does not build on " + to + "/";
      }
      if (!fault.empty()) {
        // Paths start at the parent of src, so the text does not depend on where the tree lies.
        violations.push_back(file.lexically_relative(src.parent_path()).string() + ":" + std::to_string(number) +
                             ": includes OrxBase/" + header + ": " + fault);
      }
    }
  }
  return violations;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Layers, EveryIncludeBelowSrcFollowsTheReadmeGraph) {
  const LayerGraph graph = readProjectGraph();
  // Stops here if the table was not read, since an empty graph would report each include of a
  // library folder as a violation.
  ASSERT_TRUE(graph.knows("base") && graph.knows("startup")) << "the README's layer table was not found";
  const std::vector<std::string> violations = findViolations(graph, fs::path(ORX_SOURCE_DIR) / "src");
  EXPECT_TRUE(violations.empty()) << joined(violations);
}

// These cases read the real README, so a change to its table may need a change here. Pairs such as
// os and base are tried both ways to show that edges have a direction.
TEST(Layers, TheReadmeGraphIsReadWithItsTransitiveEdges) {
  const LayerGraph graph = readProjectGraph();
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"os", "os", true},
      {"os", "base", true},
      {"base", "os", false},
      {"text", "core", false},
      {"platform", "core", true},  // through util/
      {"platform", "diagnostics", true},
      {"diagnostics", "platform", false},
      {"diagnostics", "base", true},
      {"hardware", "geometry", true},
      {"hardware", "scan", false},
      {"scan", "geometry", false},
      {"util", "plugin", false},
      {"formats", "util", true},
      {"formats", "scan", false},
      {"startup", "hardware", true},
      {"startup", "formats", true},
      {"core", "startup", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(graph.allows(c.from, c.to), c.allowed) << c.from << "/ -> " << c.to << "/";
  }
}

TEST(Layers, AnIncludeAgainstTheGraphIsNamedWithFileAndLine) {
  // The process id keeps test processes running at the same time apart; the removal below clears
  // what an earlier process with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("orx-layers-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path src = root / "src";
  fs::create_directories(src / "OrxBase" / "scan");
  fs::create_directories(src / "tool");
  // In order: the file's own folder, an allowed edge, a sibling that shares only core/ with scan/,
  // and an unlisted folder. The temporary stream closes with the statement, so the text is on disk
  // before the scan.
  std::ofstream(src / "OrxBase" / "scan" / "Ring.cpp") << "#include \"OrxBase/scan/Ring.h\"\n"
                                                       << "#include \"OrxBase/core/Module.h\"\n"
                                                       << "  #  include <OrxBase/platform/Paths.h>\n"
                                                       << "#include \"OrxBase/nowhere/X.h\"\n";
  // A program outside the library: neither include may be reported.
  std::ofstream(src / "tool" / "main.cpp") << "#include \"OrxBase/platform/Paths.h\"\n"
                                           << "#include \"OrxBase/OrxBase.h\"\n";
  std::istringstream readme(
      "| folder | builds on |\n|---|---|\n| `base/` | nothing |\n| `core/` | `base/` |\n"
      "| `scan/`, `platform/` | `core/` |\n");
  const std::vector<std::string> violations = findViolations(readGraph(readme), src);
  // The violations are plain strings, so the tree can go before they are compared.
  fs::remove_all(root);
  EXPECT_EQ(joined(violations),
            "src/OrxBase/scan/Ring.cpp:3: includes OrxBase/platform/Paths.h: scan/ does not build on platform/\n"
            "src/OrxBase/scan/Ring.cpp:4: includes OrxBase/nowhere/X.h: nowhere/ is no folder of the layer table\n");
}

}  // namespace
