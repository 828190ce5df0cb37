/*
 * Opens a five-byte file, a folder and a FIFO without a writer, and checks that only the regular
 * file gives a mapping. It also reads a piece at the very end of the file and one just past it.
 */
#include "OrxBase/os/MappedFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "OrxBase/os/FifoTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

TEST(MappedFile, MapsRegularFilesOnlyAndNeverWaits) {
  char folder[] = "/tmp/orx-mapped-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/data";
  const std::string fifo = std::string(folder) + "/fifo";
  std::ofstream(file, std::ios::binary) << "bytes";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const MappedFile mapped = MappedFile::open(file);
  ASSERT_TRUE(mapped.isOpen());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.data()), mapped.size()), "bytes");
  char copy[3] = {};
  EXPECT_TRUE(mapped.readAt(2, copy, 3));
  EXPECT_EQ(std::string(copy, 3), "tes");
  // Offset 3 leaves only 5 - 3 = 2 bytes, so 3 are refused.
  EXPECT_FALSE(mapped.readAt(3, copy, 3));
  EXPECT_FALSE(MappedFile::open(folder).isOpen()) << "a folder";
  // Starts as true so that the last check fails unless the open really ran.
  bool opened = true;
  EXPECT_TRUE(testing::returnsWithoutAWriter(fifo, [&] { opened = MappedFile::open(fifo).isOpen(); }));
  EXPECT_FALSE(opened);

  std::remove(file.c_str());
  std::remove(fifo.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
