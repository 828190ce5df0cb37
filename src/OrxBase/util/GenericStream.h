// Buffered narrow streams over any byte device.
//
// A device class derives from GenericStreambuf and supplies two hooks:
// flushPutArea writes the bytes that wait in the buffer to the device,
// fillGetArea reads the next bytes from the device into the buffer. The
// buffer plugs into the standard narrow streams, so formatted output and
// input work unchanged on the device. A buffer goes one way only: in WRITE
// mode it is a put area, in any other mode a get area.
//
// GenericOstream and GenericIstream are standard streams that own such a
// buffer and can swap it for another (resetStreamBuffer).
//
// What a device class must keep in mind:
// - The buffer has no memory until the first resize; resize(0) takes the
//   size that the constructor was given, for instance DEFAULT_BUFFERSIZE.
// - The base destructor cannot call the hooks (the device part is gone by
//   then), and neither the base nor the owning stream flushes on
//   destruction: a writing device flushes what is pending in its own
//   destructor, as a file does when it closes.
// - Device errors reach the stream as end-of-file or -1 from overflow and
//   sync, which set the stream's error state.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API GenericStreambuf : public std::streambuf {
 public:
  // WRITE makes the buffer a put area; every other value, READ among them,
  // a get area.
  enum OpenMode : int { READ = 0, WRITE = 1 };

  // A buffer size for callers that have no better one, in bytes.
  static constexpr int DEFAULT_BUFFERSIZE = 4096;

  // Keeps the mode and the size for the first resize; allocates nothing.
  GenericStreambuf(OpenMode mode, int size);
  // Releases the buffer (see the header comment: nothing is flushed here).
  ~GenericStreambuf() override;
  GenericStreambuf(const GenericStreambuf&) = delete;
  GenericStreambuf& operator=(const GenericStreambuf&) = delete;

  // Gives the buffer size bytes, or the current size when size is not
  // positive. The first call allocates the buffer; later calls keep its
  // contents up to the smaller of the old and the new size. The standard
  // setbuf hook is told the new buffer; then a WRITE buffer's put area
  // becomes the whole buffer and a READ buffer's get area becomes empty at
  // its start, so bytes that were pending or unread are dropped: flush
  // before resizing a buffer in use.
  //
  // Returns false, with the buffer, its size and its areas as they were,
  // when the memory cannot be had or when no positive size was ever given.
  // A stream whose buffer never got memory fails on its first write.
  [[nodiscard]] bool resize(int size);

  // The buffer's size in bytes; 0 before the first successful resize.
  int getBufferSize() const;
  OpenMode getMode() const;

  // The standard hooks, public so that a caller can flush with
  // overflow(end-of-file) or look ahead with underflow.
  //
  // overflow flushes the put area through flushPutArea and, unless c is
  // end-of-file, stores c as the first byte of the emptied put area.
  // Returns 0, or end-of-file when the hook fails or leaves no room for c
  // (also when the buffer has no memory).
  int overflow(int c) override;
  // The current character of the get area without consuming it; when the
  // area is used up, what fillGetArea returns.
  int underflow() override;
  // WRITE: flushes the put area; -1 when flushPutArea fails, else 0.
  // READ: -1 when underflow finds end-of-file, else 0.
  int sync() override;

 protected:
  char* getBuffer();
  // The bytes in the put area that are not yet written: put position minus
  // put start, 0 when the put position lies before the start.
  std::int64_t out_waiting() const;

  // Writes the bytes from the put start to the put position to the device
  // and resets the put area (setp(pbase(), epptr())). Negative on failure.
  virtual int flushPutArea() = 0;
  // Reads from the device into getBuffer() (at most getBufferSize() bytes),
  // sets the get area and returns its first character as an unsigned char
  // value, or end-of-file.
  virtual int fillGetArea() = 0;

 private:
  std::unique_ptr<char[]> buffer_;
  int bufferSize_;
  OpenMode mode_;
};

// An output stream that owns its GenericStreambuf. Without a buffer it is
// in a failed state and writes nothing.
class ORXBASE_API GenericOstream : public std::ostream {
 public:
  GenericOstream();
  // Destroys the owned buffer, if any.
  ~GenericOstream() override;

  // The owned buffer, or null after resetStreamBuffer(nullptr). Hides the
  // standard rdbuf: buffers are attached through resetStreamBuffer.
  GenericStreambuf* rdbuf() const;

  // A buffer attaches the stream to it (which clears the stream state),
  // destroys the owned buffer unless it is the same one, and owns it from
  // then on. Null only makes rdbuf() report no buffer: the owned buffer
  // stays attached and owned until another buffer replaces it or the
  // stream dies.
  void resetStreamBuffer(GenericStreambuf* buffer);

 private:
  GenericStreambuf* ownedBuffer_;
  bool noBuffer_;
};

// An input stream that owns its GenericStreambuf, with the same rules as
// GenericOstream.
class ORXBASE_API GenericIstream : public std::istream {
 public:
  GenericIstream();
  ~GenericIstream() override;

  GenericStreambuf* rdbuf() const;
  void resetStreamBuffer(GenericStreambuf* buffer);

 private:
  GenericStreambuf* ownedBuffer_;
  bool noBuffer_;
};

}  // namespace ORXBASE_NAMESPACE
