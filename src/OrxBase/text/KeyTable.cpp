// The key tables. keyTableProtect itself is defined with the library's
// start-up (startup/Startup.cpp), which fixes its place among the static
// objects of the library.
#include "OrxBase/text/KeyTable.h"

#include <iterator>

namespace ORXBASE_NAMESPACE {

KeyTable::KeyTable(const KeyTableEntry* table) { addTable(table); }

// One walk of the source's token index under the lock, rather than a
// getToken and getKey per index, which would walk it again for every entry:
// the entries come in the same ascending order.
KeyTable::KeyTable(const KeyTable& other) {
  CriticalSectionGuard guard(keyTableProtect);
  for (const auto& [token, key] : other.tokenIndex_) addEntry(token, key);
}

// Both indexes are copied before either is replaced, so running out of
// memory leaves this table as it was. It takes no lock (see KeyTable.h).
KeyTable& KeyTable::operator=(const KeyTable& other) ORX_NO_THREAD_SAFETY_ANALYSIS {
  if (this == &other) return *this;
  TokenIndex tokens(other.tokenIndex_);
  KeyIndex keys(other.keyIndex_);
  tokenIndex_.swap(tokens);
  keyIndex_.swap(keys);
  count_.store(other.count_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

void KeyTable::addTable(const KeyTableEntry* table) {
  if (table == nullptr) return;
  CriticalSectionGuard guard(keyTableProtect);
  for (const KeyTableEntry* row = table; row->key != nullptr; ++row) addEntry(row->token, String(row->key));
}

bool KeyTable::addEntry(std::uint32_t token, const String& key) {
  CriticalSectionGuard guard(keyTableProtect);
  const auto [entry, added] = tokenIndex_.try_emplace(token, key);
  if (!added) return false;
  try {
    // Adds nothing when the key is known already.
    keyIndex_.try_emplace(key, token);
  } catch (...) {
    tokenIndex_.erase(entry);
    throw;
  }
  count_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool KeyTable::rmEntry(std::uint32_t token, const String& key) {
  CriticalSectionGuard guard(keyTableProtect);
  const auto entry = tokenIndex_.find(token);
  if (entry == tokenIndex_.end()) return false;
  const auto lookup = keyIndex_.find(key);
  if (lookup == keyIndex_.end()) return false;
  // key may be the String of either node: neither is read after the finds.
  tokenIndex_.erase(entry);
  keyIndex_.erase(lookup);
  count_.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

bool KeyTable::rmAll() {
  CriticalSectionGuard guard(keyTableProtect);
  if (tokenIndex_.empty()) return false;
  tokenIndex_.clear();
  keyIndex_.clear();
  count_.store(0, std::memory_order_relaxed);
  return true;
}

std::uint32_t KeyTable::keyToToken(const String& key) const {
  CriticalSectionGuard guard(keyTableProtect);
  const auto lookup = keyIndex_.find(key);
  return lookup == keyIndex_.end() ? INVALID_TOKEN : lookup->second;
}

const String& KeyTable::tokenToKey(std::uint32_t token) const {
  CriticalSectionGuard guard(keyTableProtect);
  const auto entry = tokenIndex_.find(token);
  return entry == tokenIndex_.end() ? String::NIL : entry->second;
}

const String& KeyTable::getKey(std::uint32_t index) const {
  CriticalSectionGuard guard(keyTableProtect);
  const auto entry = entryAt(index);
  return entry == tokenIndex_.end() ? String::NIL : entry->second;
}

std::uint32_t KeyTable::getToken(std::uint32_t index) const {
  CriticalSectionGuard guard(keyTableProtect);
  const auto entry = entryAt(index);
  return entry == tokenIndex_.end() ? INVALID_TOKEN : entry->first;
}

KeyTable::TokenIndex::const_iterator KeyTable::entryAt(std::uint32_t index) const {
  if (index >= tokenIndex_.size()) return tokenIndex_.end();
  return std::next(tokenIndex_.begin(), static_cast<TokenIndex::difference_type>(index));
}

}  // namespace ORXBASE_NAMESPACE
