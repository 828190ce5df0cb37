// Fuzz target of GenericIstream over a device whose reads come short and
// fail. The input gives the buffer size (1 to 64 bytes), a script of the
// device's reads (each one delivers 1 to the buffer size bytes, or fails
// with end-of-file while bytes remain), a script of the reader's operations
// (read, get, peek, readsome, ignore, a formatted word) and then the data.
// After the scripts the reader clears the stream's state whenever it stops
// and reads on until the device is exhausted.
//
// - the bytes that reach the reader are the data, in order, each exactly
//   once, however the reads are split and wherever they fail;
// - the device is never asked to fill more than the buffer holds, nor while
//   bytes of the get area are still unread (ASan watches the buffer's ends).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OrxBase/util/GenericStream.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

class ScriptedDevice : public GenericStreambuf {
 public:
  ScriptedDevice(int size, std::string data, std::vector<std::uint8_t> script)
      : GenericStreambuf(READ, size), data_(std::move(data)), script_(std::move(script)) {}

  // The bytes the device delivered that the reader has taken.
  std::size_t consumed() const { return delivered_ - static_cast<std::size_t>(egptr() - gptr()); }

 protected:
  int flushPutArea() override { return -1; }
  int fillGetArea() override {
    require(gptr() == egptr(), "a fill while bytes of the get area are unread");
    const auto room = static_cast<std::size_t>(getBufferSize());
    std::size_t count = room;
    if (step_ < script_.size()) {
      const std::uint8_t s = script_[step_++];
      if (s == 0 && delivered_ < data_.size()) return EOF;  // a failing read
      count = 1 + s % room;
    }
    count = std::min(count, data_.size() - delivered_);
    if (count == 0) return EOF;
    std::memcpy(getBuffer(), data_.data() + delivered_, count);
    delivered_ += count;
    setg(getBuffer(), getBuffer(), getBuffer() + count);
    return static_cast<unsigned char>(*getBuffer());
  }

 private:
  std::string data_;
  std::vector<std::uint8_t> script_;
  std::size_t step_ = 0;
  std::size_t delivered_ = 0;
};

// Takes the first byte of the input (0 when none is left) off it.
std::uint8_t take(const std::uint8_t*& data, std::size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int bufferSize = 1 + take(data, size) % 64;
  std::vector<std::uint8_t> reads(take(data, size) % 32);
  for (std::uint8_t& r : reads) r = take(data, size);
  std::vector<std::uint8_t> operations(take(data, size) % 32);
  for (std::uint8_t& o : operations) o = take(data, size);
  const std::string source(orxfuzz::bytesOf(data, size));

  GenericIstream in;
  auto* device = new ScriptedDevice(bufferSize, source, reads);
  in.resetStreamBuffer(device);
  require(device->resize(0) && device->getBufferSize() == bufferSize, "the buffer did not get its size");

  std::string got;
  char chunk[80];
  for (const std::uint8_t o : operations) {
    const std::size_t n = o / 8 % 20;
    switch (o % 8) {
      case 0:
        in.read(chunk, static_cast<std::streamsize>(n));
        got.append(chunk, static_cast<std::size_t>(in.gcount()));
        break;
      case 1: {
        const int c = in.get();
        if (c != EOF) got.push_back(static_cast<char>(c));
        break;
      }
      case 2: {
        const int c = in.peek();
        if (c != EOF)
          require(got.size() < source.size() && c == static_cast<unsigned char>(source[got.size()]),
                  "peek shows another byte than the next");
        break;
      }
      case 3: {
        const std::streamsize count = in.readsome(chunk, static_cast<std::streamsize>(n));
        got.append(chunk, static_cast<std::size_t>(count));
        break;
      }
      case 4:
        in.ignore(static_cast<std::streamsize>(n));
        got.append(source, got.size(), static_cast<std::size_t>(in.gcount()));
        break;
      case 5: {
        // A formatted word: white space before it is skipped, the byte after
        // it stays in the stream.
        const std::size_t before = got.size();
        std::string word;
        in >> word;
        const std::size_t after = device->consumed();
        require(after >= before + word.size(), "a word is longer than the bytes it took");
        const std::size_t skipped = after - before - word.size();
        for (std::size_t i = 0; i < skipped; ++i)
          require(std::isspace(static_cast<unsigned char>(source[before + i])) != 0,
                  "a word skipped more than white space");
        require(source.compare(before + skipped, word.size(), word) == 0, "a word is not the bytes of the source");
        got.append(source, before, after - before);
        break;
      }
      default:
        in.clear();
        break;
    }
    require(source.compare(0, got.size(), got) == 0, "the bytes read are not the source's");
    require(got.size() == device->consumed(), "the reader got other bytes than it took from the device");
  }
  for (int rounds = 0; got.size() < source.size() && rounds < 10000; ++rounds) {
    in.clear();
    in.read(chunk, sizeof chunk);
    got.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  require(got == source, "the bytes read are not the source, each once and in order");
  return 0;
}
