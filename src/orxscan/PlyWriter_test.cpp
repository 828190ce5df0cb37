#include "PlyWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OutputFiles.h"

namespace orxscan {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each case: the most points the run could place and the points of its
// lines. The file must be the whole cloud written at once, whether the
// header fills the room kept for it or the points move down to it.
struct Case {
  const char* what;
  std::uint64_t maxPoints;
  std::vector<std::size_t> lines;
};

TEST(PlyWriter, TheFileIsTheWholeCloudWrittenAtOnce) {
  const Case cases[] = {
      {"no points", 0, {}},
      {"no lines of a room for many", 5000, {}},
      {"the count as long as the room", 90, {40, 0, 35}},
      {"the count shorter than the room", 100000, {3, 4}},
      // More than one chunk of the move (1 MiB) to move down.
      {"a long body moved down", 10000000, {40000, 35000}},
  };
  const fs::path dir = fs::temp_directory_path() / ("orxscan_PlyWriter_test." + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    std::uint64_t total = 0;
    {
      OutputFiles files(dir);
      const OutputFiles::Output out = files.open("scan.ply");
      ASSERT_NE(out.stream, nullptr);
      PlyWriter ply(out, c.maxPoints);
      std::string body;
      for (std::size_t l = 0; l < c.lines.size(); ++l) {
        std::vector<PlacedPoint> points;
        for (std::size_t i = 0; i < c.lines[l]; ++i) {
          const auto v = static_cast<float>(l * 100000 + i);
          points.emplace_back(v, -v, v * 0.5F, 1.0F / (v + 1.0F));
        }
        PlacedLine line;
        line.points = points;
        ply.onLine(line);
        body.append(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(PlacedPoint));
        total += points.size();
      }
      ply.finish();
      ASSERT_EQ(files.close(), "");
      ASSERT_EQ(files.commit(), "");
      expected = PlyWriter::header(total) + body;
    }
    const std::string file = readFile(dir / "scan.ply");
    EXPECT_EQ(file.size(), expected.size());
    EXPECT_TRUE(file == expected);
    EXPECT_NE(file.find("element vertex " + std::to_string(total) + "\n"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orxscan
