// The file system as the path functions need it: whether a path exists, the
// running executable, the temporary directory, the canonical form of a path,
// reading a small file whole, and the text of the calling thread's last
// system error. Paths are native (UTF-8, "/" separated).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Whether something (a file, a directory, anything else) exists at the path;
// a dangling symbolic link does not count. false for an empty path.
ORXBASE_API bool pathExists(const std::string& path) noexcept;

// The full path of the running executable as the kernel knows it; empty when
// it cannot be read.
ORXBASE_API std::string executablePath();

// The platform's temporary directory: TMPDIR when it is set and not empty,
// otherwise the C library's default (/tmp). Not checked for existence; no
// trailing separator is added.
ORXBASE_API std::string platformTempDirectory();

// The canonical absolute form of an existing path (symbolic links, "." and
// ".." resolved); empty when the path does not exist or cannot be resolved.
ORXBASE_API std::string canonicalPath(const std::string& path);

// The contents of a regular file of at most maxBytes bytes; nothing when it
// cannot be opened or read, is not a regular file or is larger. Never waits:
// a FIFO gives nothing at once.
ORXBASE_API std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes);

// The calling thread's last system error (errno), and a way to set it.
ORXBASE_API int lastSystemError() noexcept;
ORXBASE_API void setLastSystemError(int code) noexcept;
// The system's description of an error code; empty when the system has none
// for it.
ORXBASE_API std::string systemErrorText(int code);

}  // namespace ORXBASE_NAMESPACE
