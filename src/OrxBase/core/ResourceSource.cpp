#include "OrxBase/core/ResourceSource_p.h"

#include <algorithm>

namespace ORXBASE_NAMESPACE::detail {
namespace {

char16_t folded(char16_t c) {
  return static_cast<char16_t>(c - (static_cast<unsigned>(c - u'a') < 26u ? 32 : 0));
}

int sign(int value) { return (value > 0) - (value < 0); }


// A hash of one key, the same for every letter case of A-Z.
std::uint64_t keyHash(std::uint32_t id, std::u16string_view text) {
  if (text.empty()) return id;
  // A rotate and an xor per unit; resourceHash mixes the result well. Bit 5
  // is set in every unit, which gives A-Z and a-z one hash (and costs a few
  // more collisions among other characters, which the comparison sorts out).
  std::uint64_t h = 0;
  for (char16_t c : text) h = (h << 5 | h >> 59) ^ (c | 0x20u);
  return h | (std::uint64_t{1} << 63);
}

// Whether a record's key is this one (texts without regard to A-Z case).
bool sameKey(std::uint32_t id, std::u16string_view text, std::uint32_t otherId, std::u16string_view otherText) {
  if (text.size() != otherText.size()) return false;
  if (text.empty()) return id == otherId;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != otherText[i] && folded(text[i]) != folded(otherText[i])) return false;
  }
  return true;
}

// A key as a lookup receives it: a number, or a terminated text whose hash
// and length are found in one pass.
struct LookupKey {
  std::uint32_t id = 0;
  std::u16string_view text;
  std::uint64_t hash = 0;
};

LookupKey lookupKeyOf(ResourceName name) {
  if (isIntResource(name)) return {intResourceId(name), {}, intResourceId(name)};
  std::uint64_t h = 0;
  const char16_t* p = name;
  for (; *p != 0; ++p) h = (h << 5 | h >> 59) ^ (*p | 0x20u);
  const auto length = static_cast<std::size_t>(p - name);
  return {0, std::u16string_view(name, length), length == 0 ? 0 : h | (std::uint64_t{1} << 63)};
}

std::uint64_t mixedHash(std::uint64_t typeHash, std::uint64_t nameHash) {
  std::uint64_t h = typeHash * 0x9E3779B97F4A7C15ull ^ nameHash;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

std::uint64_t resourceHash(std::uint32_t typeId, std::u16string_view typeName, std::uint32_t nameId,
                           std::u16string_view name) {
  return mixedHash(keyHash(typeId, typeName), keyHash(nameId, name));
}

}  // namespace

