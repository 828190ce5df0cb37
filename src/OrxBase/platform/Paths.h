// Paths and files: taking apart and building Windows-style paths, the
// executable and the temporary directory, temporary names not yet taken, the
// companion "recover" name of a file, following shell shortcuts (".lnk"
// files) inside a path, and the text of the last system error.
//
// Two kinds of path meet here:
// - The splitting functions (getDirectory to get2Extension, getRecoverName,
//   isPathAbsolute) are pure text rules for the Windows-style paths that
//   stored scans and settings carry, the same on every platform: only "\"
//   separates directories and ":" ends a drive; "/" is an ordinary
//   character. getDirectory(u"C:\\a\\b.txt") is C:\a\, getDirectory(u"a/b")
//   is empty.
// - The functions that touch the file system (getApplicationFilePath,
//   getTempDir, getTempFileName, getShortPathName, resolveShortcuts) take and
//   give native paths: "/" separated, UTF-8 on the system side.
//
// Shortcut targets are Windows paths. A target is mapped to a native path by
// one rule: a drive path X:\rest becomes the root configured for drive X
// (setDriveRoot) followed by rest with "\" turned into "/"; a target that is
// already a native absolute path (starts with "/") is taken as it is. The
// mapped target's trailing separators are dropped (the rest of the path
// brings its own), so D:\real\ and D:\real stand for the same directory;
// a target of only "/" stays "/". Drive
// letters mean nothing here, so without a configured root a target such as
// D:\real is not resolved, and neither are network (\\server\share) and
// relative targets: the path then stays as it was at that component.
//
// Threads: the splitting functions and the drive roots may be used from any
// thread. getTempDir, getTempFileName and getRecoverName write a
// process-wide string and must not run on several threads at once.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// --- Windows-style text rules ---------------------------------------------

// The directory part with its trailing separator: up to and including the
// last "\", or when there is none the first ":"; EMPTY without either.
// C:\a\b.txt gives C:\a\, C:b.txt gives C:, b.txt gives EMPTY.
ORXBASE_API String getDirectory(const String& path);
// The directory one level above the path's directory: C:\a\b\c.txt and
// C:\a\b\ give C:\a\, C:\ gives C:.
ORXBASE_API String getDirUp(const String& path);
// The part after the directory: the whole path without a separator, EMPTY
// when it ends with one.
ORXBASE_API String getFileName(const String& path);
// The file name without its last extension (x.tar.gz gives x.tar, .cfg
// gives EMPTY).
ORXBASE_API String getBaseName(const String& path);
// The last extension without its dot; EMPTY when the file name has no dot.
ORXBASE_API String getExtension(const String& path);
// The last two extensions without the leading dot: x.tar.gz and a.b.tar.gz
// give tar.gz, .a.b gives a.b. A dot that starts the name counts only when a
// further dot follows, so readme and .profile give EMPTY. A name with only one
// extension gives that extension (x.gz gives gz).
ORXBASE_API String get2Extension(const String& path);
// The path with "$" in front of its file name (D:\scans\s1.dat gives
// D:\scans\$s1.dat, s1.dat gives $s1.dat). The result is also kept as the
// process-wide last recover name.
ORXBASE_API String getRecoverName(const String& path);
// True when the path starts with "\" (network paths included) or with a
// drive, ":" and "\" (C:\x); a drive-relative C:x is not absolute.
ORXBASE_API bool isPathAbsolute(const String& path);

// --- The file system (native paths) ---------------------------------------

// The full native path of the running executable, however long (no limit of
// 260 characters); NIL when the system cannot tell it.
ORXBASE_API String getApplicationFilePath();
// The platform's temporary directory (TMPDIR, else /tmp), always ending in
// "/"; asked again at every call. When the platform names none, /tmp/.
ORXBASE_API String getTempDir();
// A path that does not exist yet: name + extension (the extension as given,
// with its dot if one is wanted), in the temporary directory unless the name
// carries a native directory (contains "/"). While the candidate exists, the
// name's trailing number is stepped (String::incrementIndex). Nothing is
// created or reserved: two callers can receive the same name.
ORXBASE_API String getTempFileName(const String& name, const String& extension);
// The canonical form of an existing path (absolute, symbolic links and
// "."/".." resolved), this platform's nearest counterpart of a short name;
// EMPTY when the path does not exist.
ORXBASE_API String getShortPathName(const String& path);
// Replaces, from left to right, every directory component of a native path
// that does not exist but stands for a shortcut (the component itself when
// it contains ".lnk" in any case, else the component with ".lnk" appended)
// by the shortcut's target, mapped as described at the top of this file. The
// last component is never examined, nor is a leading "/". A path that exists
// or is empty comes back unchanged, and so does every component whose link
// cannot be read, is malformed or has a target that cannot be mapped.
ORXBASE_API String resolveShortcuts(const String& path);
// The calling thread's last system error (errno) as the system's text, with
// trailing line ends removed; EMPTY when it is 0; the code as [0x%08x] (for
// example [0x0000007b]) when the system has no text for it.
ORXBASE_API String getWindowsError();

// --- Drive roots for shortcut targets -------------------------------------

// The native directory that stands for drive letter (either case) in
// shortcut targets; a NIL or empty root removes the mapping. false for a
// character that is not a letter A-Z.
[[nodiscard]] ORXBASE_API bool setDriveRoot(char16_t drive, const String& nativeRoot);
// The root configured for the drive, NIL when there is none.
ORXBASE_API String getDriveRoot(char16_t drive);

}  // namespace ORXBASE_NAMESPACE
