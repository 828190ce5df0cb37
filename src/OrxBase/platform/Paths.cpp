#include "OrxBase/platform/Paths.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "OrxBase/os/FileSystem.h"
#include "OrxBase/os/Mutex.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/ShellLink.h"

namespace ORXBASE_NAMESPACE {

namespace {

constexpr char16_t kSeparator = u'\\';
constexpr char16_t kDriveEnd = u':';
constexpr char16_t kNativeSeparator = u'/';
// Shortcut files are small; anything larger is not one.
constexpr std::size_t kMaxLinkFileBytes = 1 << 20;

std::string nativeOf(const String& path) { return utf8FromUtf16(path.view()); }
String stringOf(const std::string& text) { return String(text.c_str()); }
String stringOf(const std::u16string& text) { return String(text.c_str(), static_cast<int>(text.size())); }

// The length of getDirectory's result: up to and including the last "\",
// else the first ":", else 0.
std::size_t directoryLength(std::u16string_view path) {
  // In C:\a\b.txt the last "\" is at index 4, giving 5; in C:b.txt the ":" at index 1 gives 2. The
  // ":" counts only when there is no "\" at all.
  std::size_t at = path.find_last_of(kSeparator);
  if (at == std::u16string_view::npos) at = path.find(kDriveEnd);
  return at == std::u16string_view::npos ? 0 : at + 1;
}

// The characters [start, end) of path as a String: EMPTY when there are none,
// the path's own block when they are all of it.
String part(const String& path, std::size_t start, std::size_t end) {
  // Tested first so that the unsigned difference end - start further down cannot wrap.
  if (start >= end) return String::EMPTY;
  if (start == 0 && end == static_cast<std::size_t>(path.length())) return path;
  return String(path.str() + start, static_cast<int>(end - start));
}

String& tempDirCache() {
  static String cached(u"/tmp/");
  return cached;
}

String& recoverNameCache() {
  static String last;
  return last;
}

struct DriveRoots {
  Mutex mutex;
  std::array<String, 26> roots ORX_GUARDED_BY(mutex);
};

DriveRoots& driveRoots() {
  static DriveRoots table;
  return table;
}

// Both cases share a slot: d and D give 3. The result -1 must be tested before it is used as an
// index.
int driveIndex(char16_t drive) {
  if (drive >= u'a' && drive <= u'z') return drive - u'a';
  if (drive >= u'A' && drive <= u'Z') return drive - u'A';
  return -1;
}

// The native path that a shortcut's Windows target stands for (see the
// header); nothing when it cannot be mapped.
std::optional<String> nativeTarget(const std::u16string& target) {
  String mapped;
  if (!target.empty() && target[0] == kNativeSeparator) {
    mapped = stringOf(target);
  } else if (target.size() >= 3 && target[1] == kDriveEnd && target[2] == kSeparator) {
    const String root = getDriveRoot(target[0]);
    if (root.length() == 0) return std::nullopt;
    std::u16string rest = target.substr(3);
    for (char16_t& c : rest) {
      if (c == kSeparator) c = kNativeSeparator;
    }
    std::u16string joined(root.view());
    // The root is not empty here, so back() has a character to read. With the root /data, or
    // /data/, the target D:\real\x becomes /data/real/x.
    if (joined.back() != kNativeSeparator) joined += kNativeSeparator;
    mapped = stringOf(joined + rest);
  } else {
    return std::nullopt;
  }
  // The rest of the path brings its own separator.
  int end = mapped.length();
  while (end > 1 && mapped[end - 1] == kNativeSeparator) --end;
  // /data/real/ is cut to /data/real, while a target of just / stays as it is, because end stops
  // at 1.
  return mapped.substr(0, end);
}

// The raw target of the shortcut file at a native path, mapped.
std::optional<String> readShortcut(const String& linkFile) {
  // A link that cannot be read, parsed or mapped ends as nullopt in each case, and
  // resolveShortcuts then leaves the component alone.
  const std::optional<std::string> bytes = readSmallFile(nativeOf(linkFile), kMaxLinkFileBytes);
  if (!bytes) return std::nullopt;
  ShellLink link;
  if (!link.parse(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())) return std::nullopt;
  return nativeTarget(link.getRawTarget());
}

bool containsLnk(const String& text) {
  const std::u16string_view view = text.view();
  // Finds ".lnk" at any position, so a.LNK.bak matches too. The bound is written as i + 4 because
  // size() - 4 would wrap for a text shorter than four characters.
  for (std::size_t i = 0; i + 4 <= view.size(); ++i) {
    if (view[i] != u'.') continue;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(view[i + 1]) == u'l' && lower(view[i + 2]) == u'n' && lower(view[i + 3]) == u'k') return true;
  }
  return false;
}

}  // namespace

String getDirectory(const String& path) { return part(path, 0, directoryLength(path.view())); }

String getDirUp(const String& path) {
  const std::size_t length = directoryLength(path.view());
  if (length == 0 || path[static_cast<int>(length - 1)] != kSeparator) return part(path, 0, length);
  return part(path, 0, directoryLength(path.view().substr(0, length - 1)));
}

String getFileName(const String& path) {
  return part(path, directoryLength(path.view()), static_cast<std::size_t>(path.length()));
}

