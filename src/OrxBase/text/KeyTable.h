// KeyTable: a two-way table between small numeric tokens and their key texts,
// for record formats that write named fields (the key text of each field's
// token) and read them back (the token of each key text they meet).
//
// A table is usually filled once from a static array of KeyTableEntry rows
// that ends with a row whose key is null, and then only read:
//
//   const KeyTableEntry kFields[] = {{1, "Version"}, {2, "TableSize"}, {3, "Table"}, {4, nullptr}};
//   KeyTable fields(kFields);
//   fields.keyToToken(u"table");   // 3: key lookups ignore the case of A-Z
//   fields.tokenToKey(2);          // "TableSize"
//
// Entries can also be added and removed one at a time, and a table can be
// listed by index from 0 to getNumElements() - 1 in ascending token order
// (getToken and getKey of one index name one entry).
//
// Tokens are distinct; a key may come with several tokens, but the key
// lookup knows it once, with the token it was first added with. Unknown
// tokens and keys are no error: they give INVALID_TOKEN and String::NIL, so
// INVALID_TOKEN is no token of a table.
//
// Threads: all tables share one recursive lock, keyTableProtect. Every
// operation that reads or changes entries holds it from start to end
// (addTable across all of its rows, the copy constructor across its walk of
// the source), so a table can be read and changed from several threads and
// no reader ever sees a half-made entry. Making an empty table and
// destroying one touch nothing that another thread may use, so they do not
// take it, and neither does getNumElements. A caller may hold the lock
// itself around several operations, through a CriticalSectionGuard.
//
// Two things are the caller's: copy assignment takes no lock, so nothing may
// use either table while it runs; and the String references that tokenToKey
// and getKey return point into the table and are read after the lock is
// released, so removing an entry on one thread while another still reads
// its key must be serialised by the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/os/ThreadAnnotations.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// One row of a static table: a token and its key, NUL-terminated UTF-8 (the
// library's narrow text). The row with a null key ends the array; its token
// is not read.
struct KeyTableEntry {
  std::uint32_t token;
  const char* key;
};

class ORXBASE_API KeyTable {
 public:
  // What the lookups and getToken give when there is no such entry.
  static constexpr std::uint32_t INVALID_TOKEN = 0xFFFFFFFF;

  // The lock of all key tables, with the default spin count. It is made
  // before every other static object of the library and goes after all of
  // them, so static objects may use key tables while they are made and
  // destroyed.
  static CriticalSection keyTableProtect;

  KeyTable() = default;
  // The rows of table, as addTable adds them.
  explicit KeyTable(const KeyTableEntry* table);
  // Re-adds the other's entries in ascending token order, so a key that the
  // other holds with several tokens is known here with the smallest of them.
  KeyTable(const KeyTable& other);
  // Copies the other's entries and key lookup exactly as they are. Takes no
  // lock (see the top of this file).
  KeyTable& operator=(const KeyTable& other);
  ~KeyTable() = default;

  // addEntry for each row up to the one with a null key (none for a null
  // table); the key is converted from UTF-8. Rows that addEntry refuses are
  // skipped. When memory runs out while a key is converted it throws
  // std::bad_alloc, keeping the rows added before.
  void addTable(const KeyTableEntry* table);
  // Adds the entry (token, key); false, and no change, when the token is in
  // the table already. A key that is there already (ignoring case) keeps the
  // token it has for the key lookup.
  bool addEntry(std::uint32_t token, const String& key);
  // Removes the entry of token and the key lookup of key, each found on its
  // own, so the two need not be one entry; false, and no change, when either
  // is missing.
  bool rmEntry(std::uint32_t token, const String& key);
  // Empties the table; false when it was empty.
  bool rmAll();

  // The token of key, A-Z compared ignoring their case; INVALID_TOKEN when
  // the table does not know the key. A NIL key is a key of its own, distinct
  // from the empty text.
  std::uint32_t keyToToken(const String& key) const;
  // The key of token, String::NIL when there is none. The reference is valid
  // until that entry is removed or the table is assigned or destroyed.
  const String& tokenToKey(std::uint32_t token) const;

  // The entry at index in ascending token order (0: the smallest token): its
  // key (String::NIL past the end) and its token (INVALID_TOKEN past the
  // end). Each call walks the table from its first entry.
  const String& getKey(std::uint32_t index) const;
  std::uint32_t getToken(std::uint32_t index) const;
  // The number of entries; takes no lock, so while another thread changes the
  // table it is only a snapshot.
  std::uint32_t getNumElements() const noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  // The key order: NIL before every other key, A-Z folded to a-z, then code
  // unit by code unit (String::compareIgnoreCase).
  struct KeyOrder {
    bool operator()(const String& a, const String& b) const noexcept { return a.compareIgnoreCase(b) < 0; }
  };
  using KeyIndex = std::map<String, std::uint32_t, KeyOrder>;
  using TokenIndex = std::map<std::uint32_t, String>;

  // The token index's entry at index, or its end.
  TokenIndex::const_iterator entryAt(std::uint32_t index) const ORX_REQUIRES(keyTableProtect);

  // The size of the token index, kept apart for getNumElements, which reads
  // it without the lock. Changed only under the lock.
  std::atomic<std::uint32_t> count_{0};
  // Every entry, by token.
  TokenIndex tokenIndex_ ORX_GUARDED_BY(keyTableProtect);
  // Each key once, with the token that came with it while it was not there.
  KeyIndex keyIndex_ ORX_GUARDED_BY(keyTableProtect);
};

}  // namespace ORXBASE_NAMESPACE