int compareResourceKey(std::uint32_t id, std::u16string_view name, std::uint32_t otherId,
                       std::u16string_view otherName) noexcept {
  if (name.empty() != otherName.empty()) return name.empty() ? -1 : 1;
  if (name.empty()) return id < otherId ? -1 : (id > otherId ? 1 : 0);
  const std::size_t common = std::min(name.size(), otherName.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t a = folded(name[i]);
    const char16_t b = folded(otherName[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return sign(static_cast<int>(name.size() > otherName.size()) - static_cast<int>(name.size() < otherName.size()));
}

int compareRecords(const ResourceRecord& a, const ResourceRecord& b) noexcept {
  if (int c = compareResourceKey(a.typeId, a.typeName, b.typeId, b.typeName); c != 0) return c;
  if (int c = compareResourceKey(a.nameId, a.name, b.nameId, b.name); c != 0) return c;
  return a.language < b.language ? -1 : (a.language > b.language ? 1 : 0);
}

ResourceSource::ResourceSource(std::vector<ResourceRecord> records, bool sorted)
    : records_(std::move(records)), strings_(std::make_unique<StringSlot[]>(records_.size())) {
  if (!sorted) {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const ResourceRecord& a, const ResourceRecord& b) { return compareRecords(a, b) < 0; });
  }
  buildIndex();
}

void ResourceSource::buildIndex() {
  // Room for every record keeps the probes short; resources with several
  // languages only leave more slots free.
  std::size_t size = 8;
  while (size < 2 * records_.size()) size *= 2;
  index_.assign(size, IndexSlot{});
  indexMask_ = size - 1;
  numbers_.assign(size, NumberSlot{});
  numberMask_ = size - 1;
  for (std::size_t i = 0; i < records_.size();) {
    const ResourceRecord& r = records_[i];
    std::size_t end = i + 1;
    while (end < records_.size() && sameKey(records_[end].typeId, records_[end].typeName, r.typeId, r.typeName) &&
           sameKey(records_[end].nameId, records_[end].name, r.nameId, r.name)) {
      ++end;
    }
    const auto first = static_cast<std::uint32_t>(i);
    const auto count = static_cast<std::uint32_t>(end - i);
    i = end;
    if (r.typeName.empty() && r.name.empty() && r.typeId != 0 && r.nameId != 0) {
      const std::uint32_t key = r.typeId << 16 | r.nameId;
      std::size_t slot = numberSlotOf(key, numberMask_);
      while (numbers_[slot].key != 0) slot = (slot + 1) & numberMask_;
      numbers_[slot] = NumberSlot{key, first, count};
      continue;
    }
    const std::uint64_t hash = resourceHash(r.typeId, r.typeName, r.nameId, r.name);
    std::size_t slot = hash & indexMask_;
    while (index_[slot].count != 0) slot = (slot + 1) & indexMask_;
    index_[slot] = IndexSlot{hash, first, count};
  }
}

std::span<const ResourceRecord> ResourceSource::findNamed(ResourceName type, ResourceName name) const noexcept {
  const LookupKey typeKey = lookupKeyOf(type);
  const LookupKey nameKey = lookupKeyOf(name);
  const std::uint32_t typeId = typeKey.id;
  const std::u16string_view typeName = typeKey.text;
  const std::uint32_t nameId = nameKey.id;
  const std::u16string_view nameText = nameKey.text;
  const std::uint64_t hash = mixedHash(typeKey.hash, nameKey.hash);
  for (std::size_t slot = hash & indexMask_; index_[slot].count != 0; slot = (slot + 1) & indexMask_) {
    const IndexSlot& candidate = index_[slot];
    if (candidate.hash != hash) continue;
    const ResourceRecord& r = records_[candidate.first];
    if (sameKey(r.typeId, r.typeName, typeId, typeName) && sameKey(r.nameId, r.name, nameId, nameText)) {
      return {records_.data() + candidate.first, candidate.count};
    }
  }
  return {};
}

String ResourceSource::stringOf(const ResourceRecord& record) const {
  StringSlot& slot = strings_[static_cast<std::size_t>(&record - records_.data())];
  if (slot.ready.load(std::memory_order_acquire)) return slot.text;
  std::lock_guard<std::mutex> lock(stringsMutex_);
  if (!slot.ready.load(std::memory_order_relaxed)) {
    slot.text = record.size == 0
                    ? String::EMPTY
                    : String(std::string(reinterpret_cast<const char*>(record.data), record.size).c_str());
    slot.ready.store(true, std::memory_order_release);
  }
  return slot.text;
}

std::unique_ptr<ResourceSource> sourceFromTable(const ResourceEntry* entries, std::size_t count) {
  std::vector<ResourceRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ResourceEntry& e = entries[i];
    ResourceRecord r;
    r.typeId = e.typeName ? 0 : e.typeId;
    r.typeName = e.typeName ? std::u16string_view(e.typeName) : std::u16string_view();
    r.nameId = e.name ? 0 : e.nameId;
    r.name = e.name ? std::u16string_view(e.name) : std::u16string_view();
    r.language = e.language;
    r.data = e.data;
    r.size = e.size;
    records.push_back(r);
  }
  return std::make_unique<ResourceSource>(std::move(records), false);
}

}  // namespace ORXBASE_NAMESPACE::detail
