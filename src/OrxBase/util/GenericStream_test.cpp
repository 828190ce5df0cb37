/*
 * Drives the stream buffer base class and both stream classes over a device that lives in memory
 * and logs the calls of its hooks. Text written to a stream collects in the put area until a hook
 * appends it to a string; for reading, another hook copies slices of an input string into the get
 * area. A device has no buffer until a resize succeeds, so tests that move data call resize first.
 * A device handed to a stream belongs to that stream, which is why such devices are made with new
 * and not deleted here.
 */
#include "OrxBase/util/GenericStream.h"

#include "OrxBase/os/HeapWatch_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

// Memory that cannot be had: every allocation of this thread fails.
class NoMemoryScope {
 public:
  // Consulted before a scope is opened: where it is false, the tests without memory skip
  // themselves.
  static inline const bool& isAvailable = testing::HeapWatch::isAvailable;

 private:
  // Lasts as long as the scope object, so the tests put just the resize call inside the scope and
  // make the later checks with memory available again.
  testing::HeapWatch exhausted_{true};
};

// A device in memory that records what its hooks see: the bytes pending at
// every flush, the buffer size at every fill and every buffer that setbuf is
// told. Writes land in `written`; reads come from the text it was made with.
class MemoryDevice : public GenericStreambuf {
 public:
  MemoryDevice(OpenMode mode, int size, std::string input = {})
      : GenericStreambuf(mode, size), input_(std::move(input)) {}
  // Counts into a variable outside the device, which a test can still read once the device is
  // gone.
  ~MemoryDevice() override {
    if (destroyed) ++*destroyed;
  }

  using GenericStreambuf::getBuffer;
  using GenericStreambuf::out_waiting;

  std::string written;
  std::vector<std::int64_t> flushes;
  std::vector<int> fillSizes;
  // Bytes delivered by each fill, with 0 for a fill that found the input used up.
  std::vector<std::size_t> filledBytes;
  std::vector<std::pair<char*, std::streamsize>> setbufCalls;
  bool failing = false;
  int* destroyed = nullptr;

 protected:
  // Logs the pending count before looking at the failure switch, so refused flushes are recorded
  // too. A refused flush leaves the put area as it was and the bytes stay pending.
  int flushPutArea() override {
    flushes.push_back(out_waiting());
    if (failing) return -1;
    written.append(pbase(), static_cast<std::size_t>(out_waiting()));
    // Rewinds the write position to the start of the same area. Without it the bytes just written
    // would count as pending and go out again with the next flush.
    setp(pbase(), epptr());
    return 0;
  }

  // Delivers at most one buffer of input. With a buffer of 4 and the input "abcdef", the fills
  // deliver 4 bytes, then 2, then report the end.
  int fillGetArea() override {
    fillSizes.push_back(getBufferSize());
    // The read position never passes the end of the input, so the unsigned subtraction cannot
    // wrap.
    const std::size_t count = std::min(static_cast<std::size_t>(getBufferSize()), input_.size() - readAt_);
    filledBytes.push_back(count);
    if (count == 0) return traits_type::eof();
    std::memcpy(getBuffer(), input_.data() + readAt_, count);
    readAt_ += count;
    setg(getBuffer(), getBuffer(), getBuffer() + count);
    // The conversion keeps a character with a negative value from being taken for end of file.
    return traits_type::to_int_type(*getBuffer());
  }

  // Takes no ownership and changes no area; it just logs what it was told and returns this, the
  // sign of success.
  std::streambuf* setbuf(char* buffer, std::streamsize size) override {
    setbufCalls.emplace_back(buffer, size);
    return this;
  }

 private:
  std::string input_;
  std::size_t readAt_ = 0;
};

TEST(GenericStreambuf, HasNoBufferUntilTheFirstResize) {
  EXPECT_EQ(GenericStreambuf::DEFAULT_BUFFERSIZE, 4096);
  MemoryDevice device(GenericStreambuf::WRITE, GenericStreambuf::DEFAULT_BUFFERSIZE);
  EXPECT_EQ(device.getBufferSize(), 0);
  EXPECT_EQ(device.getBuffer(), nullptr);
  EXPECT_EQ(device.getMode(), GenericStreambuf::WRITE);

  // A size of 0 asks for the size given to the constructor, as long as there is no buffer yet.
  ASSERT_TRUE(device.resize(0));
  EXPECT_EQ(device.getBufferSize(), 4096);
  ASSERT_NE(device.getBuffer(), nullptr);
  ASSERT_EQ(device.setbufCalls.size(), 1u);
  EXPECT_EQ(device.setbufCalls[0].first, device.getBuffer());
  EXPECT_EQ(device.setbufCalls[0].second, 4096);
}

