// The resources of one module image, sorted for lookup: a module's
// compiled-in table or an opened language module. Records point at bytes
// that live as long as the image (static data, or the copy of a language
// module's file).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/core/ResourceTable.h"
#include "OrxBase/os/Mutex.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE::detail {

struct ResourceRecord {
  std::uint32_t typeId = 0;
  std::u16string_view typeName;  // empty for a numbered type
  std::uint32_t nameId = 0;
  std::u16string_view name;  // empty for a numbered resource
  std::uint16_t language = 0;
  const unsigned char* data = nullptr;
  std::uint32_t size = 0;
};

// A type or name as a lookup takes it: a number (empty text) or a text of a
// known length. The number 0 with no text names nothing.
struct ResourceKey {
  std::uint32_t id = 0;
  std::u16string_view text;

  bool isNothing() const noexcept { return id == 0 && text.empty(); }
};
// The key of a name or type in the integer-resource form or as a terminated
// text (null: nothing).
inline ResourceKey resourceKeyOf(ResourceName name) noexcept {
  if (isIntResource(name)) return {intResourceId(name), {}};
  return {0, std::u16string_view(name)};
}

// The order of resource keys: numbers before texts, numbers by value, texts
// by their code units with a-z folded to A-Z, a prefix first. -1, 0 or 1.
int compareResourceKey(std::uint32_t id, std::u16string_view name, std::uint32_t otherId,
                       std::u16string_view otherName) noexcept;
// The order of records: type, then name, then language.
int compareRecords(const ResourceRecord& a, const ResourceRecord& b) noexcept;

class ResourceSource {
 public:
  // Takes the records, sorting them unless they are sorted already.
  ResourceSource(std::vector<ResourceRecord> records, bool sorted);
  ResourceSource(const ResourceSource&) = delete;
  ResourceSource& operator=(const ResourceSource&) = delete;

  // Every language of one resource, in language order; empty when the
  // source has no such resource. Type and name are texts or numbers in the
  // integer-resource form, neither null.
  std::span<const ResourceRecord> find(const ResourceKey& type, const ResourceKey& name) const noexcept {
    if (type.text.empty() && name.text.empty()) return findNumbered(type.id, name.id);
    return findNamed(type, name);
  }

  // Every language of a numbered resource of a numbered type (both at most
  // 0xFFFF).
  std::span<const ResourceRecord> findNumbered(std::uint32_t type, std::uint32_t name) const noexcept {
    // A stored key has a type of at least 1 and so is at least 0x10000: a
    // key with the type 0 finds nothing, and the key 0 stops at a free slot.
    const std::uint32_t key = type << 16 | name;
    for (std::size_t slot = numberSlotOf(key, numberShift_); numbers_[slot].key != 0; slot = (slot + 1) & numberMask_) {
      if (numbers_[slot].key == key) return {records_.data() + numbers_[slot].first, numbers_[slot].count};
    }
    return {};
  }

  // The text of a string resource (UTF-8 bytes), made once and kept.
  String stringOf(const ResourceRecord& record) const {
    const StringSlot& slot = strings_[static_cast<std::size_t>(&record - records_.data())];
    if (slot.ready.load(std::memory_order_acquire)) return slot.text;
    return makeString(record);
  }

  std::span<const ResourceRecord> records() const noexcept { return records_; }

 private:
  struct StringSlot {
    std::atomic<bool> ready{false};
    String text;
  };
  // The hash index: one slot per resource (all its languages), open
  // addressing with linear probing; a slot with count 0 is free.
  struct IndexSlot {
    std::uint64_t hash = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  // The numbered resources (type and name numbers) have an index of their
  // own whose key is both numbers in one word: the common lookups of
  // strings and numbered data compare one integer.
  struct NumberSlot {
    std::uint32_t key = 0;  // type << 16 | name; 0 marks a free slot (no number is 0)
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  // Fibonacci hashing: the top bits of the product, which spread
  // neighbouring numbers (the ids of a string table) over the index.
  static std::size_t numberSlotOf(std::uint32_t key, unsigned shift) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
  }
  std::span<const ResourceRecord> findNamed(const ResourceKey& type, const ResourceKey& name) const noexcept;
  String makeString(const ResourceRecord& record) const;
  void buildIndex();

  std::vector<ResourceRecord> records_;
  std::vector<IndexSlot> index_;
  std::size_t indexMask_ = 0;
  std::vector<NumberSlot> numbers_;
  std::size_t numberMask_ = 0;
  unsigned numberShift_ = 64;  // 64 - log2 of the index size
  // A slot's text is written once, by makeString under stringsMutex_, and
  // read without the lock once the slot's ready flag (release, acquire)
  // says it is there; the analysis cannot follow that hand-over, so the
  // slots carry no annotation.
  std::unique_ptr<StringSlot[]> strings_;
  mutable Mutex stringsMutex_;
};

// A source for a compiled-in table.
std::unique_ptr<ResourceSource> sourceFromTable(const ResourceEntry* entries, std::size_t count);

// The source of an opened language module, or null when the handle names none.
const ResourceSource* languageModuleSource(HINSTANCE handle) noexcept;

}  // namespace ORXBASE_NAMESPACE::detail
