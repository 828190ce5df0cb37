#include "OrxBase/os/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace ORXBASE_NAMESPACE {
namespace {

// Everything written reaches the reader, also a buffer far larger than what
// the pipe holds, which the kernel takes in several pieces.
TEST(FileDescriptor, WriteAllWritesEveryByte) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // On success this returns the capacity actually set, hence the check for a positive number.
  ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  std::string data(1 << 20, '\0');
  // i * 7 alone repeats every 256 bytes; i / 4096 shifts each block, so byte 0 is 0 but byte 4096
  // is 1 and a lost block shows.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    for (;;) {
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  EXPECT_TRUE(writeAllToFileDescriptor(fds[1], data.data(), data.size()));
  EXPECT_TRUE(writeAllToFileDescriptor(fds[1], data.data(), 0));
  // Gives the reader its end of file; without it the join would wait forever.
  EXPECT_TRUE(closeFileDescriptor(fds[1]));
  reader.join();
  EXPECT_EQ(received == data, true) << received.size() << " of " << data.size() << " bytes";
  EXPECT_TRUE(closeFileDescriptor(fds[0]));
}

TEST(FileDescriptor, FailuresReturnFalseWithErrno) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_TRUE(closeFileDescriptor(fds[0]));
  ASSERT_TRUE(closeFileDescriptor(fds[1]));
  errno = 0;
  EXPECT_FALSE(writeAllToFileDescriptor(fds[1], "x", 1));
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_FALSE(closeFileDescriptor(fds[1]));
  EXPECT_EQ(errno, EBADF);
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The owner closes its descriptor when it goes, hands it on when moved (a
// moved-to owner closes its own first) and gives it up on release().
TEST(UniqueFd, OwnsOneDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  {
    UniqueFd first(fds[0]);
    UniqueFd second(fds[1]);
    EXPECT_TRUE(first.valid());
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): what a move leaves is the point
    EXPECT_EQ(moved.get(), fds[0]);
    moved = std::move(second);
    EXPECT_FALSE(isOpen(fds[0]));
    EXPECT_TRUE(isOpen(fds[1]));
  }
  EXPECT_FALSE(isOpen(fds[1]));

  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  {
    UniqueFd kept(fds[0]);
    EXPECT_EQ(kept.release(), fds[0]);
    EXPECT_FALSE(kept.valid());
    UniqueFd closed(fds[1]);
    EXPECT_TRUE(closed.close());
    EXPECT_FALSE(closed.valid());
    EXPECT_FALSE(isOpen(fds[1]));
    EXPECT_TRUE(closed.close());
  }
  EXPECT_TRUE(isOpen(fds[0]));
  EXPECT_TRUE(closeFileDescriptor(fds[0]));
  EXPECT_FALSE(UniqueFd(-5).valid());
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
