#include "OrxBase/core/ResourceSource_p.h"

#include <algorithm>

namespace Orxv4m8p0i23502t0::detail {
namespace {

char16_t folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

int sign(int value) { return (value > 0) - (value < 0); }

std::u16string_view textOf(ResourceName name) {
  return isIntResource(name) ? std::u16string_view() : std::u16string_view(name);
}

std::uint32_t idOf(ResourceName name) { return isIntResource(name) ? intResourceId(name) : 0; }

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

ResourceSource::ResourceSource(std::vector<ResourceRecord> records)
    : records_(std::move(records)), strings_(std::make_unique<StringSlot[]>(records_.size())) {
  std::stable_sort(records_.begin(), records_.end(),
                   [](const ResourceRecord& a, const ResourceRecord& b) { return compareRecords(a, b) < 0; });
}

std::span<const ResourceRecord> ResourceSource::find(ResourceName type, ResourceName name) const noexcept {
  const std::uint32_t typeId = idOf(type);
  const std::u16string_view typeName = textOf(type);
  const std::uint32_t nameId = idOf(name);
  const std::u16string_view nameText = textOf(name);
  auto keyOrder = [&](const ResourceRecord& r) {
    if (int c = compareResourceKey(r.typeId, r.typeName, typeId, typeName); c != 0) return c;
    return compareResourceKey(r.nameId, r.name, nameId, nameText);
  };
  auto first = std::partition_point(records_.begin(), records_.end(),
                                    [&](const ResourceRecord& r) { return keyOrder(r) < 0; });
  auto last = first;
  while (last != records_.end() && keyOrder(*last) == 0) ++last;
  return {first, last};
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
  return std::make_unique<ResourceSource>(std::move(records));
}

}  // namespace Orxv4m8p0i23502t0::detail
