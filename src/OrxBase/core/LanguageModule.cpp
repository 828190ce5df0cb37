#include "OrxBase/core/LanguageModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/core/LanguageModuleFormat_p.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/Mutex.h"

namespace ORXBASE_NAMESPACE {
namespace detail {
namespace {

// Builds the number byte by byte, so it works at any alignment and on any byte order: 01 02 00 00
// gives 0x0201 = 513.
std::uint32_t read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Subtracts instead of adding offset and size, so no sum can wrap. With limit 100, offset 90 and
// size 20 fail because only 10 bytes remain; offset 100 with size 0 passes.
bool inBounds(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

// The parts of an image that the reader looks at: the header with the entry
// table, and the name area. The data of the entries is not read: a record
// points at it through the image's first byte.
struct ImageParts {
  const unsigned char* table;  // the header and the table
  const unsigned char* names;
  std::uint32_t namesSize;
  // The start of the whole image, to which data offsets refer. For a mapped file this is the
  // mapping, while table and names point into a copy.
  const unsigned char* base;
  std::size_t size;
};

// A key field: a number, or a text read from the name area.
bool readKey(const ImageParts& image, std::uint32_t field, std::uint32_t& id, std::u16string& text) {
  // A number leaves text empty and a text leaves id alone; readRecords tells the two apart by
  // whether text is empty.
  if ((field & kLanguageModuleTextFlag) == 0) {
    if (field > 0xFFFF) return false;
    id = field;
    return true;
  }
  const std::uint32_t offset = field & ~kLanguageModuleTextFlag;
  if (offset % 2 != 0 || offset >= image.namesSize) return false;
  const unsigned char* units = image.names + offset;
  // Rounds down, so an odd last byte is never read as half a unit: an area of 7 bytes and offset 2
  // give 2 units.
  const std::size_t available = (image.namesSize - offset) / 2;
  // Index 255 is still visited so that a text of 255 units can have its terminator there. Any
  // other unit at that place ends the loop and is refused.
  for (std::size_t i = 0; i < available && i <= kLanguageModuleMaxNameUnits; ++i) {
    const char16_t unit = read16(units + 2 * i);
    // An empty text is refused, since it would look like a number to the caller.
    if (unit == 0) return i > 0;
    text.push_back(unit);
  }
  return false;  // unterminated inside the area, or too long
}

std::optional<std::vector<ResourceRecord>> readRecords(const ImageParts& image, std::uint32_t count,
                                                       std::deque<std::u16string>& names) {
  std::vector<ResourceRecord> records;
  records.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned char* entry = image.table + kLanguageModuleHeaderSize + std::size_t{i} * kLanguageModuleEntrySize;
    ResourceRecord record;
    std::u16string typeText;
    std::u16string nameText;
    if (!readKey(image, read32(entry + LanguageModuleEntryField::type), record.typeId, typeText)) return std::nullopt;
    if (!readKey(image, read32(entry + LanguageModuleEntryField::name), record.nameId, nameText)) return std::nullopt;
    record.language = read16(entry + LanguageModuleEntryField::language);
    if (read16(entry + LanguageModuleEntryField::reserved) != 0) return std::nullopt;
    const std::uint32_t offset = read32(entry + LanguageModuleEntryField::dataOffset);
    record.size = read32(entry + LanguageModuleEntryField::dataSize);
    if (!inBounds(offset, record.size, image.size)) return std::nullopt;
    record.data = image.base + offset;
    if (!typeText.empty()) record.typeName = names.emplace_back(std::move(typeText));
    if (!nameText.empty()) record.name = names.emplace_back(std::move(nameText));
    if (!records.empty() && compareRecords(records.back(), record) >= 0) return std::nullopt;
    records.push_back(record);
  }
  return records;
}

}  // namespace

std::optional<LanguageModuleLayout> readLanguageModuleHeader(const unsigned char* header, std::size_t size) {
  if (size < kLanguageModuleHeaderSize || size > 0xFFFFFFFFu) return std::nullopt;
  if (std::memcmp(header, kLanguageModuleMagic, sizeof kLanguageModuleMagic) != 0) return std::nullopt;
  if (read32(header + LanguageModuleHeaderField::version) != kLanguageModuleVersion) return std::nullopt;
  const LanguageModuleLayout layout{read32(header + LanguageModuleHeaderField::count),
                                    read32(header + LanguageModuleHeaderField::namesOffset),
                                    read32(header + LanguageModuleHeaderField::namesSize)};
  if (!inBounds(kLanguageModuleHeaderSize, std::uint64_t{layout.count} * kLanguageModuleEntrySize, size)) {
    return std::nullopt;
  }
  if (!inBounds(layout.namesOffset, layout.namesSize, size)) return std::nullopt;
  return layout;
}

std::optional<std::vector<ResourceRecord>> readLanguageModule(const unsigned char* data, std::size_t size,
                                                              std::deque<std::u16string>& names) {
  if (data == nullptr) return std::nullopt;
  const auto layout = readLanguageModuleHeader(data, size);
  if (!layout) return std::nullopt;
  return readRecords(ImageParts{data, data + layout->namesOffset, layout->namesSize, data, size}, layout->count, names);
}

namespace {

struct OpenedModule {
  // The file's bytes, read whole when it was opened: lookups never touch
  // the file, which may change or shrink meanwhile.
  std::unique_ptr<unsigned char[]> image;
  std::size_t size = 0;
  std::deque<std::u16string> names;
  std::unique_ptr<ResourceSource> source;
};

// The opened language modules by handle. Built in static storage on first
// use and never destroyed: modules close their language modules while the
// library's statics are being destroyed.
struct OpenedModules {
  Mutex mutex;
  std::map<HINSTANCE, std::unique_ptr<OpenedModule>> byHandle ORX_GUARDED_BY(mutex);
};

OpenedModules& openedModules() {
  static NoDestructor<OpenedModules> modules;
  return *modules;
}

// Reads the regular file at the path whole into the module's image; false
// when it is none, empty, larger than the format allows, or not read whole.
// Non-blocking: a FIFO is refused at once instead of waiting for a writer.
bool readImage(const std::string& path, OpenedModule& opened) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return false;
  const int fd = file.get();
  bool whole = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= 0xFFFFFFFF) {
    opened.size = static_cast<std::size_t>(info.st_size);
    // Not cleared first: every byte is read.
    opened.image.reset(new (std::nothrow) unsigned char[opened.size]);
    std::size_t done = 0;
    while (opened.image && done < opened.size) {
      const ssize_t got = ::read(fd, opened.image.get() + done, opened.size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    whole = opened.image && done == opened.size;
  }
  return whole;
}

}  // namespace

const ResourceSource* languageModuleSource(HINSTANCE handle) noexcept {
  OpenedModules& modules = openedModules();
  const LockGuard lock(modules.mutex);
  auto found = modules.byHandle.find(handle);
  return found == modules.byHandle.end() ? nullptr : found->second->source.get();
}

}  // namespace detail

HINSTANCE loadLanguageModule(const std::string& path) noexcept {
  // What an image needs (its copy, its records and their index) grows with
  // the file's size, from which the header's count is checked before
  // anything is reserved; a module too large for the memory left is no
  // language module, as one that is broken.
  try {
    auto opened = std::make_unique<detail::OpenedModule>();
    if (!detail::readImage(path, *opened)) return nullptr;
    unsigned char* data = opened->image.get();
    auto records = detail::readLanguageModule(data, opened->size, opened->names);
    if (!records) return nullptr;
    opened->source = std::make_unique<detail::ResourceSource>(std::move(*records), true);
    auto handle = reinterpret_cast<HINSTANCE>(data);
    detail::OpenedModules& modules = detail::openedModules();
    const LockGuard lock(modules.mutex);
    modules.byHandle.emplace(handle, std::move(opened));
    return handle;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool freeLanguageModule(HINSTANCE handle) noexcept {
  detail::OpenedModules& modules = detail::openedModules();
  std::unique_ptr<detail::OpenedModule> closing;
  {
    const LockGuard lock(modules.mutex);
    auto found = modules.byHandle.find(handle);
    if (found == modules.byHandle.end()) return false;
    closing = std::move(found->second);
    modules.byHandle.erase(found);
  }
  return true;
}

bool isLanguageModule(HINSTANCE handle) noexcept { return detail::languageModuleSource(handle) != nullptr; }

// Applies the rules of loading to bytes in memory and keeps nothing but the verdict; null data
// gives false.
bool isValidLanguageModuleImage(const unsigned char* data, std::size_t size) {
  std::deque<std::u16string> names;
  return detail::readLanguageModule(data, size, names).has_value();
}

}  // namespace ORXBASE_NAMESPACE
