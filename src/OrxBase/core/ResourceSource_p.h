// The resources of one module image, sorted for lookup: a module's
// compiled-in table or an opened language module. Records point at bytes
// that live as long as the image (static data, or the mapped file).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/core/ResourceTable.h"
#include "OrxBase/text/OrxString.h"

namespace Orxv4m8p0i23502t0::detail {

struct ResourceRecord {
  std::uint32_t typeId = 0;
  std::u16string_view typeName;  // empty for a numbered type
  std::uint32_t nameId = 0;
  std::u16string_view name;      // empty for a numbered resource
  std::uint16_t language = 0;
  const unsigned char* data = nullptr;
  std::uint32_t size = 0;
};

// The order of resource keys: numbers before texts, numbers by value, texts
// by their code units with a-z folded to A-Z, a prefix first. -1, 0 or 1.
int compareResourceKey(std::uint32_t id, std::u16string_view name, std::uint32_t otherId,
                       std::u16string_view otherName) noexcept;
// The order of records: type, then name, then language.
int compareRecords(const ResourceRecord& a, const ResourceRecord& b) noexcept;

class ResourceSource {
 public:
  // Takes the records in any order and sorts them.
  explicit ResourceSource(std::vector<ResourceRecord> records);
  ResourceSource(const ResourceSource&) = delete;
  ResourceSource& operator=(const ResourceSource&) = delete;

  // Every language of one resource, in language order; empty when the
  // source has no such resource. Type and name are texts or numbers in the
  // integer-resource form, neither null.
  std::span<const ResourceRecord> find(ResourceName type, ResourceName name) const noexcept;

  // The text of a string resource (UTF-8 bytes), made once and kept.
  String stringOf(const ResourceRecord& record) const;

  std::span<const ResourceRecord> records() const noexcept { return records_; }

 private:
  struct StringSlot {
    std::atomic<bool> ready{false};
    String text;
  };

  std::vector<ResourceRecord> records_;
  std::unique_ptr<StringSlot[]> strings_;
  mutable std::mutex stringsMutex_;
};

// A source for a compiled-in table.
std::unique_ptr<ResourceSource> sourceFromTable(const ResourceEntry* entries, std::size_t count);

// The source of an opened language module, or null when the handle names none.
const ResourceSource* languageModuleSource(HINSTANCE handle) noexcept;

}  // namespace Orxv4m8p0i23502t0::detail
