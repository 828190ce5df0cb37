#include "OrxBase/core/ResourceSource_p.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ORXBASE_NAMESPACE::detail {
namespace {

char16_t folded(char16_t c) { return static_cast<char16_t>(c - (static_cast<unsigned>(c - u'a') < 26u ? 32 : 0)); }

int sign(int value) { return (value > 0) - (value < 0); }

// Texts are read as words of four code units. A text of at least four
// units is covered by whole words, the last one overlapping the one before
// when its length is no multiple of four, so that no word reaches past it.
[[gnu::always_inline]] inline std::uint64_t wordAt(const char16_t* units) {
  std::uint64_t word;
  std::memcpy(&word, units, sizeof word);
  return word;
}

// A text of one to three units as one word: its first, middle and last unit.
[[gnu::always_inline]] inline std::uint64_t shortWord(const char16_t* units, std::size_t count) {
  return std::uint64_t{units[0]} | std::uint64_t{units[count / 2]} << 16 | std::uint64_t{units[count - 1]} << 32;
}

// Both halves of the 128-bit product, folded into one word.
[[gnu::always_inline]] inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kSeed0 = 0xA0761D6478BD642Full;
constexpr std::uint64_t kSeed1 = 0xE7037ED1A0B428DBull;
constexpr std::uint64_t kSeed2 = 0x8EBC6AF09C88C6E3ull;

// A hash of one key, the same for every letter case of A-Z: bit 5 is set in
// every unit, which gives A-Z and a-z one hash (and costs a few more
// collisions among other characters, which the comparison sorts out). A
// number is its own hash; a text's hash always has the top bit set.
[[gnu::always_inline]] inline std::uint64_t keyHash(std::uint32_t id, std::u16string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return id;
  constexpr std::uint64_t kFold = 0x0020002000200020ull;
  const char16_t* p = text.data();
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t seed = kSeed0 ^ n;
  if (n < 4) {
    a = shortWord(p, n) | kFold;
    b = 0;
  } else {
    // Eight units at a time; the last four to eight units as two words that
    // may overlap each other or the units before.
    for (std::size_t i = 0; n - i > 8; i += 8) {
      seed = mix((wordAt(p + i) | kFold) ^ kSeed1, (wordAt(p + i + 4) | kFold) ^ seed);
    }
    a = wordAt(n > 8 ? p + n - 8 : p) | kFold;
    b = wordAt(p + n - 4) | kFold;
  }
  return mix(a ^ kSeed1, b ^ seed) | (std::uint64_t{1} << 63);
}

// Whether a record's key is this one (texts without regard to A-Z case).
[[gnu::always_inline]] inline bool sameKey(std::uint32_t id, std::u16string_view text, std::uint32_t otherId,
                                           std::u16string_view otherText) {
  const std::size_t n = text.size();
  if (n != otherText.size()) return false;
  if (n == 0) return id == otherId;
  // Mostly the texts are the same to the letter: compared a word at a time.
  if (n >= 4) {
    const char16_t* p = text.data();
    const char16_t* q = otherText.data();
    std::uint64_t differ = wordAt(p + n - 4) ^ wordAt(q + n - 4);
    for (std::size_t i = 0; i + 4 < n; i += 4) differ |= wordAt(p + i) ^ wordAt(q + i);
    if (differ == 0) return true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != otherText[i] && folded(text[i]) != folded(otherText[i])) return false;
  }
  return true;
}

[[gnu::always_inline]] inline std::uint64_t resourceHash(std::uint32_t typeId, std::u16string_view typeName,
                                                         std::uint32_t nameId, std::u16string_view name) {
  return mix(keyHash(typeId, typeName) ^ kSeed2, keyHash(nameId, name) ^ kSeed1);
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
  numberShift_ = static_cast<unsigned>(64 - std::countr_zero(size));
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
      std::size_t slot = numberSlotOf(key, numberShift_);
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

std::span<const ResourceRecord> ResourceSource::findNamed(const ResourceKey& type,
                                                          const ResourceKey& name) const noexcept {
  if (type.isNothing() || name.isNothing()) return {};
  const std::uint64_t hash = resourceHash(type.id, type.text, name.id, name.text);
  for (std::size_t slot = hash & indexMask_; index_[slot].count != 0; slot = (slot + 1) & indexMask_) {
    const IndexSlot& candidate = index_[slot];
    if (candidate.hash != hash) continue;
    const ResourceRecord& r = records_[candidate.first];
    if (sameKey(r.typeId, r.typeName, type.id, type.text) && sameKey(r.nameId, r.name, name.id, name.text)) {
      return {records_.data() + candidate.first, candidate.count};
    }
  }
  return {};
}

String ResourceSource::makeString(const ResourceRecord& record) const {
  StringSlot& slot = strings_[static_cast<std::size_t>(&record - records_.data())];
  const LockGuard lock(stringsMutex_);
  if (!slot.ready.load(std::memory_order_relaxed)) {
    slot.text = record.size == 0 ? String::EMPTY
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
