/*
 * Exercises KeyTable through lookups and listings, edits and copies, a failed allocation, and the
 * shared lock under concurrent use. Many tests start from the rows of kFieldRows and compare with
 * kFieldListing, the same entries as listingOf reads them back by index. The lock tests hold
 * keyTableProtect on the test's own thread and use finishesOnAnotherThreadWithin to see whether a
 * second thread gets on. In the last test the worker threads count faults in an atomic, which is
 * checked once they are joined. The lock and the String allocation hook are shared by the whole
 * program, so a test has to leave the one free and the other restored.
 */
#include "OrxBase/text/KeyTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrxBase/os/Utf.h"
#include "OrxBase/text/OrxString_p.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kNone = KeyTable::INVALID_TOKEN;

// The fields of a stored row angle table; the end row's token is no entry.
const KeyTableEntry kFieldRows[] = {{1, "Version"}, {2, "TableSize"}, {3, "Table"}, {4, nullptr}};

// One entry of a listing by index.
struct Listed {
  std::uint32_t token;
  // A String of its own instead of the reference that getKey returns, so a listing can still be
  // compared after its table has changed.
  String key;
  // Keys must match to the character, NIL and the empty text apart.
  friend bool operator==(const Listed& a, const Listed& b) { return a.token == b.token && a.key == b.key; }
  // GoogleTest finds this by argument-dependent lookup and uses it to show entries in failure
  // messages.
  friend void PrintTo(const Listed& entry, std::ostream* out) {
    *out << entry.token << " ";
    PrintTo(entry.key, out);
  }
};

// The table as it lists itself, from index 0 to getNumElements() - 1.
std::vector<Listed> listingOf(const KeyTable& table) {
  // The count takes no lock and each lookup takes it separately, so the result is one state of the
  // table only while no other thread changes it.
  std::vector<Listed> listing;
  for (std::uint32_t index = 0; index < table.getNumElements(); ++index)
    listing.push_back({table.getToken(index), table.getKey(index)});
  return listing;
}

// Spelled exactly as in the rows, because the comparison of listings does not ignore case as the
// key lookup does. Edits that must be refused are compared with it as well.
const std::vector<Listed> kFieldListing = {{1, u"Version"}, {2, u"TableSize"}, {3, u"Table"}};

// A static object of this program, made while it loads and so while the
// library's own start-up may still be close: it already needs the lock.
const KeyTable kTableMadeAtLoad(kFieldRows);

// GoogleTest makes a new fixture for each test, so a change to the table does not reach the next
// one.
class KeyTableOfFields : public ::testing::Test {
 protected:
  KeyTable table{kFieldRows};
};

// --- Looking up --------------------------------------------------------------

TEST_F(KeyTableOfFields, ListsItsRowsInTokenOrder) {
  EXPECT_EQ(table.getNumElements(), 3u);
  EXPECT_EQ(listingOf(table), kFieldListing);
  // 3 is the first index past the end and kNone the largest possible one. entryAt compares the
  // index with the size before it advances its iterator, which must not go beyond the end of the
  // map.
  for (std::uint32_t pastTheEnd : {3u, 4u, kNone}) {
    SCOPED_TRACE(pastTheEnd);
    EXPECT_EQ(table.getToken(pastTheEnd), kNone);
    EXPECT_TRUE(table.getKey(pastTheEnd).isNil());
  }
}

TEST_F(KeyTableOfFields, FindsTheTokenOfAKeyIgnoringTheCaseOfAToZ) {
  // "Tabl", "Tables" and "Table " show that the whole key has to match, without prefixes or
  // trimming.
  const std::pair<String, std::uint32_t> cases[] = {
      {u"Table", 3},      {u"table", 3},      {u"TABLE", 3},   {u"tAbLe", 3},
      {u"TableSize", 2},  {u"tablesize", 2},  {u"version", 1}, {u"Tabl", kNone},
      {u"Tables", kNone}, {u"Table ", kNone}, {u"", kNone},    {String::NIL, kNone},
  };
  for (const auto& [key, token] : cases) EXPECT_EQ(table.keyToToken(key), token) << testing::PrintToString(key);
}

