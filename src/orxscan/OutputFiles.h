// orxscan: the output files of a run, written under temporary names in the
// output directory and renamed into place only when all of them are
// complete, so a failed or stopped run leaves no half-written file under a
// final name and the previous run's files as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrxBase/util/GenericStream.h"

namespace orxscan {

// A file written through a buffer of the library's generic streams; the
// descriptor is closed by close() or the destructor.
class FileDevice : public orx::GenericStreambuf {
 public:
  static constexpr int BUFFER_SIZE = 1 << 20;

  explicit FileDevice(int fd);
  ~FileDevice() override;
  int descriptor() const noexcept { return fd_; }
  // Records a failure of a writer that writes to the descriptor itself.
  void fail(int error) noexcept {
    if (error_ == 0) error_ = error;
  }
  bool failed() const noexcept { return error_ != 0; }
  // Writes what waits, then size bytes at offset (the file's own position
  // stays); false, with the failure recorded, when a write fails.
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
  // Flushes what waits and closes the file; false, with errno set to the
  // first failure's, when a write or the close failed.
  bool close();

 protected:
  // A stop signal fails the writes that follow it, so that a run being
  // stopped does not first write out hundreds of megabytes.
  int flushPutArea() override;
  int fillGetArea() override;

 private:
  int fd_;
  int error_ = 0;
};

// The output files under temporary names until commit renames them. Each
// temporary file is made anew under a name nobody else can have chosen
// (mkstemp: never an existing file or a link planted in the directory), and
// every final name is checked before the first rename, so a failure leaves
// the old files, or none, under the final names.
class OutputFiles {
 public:
  explicit OutputFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~OutputFiles() { discard(); }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  struct Output {
    std::ostream* stream = nullptr;
    FileDevice* device = nullptr;
  };
  // A stream on a new temporary file for file name; null, with errno, when
  // it cannot be made. A scratch file (no name) is never put in place: it
  // goes with the temporary files.
  Output open(const char* name);
  // The final names of the files to be put in place, in their order.
  std::vector<std::filesystem::path> finalNames() const;
  // Removes the temporary files. Their streams stay until the object goes:
  // the scan's consumer thread may still be writing to them when a stop
  // signal has the files removed.
  void discard() noexcept;
  // Flushes and closes every file; the message of the first failure (it
  // names the final file: the temporary one goes with the failure), or
  // empty.
  std::string close();
  // Renames every file into place; the message of the first failure, or
  // empty. Afterwards there is nothing left to discard.
  std::string commit();

 private:
  struct File {
    std::filesystem::path temp;
    std::filesystem::path final;
    FileDevice* device;  // owned by the stream
    std::unique_ptr<orx::GenericOstream> stream;
    bool kept;  // put in place by commit, not a scratch file
  };
  std::filesystem::path dir_;
  std::vector<File> files_;
};

}  // namespace orxscan