String getBaseName(const String& path) {
  const std::u16string_view view = path.view();
  const std::size_t name = directoryLength(view);
  const std::size_t dot = view.find_last_of(u'.');
  // A dot before the name belongs to a directory: in C:\a.b\file the dot is at 4 and the name
  // starts at 7, so the result is file.
  return part(path, name, dot == std::u16string_view::npos || dot < name ? view.size() : dot);
}

String getExtension(const String& path) {
  const std::u16string_view view = path.view();
  const std::size_t name = directoryLength(view);
  const std::size_t dot = view.find_last_of(u'.');
  if (dot == std::u16string_view::npos || dot < name) return String::EMPTY;
  return part(path, dot + 1, view.size());
}

String get2Extension(const String& path) {
  const std::u16string_view view = path.view();
  const std::size_t name = directoryLength(view);
  // Dots from the name's second character on; the one before the last may
  // also be a dot that starts the name, since a further dot follows it.
  const std::size_t last = view.find_last_of(u'.');
  // This also rules out last being 0, so last - 1 below cannot wrap.
  if (last == std::u16string_view::npos || last <= name) return String::EMPTY;
  const std::size_t previous = view.find_last_of(u'.', last - 1);
  const bool hasPrevious = previous != std::u16string_view::npos && previous >= name;
  // For .a.b the last dot is at 2 and the previous at 0, so the result starts at 1 and is a.b. For
  // x.gz there is no previous dot and it starts at 2, giving gz.
  return part(path, (hasPrevious ? previous : last) + 1, view.size());
}

String getRecoverName(const String& path) {
  String name = getDirectory(path);
  name += u"$";
  name += getFileName(path);
  recoverNameCache() = name;
  return name;
}

bool isPathAbsolute(const String& path) {
  const int length = path.length();
  if (length == 0) return false;
  if (path[0] == kSeparator) return true;
  return length >= 3 && path[1] == kDriveEnd && path[2] == kSeparator;
}

String getApplicationFilePath() {
  const std::string path = executablePath();
  return path.empty() ? String::NIL : stringOf(path);
}

String getTempDir() {
  String& cached = tempDirCache();
  cached = stringOf(platformTempDirectory());
  if (cached.length() == 0) cached = u"/tmp";
  // The fallback above guarantees a last character to look at.
  if (cached[cached.length() - 1] != kNativeSeparator) cached += u"/";
  return cached;
}

String getTempFileName(const String& name, const String& extension) {
  const String prefix = name.find(kNativeSeparator) < 0 ? getTempDir() : String::EMPTY;
  String stepped = name;
  // The name as given is tried first and stepped only after a collision. The extension is appended
  // anew in each round, so the number that changes is the name's and not one in the extension.
  for (;;) {
    String candidate = prefix;
    candidate += stepped;
    candidate += extension;
    if (!pathExists(nativeOf(candidate))) return candidate;
    stepped.incrementIndex();
  }
}

String getShortPathName(const String& path) {
  const std::string canonical = canonicalPath(nativeOf(path));
  return canonical.empty() ? String::EMPTY : stringOf(canonical);
}

String resolveShortcuts(const String& path) {
  if (path.length() == 0 || pathExists(nativeOf(path))) return path;
  String text = path;
  // Searching from 1 passes over a leading "/", which would otherwise give an empty prefix.
  int at = 1;
  for (;;) {
    const int separator = text.find(kNativeSeparator, at);
    if (separator < 0) break;
    at = separator + 1;
    if (at < text.length() && text[at] == kNativeSeparator) continue;
    const String prefix = text.substr(0, separator);
    if (pathExists(nativeOf(prefix))) continue;
    String linkFile = prefix;
    if (!containsLnk(prefix)) linkFile += u".lnk";
    const std::optional<String> target = readShortcut(linkFile);
    if (!target) continue;
    String replaced = *target;
    replaced += text.substr(separator);
    text = replaced;
    // Continues behind the separator that follows the inserted target. If /s/scans in
    // /s/scans/x.dat leads to /data/real, the text becomes /data/real/x.dat and the search resumes
    // at 11. The target's own components are therefore not examined, and links that lead to each
    // other cannot keep the loop running.
    at = target->length() + 1;
  }
  return text.length() == 0 ? String::EMPTY : text;
}

String getWindowsError() {
  // Read before anything else, since other library calls may change errno.
  const int code = lastSystemError();
  if (code == 0) return String::EMPTY;
  std::string text = systemErrorText(code);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (!text.empty()) return stringOf(text);
  // The bracketed form takes 12 characters and the terminating null, which fits in 16.
  std::array<char, 16> bracketed{};
  std::snprintf(bracketed.data(), bracketed.size(), "[0x%08x]", static_cast<unsigned>(code));
  return String(bracketed.data());
}

bool setDriveRoot(char16_t drive, const String& nativeRoot) {
  const int index = driveIndex(drive);
  if (index < 0) return false;
  DriveRoots& table = driveRoots();
  const LockGuard lock(table.mutex);
  table.roots[static_cast<std::size_t>(index)] = nativeRoot.length() == 0 ? String::NIL : nativeRoot;
  return true;
}

String getDriveRoot(char16_t drive) {
  const int index = driveIndex(drive);
  if (index < 0) return String::NIL;
  DriveRoots& table = driveRoots();
  const LockGuard lock(table.mutex);
  return table.roots[static_cast<std::size_t>(index)];
}

}  // namespace ORXBASE_NAMESPACE