// Neither the constructor's 0 nor the argument offers a positive size, so no buffer is made and
// setbuf is not called.
TEST(GenericStreambuf, ResizeWithoutAnyPositiveSizeFailsAndWritesFail) {
  auto* device = new MemoryDevice(GenericStreambuf::WRITE, 0);
  EXPECT_FALSE(device->resize(0));
  EXPECT_FALSE(device->resize(-3));
  EXPECT_EQ(device->getBufferSize(), 0);
  EXPECT_TRUE(device->setbufCalls.empty());

  GenericOstream stream;
  stream.resetStreamBuffer(device);
  // There is no put area to take the character, so the write fails and sets badbit instead of
  // dropping the character silently.
  stream << 'x';
  EXPECT_TRUE(stream.bad());
  EXPECT_EQ(device->written, "");
  EXPECT_EQ(device->out_waiting(), 0);
}

// What flushPutArea has pending at each call: while the text is written,
// then when the stream is flushed. A full put area is only written out when
// the next character comes or the stream is flushed.
struct WriteCase {
  int bufferSize;
  std::size_t textSize;
  std::vector<std::int64_t> flushesWhileWriting;
  std::int64_t pendingAtSync;
};

// Found by GoogleTest through argument-dependent lookup; failure messages then show the sizes
// instead of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.textSize << " bytes into " << c.bufferSize; }

class GenericStreambufWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(GenericStreambufWrites, FlushesSeeWhatThePutAreaHolds) {
  const WriteCase& c = GetParam();
  std::string text(c.textSize, '\0');
  // The running alphabet makes a lost, doubled or swapped piece show up when the texts are
  // compared.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

  auto* device = new MemoryDevice(GenericStreambuf::WRITE, c.bufferSize);
  ASSERT_TRUE(device->resize(0));
  GenericOstream stream;
  stream.resetStreamBuffer(device);

  stream << text;
  EXPECT_EQ(device->flushes, c.flushesWhileWriting);
  // Checked before the flush, as the flush brings the count back to 0.
  EXPECT_EQ(device->out_waiting(), c.pendingAtSync);
  stream.flush();
  // Must stop the test here if nothing was logged, because back() on an empty vector is undefined.
  ASSERT_FALSE(device->flushes.empty());
  EXPECT_EQ(device->flushes.back(), c.pendingAtSync);
  EXPECT_EQ(device->written, text);
  EXPECT_TRUE(stream.good());
}

// Six bytes into 4: the fifth character forces out 4, and 2 stay pending. Eight into 4: the second
// four fill the area exactly and wait for the flush. 10000 into 4096: two full buffers make 8192,
// which leaves 1808.
INSTANTIATE_TEST_SUITE_P(Sizes, GenericStreambufWrites,
                         ::testing::Values(WriteCase{4, 6, {4}, 2},  //
                                           WriteCase{4, 8, {4}, 4},  //
                                           WriteCase{1, 3, {1, 1}, 1}, WriteCase{4096, 10000, {4096, 4096}, 1808}));

TEST(GenericStreambuf, OverflowWithEndOfFileOnlyFlushes) {
  MemoryDevice device(GenericStreambuf::WRITE, 4);
  ASSERT_TRUE(device.resize(0));
  device.sputn("ab", 2);
  // End of file as the argument means there is no character to store. The result 0 differs from
  // end of file and so reports success.
  EXPECT_EQ(device.overflow(std::char_traits<char>::eof()), 0);
  EXPECT_EQ(device.flushes, std::vector<std::int64_t>{2});
  EXPECT_EQ(device.written, "ab");
  EXPECT_EQ(device.out_waiting(), 0);
}