TEST_F(KeyTableOfFields, FindsTheKeyOfAToken) {
  // Tokens 0 and 4 lie just outside the entries; 4 also stands in the end row, whose token must
  // not become an entry.
  const std::pair<std::uint32_t, String> cases[] = {
      {1, u"Version"}, {2, u"TableSize"}, {3, u"Table"}, {0, String::NIL}, {4, String::NIL}, {kNone, String::NIL},
  };
  for (const auto& [token, key] : cases) EXPECT_EQ(table.tokenToKey(token), key) << token;
}

// Keys are UTF-8 in the rows, and only A-Z fold: a folding that sets the
// 0x20 bit of every unit would take [ for { and @ for `.
TEST(KeyTable, FoldsOnlyAToZ) {
  // The literals are split because the letters that follow are hexadecimal digits: in one piece,
  // "\x9C" would take in the "be" of "ber" as part of its escape.
  const KeyTableEntry rows[] = {{1,
                                 "\xC3\x9C"
                                 "ber"},
                                {2,
                                 "Stra\xC3\x9F"
                                 "e"},
                                {3, "[x]"},
                                {4, "{x}"},
                                {5, "@"},
                                {6, "`"},
                                {0, nullptr}};
  const KeyTable table(rows);
  EXPECT_EQ(table.tokenToKey(1), String(u"\u00DCber"));
  // U+00DC and U+00FC differ by just 0x20, as A and a do, yet must stay different keys. If [ and {
  // were folded together, {X} would give 3, the token added first, instead of 4.
  const std::pair<const char16_t*, std::uint32_t> cases[] = {
      {u"\u00DCber", 1}, {u"\u00DCBER", 1}, {u"\u00FCber", kNone}, {u"STRA\u00DFE", 2}, {u"[X]", 3}, {u"{X}", 4},
      {u"@", 5},         {u"`", 6},
  };
  for (const auto& [key, token] : cases) EXPECT_EQ(table.keyToToken(key), token) << testing::PrintToString(String(key));
}

TEST(KeyTable, EmptyTableKnowsNothing) {
  // The first row already ends the array, so its token 1 is not added.
  const KeyTableEntry onlyTheEnd[] = {{1, nullptr}};
  const KeyTable fromNoRows(onlyTheEnd), fromNull(nullptr);
  KeyTable table;
  // The cast gives the list one element type: &table is a KeyTable*, while the other two are
  // pointers to const.
  for (const KeyTable* empty : {static_cast<const KeyTable*>(&table), &fromNoRows, &fromNull}) {
    EXPECT_EQ(empty->getNumElements(), 0u);
    EXPECT_EQ(empty->keyToToken(u"Version"), kNone);
    EXPECT_EQ(empty->keyToToken(String::NIL), kNone);
    EXPECT_TRUE(empty->tokenToKey(0).isNil());
    EXPECT_TRUE(empty->getKey(0).isNil());
    EXPECT_EQ(empty->getToken(0), kNone);
  }
  EXPECT_FALSE(table.rmEntry(0, String::NIL));
  EXPECT_FALSE(table.rmAll());
}

// --- Changing ----------------------------------------------------------------