TEST(GenericStreambuf, FailingDeviceSetsTheStreamError) {
  auto* device = new MemoryDevice(GenericStreambuf::WRITE, 4);
  ASSERT_TRUE(device->resize(0));
  GenericOstream stream;
  stream.resetStreamBuffer(device);

  stream << "ab";
  ASSERT_TRUE(stream.good());
  device->failing = true;
  EXPECT_EQ(device->pubsync(), -1);
  stream.flush();
  EXPECT_TRUE(stream.bad());

  // Clears badbit, since a stream in a failed state would refuse the next write before it reached
  // the buffer.
  stream.clear();
  // "cdef" alone would fit into four bytes. The write fails because "ab" is still pending after
  // the refused flushes: 'c' and 'd' fill the area and 'e' needs another flush.
  stream << "cdef";
  EXPECT_TRUE(stream.bad());
  EXPECT_EQ(device->overflow('x'), std::char_traits<char>::eof());
  EXPECT_EQ(device->written, "");
}

TEST(GenericStreambuf, ReadsInPiecesOfTheBufferSize) {
  const std::string input = "hello world\n42 7.5";
  // The 18 bytes of input and a buffer of 3 split the words and numbers across fills, so each
  // extraction has to carry on over a refill.
  auto* device = new MemoryDevice(GenericStreambuf::READ, 3, input);
  ASSERT_TRUE(device->resize(0));
  GenericIstream stream;
  stream.resetStreamBuffer(device);

  std::string first, second;
  int number = 0;
  double value = 0;
  stream >> first >> second >> number >> value;
  EXPECT_EQ(first, "hello");
  EXPECT_EQ(second, "world");
  EXPECT_EQ(number, 42);
  EXPECT_EQ(value, 7.5);
  // Reading the last number runs into the end of the input, which sets eofbit although the value
  // itself is good.
  EXPECT_TRUE(stream.eof());

  // Six fills of three bytes each, then the fill that finds the end.
  ASSERT_GE(device->filledBytes.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(device->filledBytes[i], 3u) << i;
  // Index 6 is the seventh fill. Later ones are not pinned down, since the library may ask again
  // once it has met the end.
  EXPECT_EQ(device->filledBytes[6], 0u);
  for (int size : device->fillSizes) EXPECT_EQ(size, 3);
}

TEST(GenericStreambuf, UnderflowDoesNotConsumeAndSyncReportsTheEnd) {
  MemoryDevice device(GenericStreambuf::READ, 4, "ab");
  ASSERT_TRUE(device.resize(0));
  EXPECT_EQ(device.pubsync(), 0);
  EXPECT_EQ(device.sgetc(), 'a');
  EXPECT_EQ(device.sgetc(), 'a');
  // One fill in total covers the sync and both peeks, so peeking again did not go back to the
  // device.
  EXPECT_EQ(device.fillSizes.size(), 1u);
  EXPECT_EQ(device.sbumpc(), 'a');
  EXPECT_EQ(device.sbumpc(), 'b');
  // With both characters consumed and the input used up, sync has nothing left to offer and
  // returns -1.
  EXPECT_EQ(device.pubsync(), -1);
  EXPECT_EQ(device.sgetc(), std::char_traits<char>::eof());
}

// Every mode value other than WRITE reads.
TEST(GenericStreambuf, AnyOtherModeValueReads) {
  MemoryDevice device(static_cast<GenericStreambuf::OpenMode>(2), 4, "xy");
  ASSERT_TRUE(device.resize(0));
  EXPECT_EQ(device.getMode(), static_cast<GenericStreambuf::OpenMode>(2));
  EXPECT_EQ(device.sbumpc(), 'x');
  EXPECT_EQ(device.sbumpc(), 'y');
  EXPECT_EQ(device.sgetc(), std::char_traits<char>::eof());
  EXPECT_TRUE(device.written.empty());
}

TEST(GenericStreambuf, ResizeKeepsTheContentsAndResetsThePutArea) {
  MemoryDevice device(GenericStreambuf::WRITE, 4);
  ASSERT_TRUE(device.resize(0));
  device.sputn("abcd", 4);

  ASSERT_TRUE(device.resize(8));
  EXPECT_EQ(device.getBufferSize(), 8);
  // The bytes are carried over but no longer count as pending, and resize did not flush them.
  // Anything that must reach the device has to be flushed before a resize.
  EXPECT_EQ(std::string(device.getBuffer(), 4), "abcd");
  EXPECT_EQ(device.out_waiting(), 0);
  ASSERT_EQ(device.setbufCalls.size(), 2u);
  EXPECT_EQ(device.setbufCalls[1].first, device.getBuffer());
  EXPECT_EQ(device.setbufCalls[1].second, 8);
  // The put area is the whole new buffer.
  device.sputn("12345678", 8);
  // Eight bytes fill the new area exactly; a ninth would be needed to force a flush.
  EXPECT_TRUE(device.flushes.empty());
  EXPECT_EQ(device.out_waiting(), 8);

  // Shrinking keeps as many leading bytes as fit, here two of the eight.
  ASSERT_TRUE(device.resize(2));
  EXPECT_EQ(std::string(device.getBuffer(), 2), "12");
  EXPECT_EQ(device.out_waiting(), 0);
  // Once there is a buffer, 0 keeps its current size: 2 stays 2 and does not go back to the 4 of
  // the constructor.
  EXPECT_EQ(device.resize(0), true);
  EXPECT_EQ(device.getBufferSize(), 2);
}

TEST(GenericStreambuf, ResizeEmptiesTheGetArea) {
  MemoryDevice device(GenericStreambuf::READ, 4, "abcdef");
  ASSERT_TRUE(device.resize(0));
  EXPECT_EQ(device.sbumpc(), 'a');
  // The first fill took "abcd" and one character has been consumed.
  EXPECT_EQ(device.in_avail(), 3);

  // Even a resize to the same size empties the get area. The device has already moved on by four
  // bytes, so the next fill delivers "ef".
  ASSERT_TRUE(device.resize(0));
  EXPECT_EQ(device.in_avail(), 0);
  // The unread "bcd" is gone: the next fill reads on from the device.
  EXPECT_EQ(device.sbumpc(), 'e');
  EXPECT_EQ(device.fillSizes.size(), 2u);
}

TEST(GenericStreambuf, ResizeWithoutMemoryKeepsWhatTheBufferHad) {
  if (!NoMemoryScope::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  MemoryDevice device(GenericStreambuf::WRITE, 4);
  ASSERT_TRUE(device.resize(0));
  char* const buffer = device.getBuffer();
  device.sputn("ab", 2);
  {
    NoMemoryScope noMemory;
    EXPECT_FALSE(device.resize(64));
  }
  EXPECT_EQ(device.getBufferSize(), 4);
  // The same address and no second setbuf call: the failed resize left the old buffer in place.
  EXPECT_EQ(device.getBuffer(), buffer);
  EXPECT_EQ(device.out_waiting(), 2);
  EXPECT_EQ(device.setbufCalls.size(), 1u);
  // Fills the old buffer up to its four bytes, which shows that its put area still works after the
  // failure.
  device.sputn("cd", 2);
  EXPECT_EQ(device.pubsync(), 0);
  EXPECT_EQ(device.written, "abcd");
}

// After a failed first resize the device has size 0, not the 4 it was made with, and a stream on
// it fails just as it does without any positive size.
TEST(GenericStreambuf, FirstResizeWithoutMemoryLeavesAFailingStream) {
  if (!NoMemoryScope::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  auto* device = new MemoryDevice(GenericStreambuf::WRITE, 4);
  {
    NoMemoryScope noMemory;
    EXPECT_FALSE(device->resize(0));
  }
  EXPECT_EQ(device->getBufferSize(), 0);
  GenericOstream stream;
  stream.resetStreamBuffer(device);
  stream << "ab";
  EXPECT_TRUE(stream.bad());
  EXPECT_EQ(device->written, "");
}

TEST(GenericStreams, FormattedTextRoundTrip) {
  // Buffers of 5 and 2 bytes are shorter than most of the fields, so the text is cut in the middle
  // of words and numbers both ways.
  auto* out = new MemoryDevice(GenericStreambuf::WRITE, 5);
  ASSERT_TRUE(out->resize(0));
  GenericOstream writer;
  writer.resetStreamBuffer(out);
  writer << "station " << 7 << ' ' << -1.25 << ' ' << 4000000000u << '\n' << "end";
  // Needed before the text is read back: the tail of it is still in the put area.
  writer.flush();
  ASSERT_TRUE(writer.good());

  auto* in = new MemoryDevice(GenericStreambuf::READ, 2, out->written);
  ASSERT_TRUE(in->resize(0));
  GenericIstream reader;
  reader.resetStreamBuffer(in);
  std::string word, line;
  int station = 0;
  double value = 0;
  unsigned count = 0;
  // The final std::ws eats the newline after the count; without it getline would stop there at
  // once and return an empty line.
  reader >> word >> station >> value >> count >> std::ws;
  std::getline(reader, line);
  EXPECT_EQ(word, "station");
  EXPECT_EQ(station, 7);
  EXPECT_EQ(value, -1.25);
  EXPECT_EQ(count, 4000000000u);
  EXPECT_EQ(line, "end");
}

// The ownership rules are the same for both stream classes.
template <class Stream>
class GenericStreamOwnership : public ::testing::Test {
 protected:
  // The device writes for either stream class and gets no buffer, which is enough here because
  // these tests check ownership and state and move no data.
  MemoryDevice* makeDevice(int* destroyed) {
    auto* device = new MemoryDevice(GenericStreambuf::WRITE, 4);
    device->destroyed = destroyed;
    return device;
  }
};

using StreamTypes = ::testing::Types<GenericOstream, GenericIstream>;
TYPED_TEST_SUITE(GenericStreamOwnership, StreamTypes);

TYPED_TEST(GenericStreamOwnership, OwnsItsBufferAndSwapsIt) {
  int firstDestroyed = 0, secondDestroyed = 0;
  // The this-> is needed because the fixture depends on the template parameter, so its members are
  // not found by plain name.
  MemoryDevice* first = this->makeDevice(&firstDestroyed);
  MemoryDevice* second = this->makeDevice(&secondDestroyed);
  {
    // The stream lives in an inner block, so the counters outside can be checked after its
    // destructor has run.
    TypeParam stream;
    EXPECT_EQ(stream.rdbuf(), nullptr);
    EXPECT_TRUE(stream.bad());

    stream.resetStreamBuffer(first);
    EXPECT_EQ(stream.rdbuf(), first);
    EXPECT_TRUE(stream.good());

    // The buffer already owned: kept alive, and the state is cleared.
    stream.setstate(std::ios::badbit);
    stream.resetStreamBuffer(first);
    EXPECT_EQ(firstDestroyed, 0);
    EXPECT_EQ(stream.rdbuf(), first);
    EXPECT_TRUE(stream.good());

    // Taking another buffer destroys the previous one at once, not when the stream ends.
    stream.resetStreamBuffer(second);
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(stream.rdbuf(), second);

    // Null: the stream reports no buffer but keeps the owned one.
    stream.resetStreamBuffer(nullptr);
    EXPECT_EQ(stream.rdbuf(), nullptr);
    EXPECT_EQ(secondDestroyed, 0);
    // The cast reaches the rdbuf of std::ios, which the stream's own rdbuf hides, and that one
    // still returns the owned buffer.
    EXPECT_EQ(static_cast<std::ios&>(stream).rdbuf(), second);

    // Handing back the buffer that was kept makes it visible again and must not delete it.
    stream.resetStreamBuffer(second);
    EXPECT_EQ(stream.rdbuf(), second);
    EXPECT_EQ(secondDestroyed, 0);
  }
  // Exactly one each: 0 would be a leak and 2 a double delete.
  EXPECT_EQ(secondDestroyed, 1);
  EXPECT_EQ(firstDestroyed, 1);
}

TYPED_TEST(GenericStreamOwnership, DestroysTheBufferKeptAfterResettingToNull) {
  int destroyed = 0;
  {
    TypeParam stream;
    stream.resetStreamBuffer(this->makeDevice(&destroyed));
    stream.resetStreamBuffer(nullptr);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(GenericOstream, WritesStillReachTheBufferKeptAfterResettingToNull) {
  auto* device = new MemoryDevice(GenericStreambuf::WRITE, 4);
  ASSERT_TRUE(device->resize(0));
  GenericOstream stream;
  stream.resetStreamBuffer(device);
  stream.resetStreamBuffer(nullptr);
  // Output goes through the buffer that std::ios still holds, so it arrives although the stream's
  // own rdbuf returns null.
  stream << "xy";
  stream.flush();
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(device->written, "xy");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