// Each edit on a fresh table of the three fields, with what the table lists
// and which tokens its keys give afterwards.
TEST(KeyTable, Edits) {
  struct Case {
    const char* what;
    // Returns the result of the operation under test, to be compared with result.
    std::function<bool(KeyTable&)> edit;
    bool result;
    std::vector<Listed> listing;
    // Checked apart from the listing, which shows the token index only; the key index can differ
    // from it after an edit.
    std::vector<std::pair<String, std::uint32_t>> lookups;
  };
  // The two indexes explain the less obvious removals. rmEntry(1, "Table") takes token 1 from one
  // index and the key Table from the other, so Version still gives 1 although that token is no
  // longer listed. After VERSION is added with 7, the key index still holds only Version with 1;
  // removing that key leaves token 7 listed but not found by its key.
  const Case cases[] = {
      {"add a token that is there, with a new key",
       [](KeyTable& t) { return t.addEntry(2, u"Other"); },
       false,
       kFieldListing,
       {{u"Other", kNone}, {u"TableSize", 2}}},
      {"add a token that is there, with its own key",
       [](KeyTable& t) { return t.addEntry(3, u"Table"); },
       false,
       kFieldListing,
       {{u"Table", 3}}},
      {"add a known key in capitals with a new token",
       [](KeyTable& t) { return t.addEntry(7, u"VERSION"); },
       true,
       {{1, u"Version"}, {2, u"TableSize"}, {3, u"Table"}, {7, u"VERSION"}},
       {{u"Version", 1}, {u"VERSION", 1}}},
      {"add a token below the others",
       [](KeyTable& t) { return t.addEntry(0, u"Zero"); },
       true,
       {{0, u"Zero"}, {1, u"Version"}, {2, u"TableSize"}, {3, u"Table"}},
       {{u"zero", 0}}},
      {"add a NIL key, which is not the empty one",
       [](KeyTable& t) { return t.addEntry(5, String::NIL); },
       true,
       {{1, u"Version"}, {2, u"TableSize"}, {3, u"Table"}, {5, String::NIL}},
       {{String::NIL, 5}, {u"", kNone}}},
      {"add the empty key, which is not NIL",
       [](KeyTable& t) { return t.addEntry(6, u""); },
       true,
       {{1, u"Version"}, {2, u"TableSize"}, {3, u"Table"}, {6, u""}},
       {{u"", 6}, {String::NIL, kNone}}},
      {"remove the token and key of one entry",
       [](KeyTable& t) { return t.rmEntry(1, u"version"); },
       true,
       {{2, u"TableSize"}, {3, u"Table"}},
       {{u"Version", kNone}, {u"Table", 3}}},
      {"remove a token and the key of another entry: the first key stays known",
       [](KeyTable& t) { return t.rmEntry(1, u"Table"); },
       true,
       {{2, u"TableSize"}, {3, u"Table"}},
       {{u"Version", 1}, {u"Table", kNone}}},
      {"remove a repeated key: the entry that repeated it is no longer found by it",
       [](KeyTable& t) { return t.addEntry(7, u"VERSION") && t.rmEntry(1, u"version"); },
       true,
       {{2, u"TableSize"}, {3, u"Table"}, {7, u"VERSION"}},
       {{u"VERSION", kNone}}},
      {"remove an unknown token",
       [](KeyTable& t) { return t.rmEntry(5, u"Table"); },
       false,
       kFieldListing,
       {{u"Table", 3}}},
      {"remove an unknown key",
       [](KeyTable& t) { return t.rmEntry(1, u"Nope"); },
       false,
       kFieldListing,
       {{u"Version", 1}}},
      {"remove with a NIL key",
       [](KeyTable& t) { return t.rmEntry(1, String::NIL); },
       false,
       kFieldListing,
       {{u"Version", 1}}},
      {"remove all", [](KeyTable& t) { return t.rmAll(); }, true, {}, {{u"Version", kNone}}},
      {"remove all, then add the rows again",
       [](KeyTable& t) {
         // Kept because addTable returns nothing. The lower-case lookup expected below shows that
         // the key index is filled again along with the token index.
         const bool removed = t.rmAll();
         t.addTable(kFieldRows);
         return removed;
       },
       true,
       kFieldListing,
       {{u"table", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyTable table(kFieldRows);
    EXPECT_EQ(c.edit(table), c.result);
    // The count is stored apart from the entries and also bounds listingOf, so a count that is too
    // small would shorten the listing.
    EXPECT_EQ(table.getNumElements(), c.listing.size());
    EXPECT_EQ(listingOf(table), c.listing);
    for (const auto& [key, token] : c.lookups) EXPECT_EQ(table.keyToToken(key), token) << testing::PrintToString(key);
  }
}

TEST(KeyTable, AddTableSkipsTheRowsOfTokensThatItHas) {
  // The second row is refused for its token before its key is looked at, so "b" does not become
  // known either.
  const KeyTableEntry rows[] = {{1, "a"}, {1, "b"}, {2, "c"}, {9, nullptr}};
  KeyTable table(rows);
  EXPECT_EQ(listingOf(table), (std::vector<Listed>{{1, u"a"}, {2, u"c"}}));
  EXPECT_EQ(table.keyToToken(u"b"), kNone);
  // Tokens 1 and 2 are taken, so of these rows only 3 gets in and the older keys stay.
  table.addTable(kFieldRows);
  EXPECT_EQ(listingOf(table), (std::vector<Listed>{{1, u"a"}, {2, u"c"}, {3, u"Table"}}));
}

// A key that comes with several tokens is known by the first one added. The
// copy constructor adds the entries again in token order, so the copy knows
// the key by its smallest token; assignment copies the table as it is.
TEST(KeyTable, CopyConstructionReAddsTheEntriesAssignmentCopiesThemExactly) {
  // 5 is added before 3 on purpose: the key index then holds 5 for the shared key, which is not
  // its smallest token.
  KeyTable source;
  ASSERT_TRUE(source.addEntry(5, u"Scan"));
  ASSERT_TRUE(source.addEntry(3, u"SCAN"));
  ASSERT_TRUE(source.addEntry(4, u"Other"));
  ASSERT_EQ(source.keyToToken(u"scan"), 5u);
  const std::vector<Listed> listing = listingOf(source);

  // The copy adds 3, 4 and 5 in that order, so "SCAN" enters the key index with 3 and the later
  // "Scan" finds the key already there.
  const KeyTable constructed(source);
  EXPECT_EQ(listingOf(constructed), listing);
  EXPECT_EQ(constructed.keyToToken(u"scan"), 3u);

  KeyTable assigned;
  // An entry that the source lacks shows that assignment replaces the old contents and does not
  // merge them.
  ASSERT_TRUE(assigned.addEntry(1, u"Gone"));
  assigned = source;
  EXPECT_EQ(listingOf(assigned), listing);
  EXPECT_EQ(assigned.getNumElements(), 3u);
  EXPECT_EQ(assigned.keyToToken(u"scan"), 5u);
  EXPECT_EQ(assigned.keyToToken(u"Gone"), kNone);

  // Assigns the table to itself under another name; operator= sees the same address and returns,
  // and the entries must survive.
  const KeyTable& same = assigned;
  assigned = same;
  EXPECT_EQ(listingOf(assigned), listing);
  EXPECT_EQ(assigned.keyToToken(u"scan"), 5u);

  // The tables are independent of each other.
  assigned.rmAll();
  // Emptying the assigned table must change neither the source nor the constructed copy.
  EXPECT_EQ(listingOf(source), listing);
  EXPECT_EQ(listingOf(constructed), listing);
}

TEST_F(KeyTableOfFields, CopyListsTheSameEntriesInTheSameOrder) {
  // Added last but listed first, since the order follows the tokens and not the time of adding.
  ASSERT_TRUE(table.addEntry(0, u"First"));
  const KeyTable copy(table);
  EXPECT_EQ(listingOf(copy), listingOf(table));
  // This round trip holds because each key here has one token; a key with several would give the
  // smallest of them for all its entries.
  for (std::uint32_t index = 0; index < copy.getNumElements(); ++index)
    EXPECT_EQ(copy.keyToToken(copy.getKey(index)), copy.getToken(index));
}

// --- Running out of memory ---------------------------------------------------

void* failingAllocate(std::size_t) { return nullptr; }

TEST_F(KeyTableOfFields, AddTableReleasesTheLockWhenAKeyCannotBeMade) {
  const KeyTableEntry rows[] = {{8, "Eight"}, {9, "Nine"}, {0, nullptr}};
  // The hook serves every String of the program, so it is put back before the checks below, which
  // make Strings again.
  const detail::StringAllocateFunction saved = detail::stringAllocate;
  // With a null result from the hook, the conversion of "Eight" throws in addTable before addEntry
  // is called, so not even the first row gets in.
  detail::stringAllocate = &failingAllocate;
  try {
    table.addTable(rows);
    ADD_FAILURE() << "no exception";
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  detail::stringAllocate = saved;
  // The guard in addTable has to release the lock while the exception passes through; a lock left
  // held would block every key table on other threads.
  EXPECT_FALSE(KeyTable::keyTableProtect.isLockedByCurrentThread());
  EXPECT_EQ(listingOf(table), kFieldListing);
  // The same rows now go in, so the failed attempt has left the table usable.
  table.addTable(rows);
  EXPECT_EQ(table.keyToToken(u"nine"), 9u);
}

// --- The lock ----------------------------------------------------------------

TEST(KeyTableLock, IsReadyForStaticObjectsAndHasTheDefaultSpinCount) {
  // This table took the lock while the program was loading, so its complete contents show that the
  // lock was ready by then.
  EXPECT_EQ(listingOf(kTableMadeAtLoad), kFieldListing);
  EXPECT_EQ(kTableMadeAtLoad.keyToToken(u"TABLESIZE"), 2u);
  EXPECT_EQ(KeyTable::keyTableProtect.getSpinCount(), CriticalSection::DEFAULT_SPIN_COUNT);
  // Neither the static objects nor an earlier test may have left the lock held.
  EXPECT_EQ(KeyTable::keyTableProtect.inqLockCount(), 0u);
}

// Whether operation, started on thread, finishes within the time given; it
// may go on running after that, until the caller joins the thread.
bool finishesOnAnotherThreadWithin(std::chrono::milliseconds time, std::function<void()> operation, std::thread& thread,
                                   std::atomic<bool>& done) {
  // The operation is moved into the thread because this function may return while it is still
  // running. done is held by reference, so the caller must keep it alive until the join.
  thread = std::thread([operation = std::move(operation), &done] {
    operation();
    done.store(true);
  });
  // A steady clock keeps the deadline in place when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (!done.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return done.load();
}

// While one thread holds the lock, every operation on another thread waits
// for it; the holder itself may run every operation (the lock is entered
// again).
TEST(KeyTableLock, EveryOperationButAssignmentAndTheCountWaitsForTheLock) {
  struct Case {
    const char* what;
    std::function<void(KeyTable&)> operation;
  };
  const Case cases[] = {
      {"construct from rows", [](KeyTable&) { const KeyTable made(kFieldRows); }},
      {"copy", [](KeyTable& t) { const KeyTable copy(t); }},
      {"addTable", [](KeyTable& t) { t.addTable(kFieldRows); }},
      {"addEntry", [](KeyTable& t) { t.addEntry(7, u"Seven"); }},
      {"rmEntry", [](KeyTable& t) { t.rmEntry(1, u"Version"); }},
      {"rmAll", [](KeyTable& t) { t.rmAll(); }},
      {"keyToToken", [](KeyTable& t) { t.keyToToken(u"Table"); }},
      {"tokenToKey", [](KeyTable& t) { t.tokenToKey(2); }},
      {"getKey", [](KeyTable& t) { t.getKey(1); }},
      {"getToken", [](KeyTable& t) { t.getToken(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyTable table(kFieldRows);
    // The thread and its flag are declared outside the block below because both are still needed
    // after the guard is gone.
    std::thread other;
    std::atomic<bool> done(false);
    {
      CriticalSectionGuard guard(KeyTable::keyTableProtect);
      // The holder goes first, which would hang if the lock could not be entered again. The second
      // run may find nothing left to do, as rmAll then does, but it still has to take the lock to
      // find that out.
      c.operation(table);
      // The count is back to the guard's own 1, so the operation left the lock as often as it
      // entered it.
      EXPECT_EQ(KeyTable::keyTableProtect.inqLockCount(), 1u);
      // A waiting operation cannot finish however long this takes, so a short time is enough and a
      // slow machine cannot make a correct table fail.
      EXPECT_FALSE(finishesOnAnotherThreadWithin(
          20ms, [&] { c.operation(table); }, other, done));
    }
    // Joined only after the guard has released the lock; inside the block the two threads would
    // wait for each other for ever.
    other.join();
    EXPECT_TRUE(done.load());
  }
}

TEST(KeyTableLock, AssignmentAndTheCountDoNotWait) {
  // Both tables are made before the lock is taken, so the other thread runs nothing but the
  // assignment and the count.
  const KeyTable source(kFieldRows);
  KeyTable target;
  std::uint32_t count = 0;
  std::thread other;
  std::atomic<bool> done(false);
  {
    CriticalSectionGuard guard(KeyTable::keyTableProtect);
    // The long limit costs nothing when all is well, since the wait ends as soon as the operation
    // is done.
    EXPECT_TRUE(finishesOnAnotherThreadWithin(
        10s,
        [&] {
          target = source;
          count = target.getNumElements();
        },
        other, done));
  }
  // count is an ordinary variable written by the other thread; the join is what makes it valid to
  // read.
  other.join();
  EXPECT_EQ(count, 3u);
}

// --- Concurrent use ----------------------------------------------------------

String keyOf(const char16_t* prefix, std::uint32_t n) {
  // keyOf(u"Field", 7) gives Field7.
  return String((prefix + utf16FromUtf8(std::to_string(n))).c_str());
}

// Readers look up entries that stay while a writer adds and removes entries
// of tokens above them. A reader must always find the entries that stay, by
// key, by token and by index; of the others it sees each either whole or not
// at all; and a copy made meanwhile is one consistent state.
TEST(KeyTableConcurrency, ReadersFindTheirEntriesWhileAWriterAddsAndRemovesOthers) {
  // The staying tokens are 0 to 47 and the changing ones 1000 to 1047. As listings are in token
  // order, the staying entries keep the indexes 0 to 47 whatever the writer does, and their index
  // equals their token.
  constexpr std::uint32_t kStaying = 48;
  constexpr std::uint32_t kChanging = 48;
  constexpr std::uint32_t kFirstChanging = 1000;
  constexpr int kReaders = 4;
  constexpr int kRounds = 150;

  // Filled before the threads start and only read afterwards, so the threads share them without a
  // lock. The lookup spellings differ in case from the stored keys.
  std::vector<String> stayingKeys, stayingLookups, changingKeys, changingLookups;
  for (std::uint32_t i = 0; i < kStaying; ++i) {
    stayingKeys.push_back(keyOf(u"Field", i));
    stayingLookups.push_back(keyOf(u"FIELD", i));
  }
  for (std::uint32_t i = 0; i < kChanging; ++i) {
    changingKeys.push_back(keyOf(u"Extra", i));
    changingLookups.push_back(keyOf(u"extra", i));
  }
  KeyTable table;
  for (std::uint32_t i = 0; i < kStaying; ++i) ASSERT_TRUE(table.addEntry(i, stayingKeys[i]));

  // Keeps the writer going until the last reader is done, so that every round runs against
  // changes.
  std::atomic<int> readersLeft(kReaders);
  std::atomic<int> faults(0);
  std::thread writer([&] {
    // The condition is tested only between passes, and each pass removes all that it added; that
    // is why exactly the staying entries are left at the end.
    while (readersLeft.load() > 0) {
      for (std::uint32_t i = 0; i < kChanging; ++i)
        if (!table.addEntry(kFirstChanging + i, changingKeys[i])) faults.fetch_add(1);
      for (std::uint32_t i = 0; i < kChanging; ++i)
        if (!table.rmEntry(kFirstChanging + i, changingLookups[i])) faults.fetch_add(1);
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::uint32_t i = 0; i < kStaying; ++i) {
          if (table.keyToToken(stayingLookups[i]) != i) faults.fetch_add(1);
          // tokenToKey returns a reference that is read after the lock is released. That is
          // allowed here because staying entries are never removed; the changing ones are looked
          // up in the shared table by key only, which returns a plain number.
          if (!(table.tokenToKey(i) == stayingKeys[i])) faults.fetch_add(1);
          if (table.getToken(i) != i || !(table.getKey(i) == stayingKeys[i])) faults.fetch_add(1);
        }
        for (std::uint32_t i = 0; i < kChanging; ++i) {
          // Both answers are right, depending on how far the writer has got; any other token would
          // belong to a different key.
          const std::uint32_t token = table.keyToToken(changingLookups[i]);
          if (token != kNone && token != kFirstChanging + i) faults.fetch_add(1);
        }
        // Read without the lock, so only its range is certain: 48 to 96.
        const std::uint32_t count = table.getNumElements();
        if (count < kStaying || count > kStaying + kChanging) faults.fetch_add(1);
        // Only the rounds 0, 16, 32 and so on up to 144 make a copy, which is ten for each reader.
        if (round % 16 != 0) continue;
        // The copy belongs to this reader alone, so its count, indexes and references stay valid
        // throughout the loop.
        const KeyTable copy(table);
        for (std::uint32_t index = 0; index < copy.getNumElements(); ++index) {
          const std::uint32_t token = copy.getToken(index);
          const String& key = copy.getKey(index);
          const bool staying = index < kStaying && token == index && key == stayingKeys[index];
          // The writer may have been stopped part-way through adding or removing, so no particular
          // token is expected at an index, but token and key must belong together: 1005 has to
          // come with Extra5.
          const bool changing = index >= kStaying && token >= kFirstChanging && token < kFirstChanging + kChanging &&
                                key == changingKeys[token - kFirstChanging];
          if (!staying && !changing) faults.fetch_add(1);
          if (copy.keyToToken(key) != token) faults.fetch_add(1);
        }
      }
      // The writer stops only when every reader has come to this step.
      readersLeft.fetch_sub(1);
    });
  }
  // With all threads joined, nothing changes the faults or the table any more, and the table can
  // be listed as one state.
  for (std::thread& reader : readers) reader.join();
  writer.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(listingOf(table).size(), kStaying);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
