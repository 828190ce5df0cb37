/*
 * Checks the identifier through its public interface: parsing, both text forms, ordering,
 * generation and the shared nil object. The fixed cases rest on one sample value held in its
 * standard and its short text, which are compared against each other through the two small
 * helpers. The randomised cases instead compare one operation with another, such as a round trip
 * or the order of the texts. Where an operation may either keep or clear a value, the test starts
 * from a non-nil identifier, so that doing nothing cannot pass for clearing.
 */
#include "OrxBase/util/Uuid.h"

#include <gtest/gtest.h>

#include "OrxBase/os/HeapWatch_test.h"

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

// Copies the characters out of the view, so the result stays valid after a temporary such as
// id.str() is gone.
std::u16string text(const String& s) { return std::u16string(s.view()); }

// A literal that does not parse is reported without ending the test, and the result is then nil,
// since fromStr leaves the fresh identifier as it was.
Uuid uuidOf(const char16_t* standard) {
  Uuid id;
  EXPECT_TRUE(id.fromStr(standard)) << String(standard);
  return id;
}

// All 16 bytes differ, so a swapped or misplaced byte shows in either text.
constexpr const char16_t* kSample = u"00112233-4455-6677-8899-aabbccddeeff";
// The first four characters decode to 33 22 11, the low bytes of 0x00112233 first; the underscore
// exists only in the URL-safe alphabet.
constexpr const char16_t* kSampleShort = u"MyIRAFVEd2aImaq7zN3u_w==";

TEST(Uuid, NilTexts) {
  const Uuid nil;
  EXPECT_TRUE(nil.empty());
  EXPECT_EQ(nil, Uuid::getNIL());
  EXPECT_EQ(text(nil.str()), u"00000000-0000-0000-0000-000000000000");
  // 16 zero bytes are 128 bits: 21 full groups of six and two bits left over make 22 characters,
  // and padding fills up to 24.
  EXPECT_EQ(text(nil.toShortString()), std::u16string(22, u'A') + u"==");
}

TEST(Uuid, StandardAndShortTextsOfTheSample) {
  const Uuid id = uuidOf(kSample);
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(text(id.str()), kSample);
  EXPECT_EQ(text(id.toShortString()), kSampleShort);
  Uuid back;
  back.fromShortString(kSampleShort);
  EXPECT_EQ(back, id);
}

TEST(Uuid, FromStrTakesEitherCase) {
  const Uuid upper = uuidOf(u"00112233-4455-6677-8899-AABBCCDDEEFF");
  const Uuid mixed = uuidOf(u"00112233-4455-6677-8899-aAbBcCdDeEfF");
  EXPECT_EQ(upper, uuidOf(kSample));
  EXPECT_EQ(mixed, upper);
  EXPECT_EQ(text(upper.str()), kSample);
}

TEST(Uuid, FromStrOfEmptyTextSetsNil) {
  for (const String& empty : {String::NIL, String::EMPTY}) {
    Uuid id = uuidOf(kSample);
    EXPECT_TRUE(id.fromStr(empty));
    EXPECT_TRUE(id.empty());
  }
}

TEST(Uuid, FromStrRejectsAndKeepsTheValue) {
  const char16_t* const bad[] = {
      u"{00112233-4455-6677-8899-aabbccddeeff}",
      u"00112233-4455-6677-8899-aabbccddeef",    // 35 characters
      u"00112233-4455-6677-8899-aabbccddeeff0",  // 37
      u"00112233-4455-6677-8899-aabbccddeefg",      u"00112233-4455-6677-8899_aabbccddeeff",
      u"0011223-34455-6677-8899-aabbccddeeff",  // hyphen out of place
      u"00112233-4455-6677-8899-aabbccddee f",
      u"00112233-4455-6677-8899-aabbccddee\uff10f",  // a full-width digit
      u"001122334455667788990aabbccddeeff000",
  };
  // Neither nil nor close to the candidates, so a partly stored parse would be noticed.
  const Uuid before = uuidOf(u"ffffffff-0000-4000-8000-123456789abc");
  for (const char16_t* candidate : bad) {
    Uuid id = before;
    EXPECT_FALSE(id.fromStr(candidate)) << text(candidate).size();
    EXPECT_EQ(id, before);
    // The constructor differs from fromStr here: it turns a refused text into nil.
    EXPECT_TRUE(Uuid(String(candidate)).empty());
  }
}

TEST(Uuid, FromStrWithANulInside) {
  Uuid id = uuidOf(kSample);
  // The explicit length makes the NUL count as one of the 36 characters, so the text passes the
  // length check and is refused at index 32, where a digit must stand.
  EXPECT_FALSE(id.fromStr(String(u"00112233-4455-6677-8899-aabbccdd\0eff", 36)));
  EXPECT_EQ(text(id.str()), kSample);
}

// The choice for short texts that do not decode to 16 bytes: the identifier
// becomes nil rather than keeping its value or taking unset bytes.
TEST(Uuid, BadShortTextsGiveNil) {
  const char16_t* const bad[] = {
      u"",
      u"MyIRAFVEd2aImaq7zN3u_w",  // unpadded: not a multiple of 4
      u"MyIRAFVEd2aImaq7zN3u",    // 15 bytes
      u"MyIRAFVEd2aImaq7zN3u_w=",
      u"MyIRAFVEd2aImaq7zN3u/w==",  // standard alphabet
      u"MyIRAFVEd2aImaq7zN3u_w=A",
      u"MyIRAFVEd2aImaq7zN3u_\u00e9==",
  };
  for (const char16_t* candidate : bad) {
    Uuid id = uuidOf(kSample);
    id.fromShortString(candidate);
    EXPECT_TRUE(id.empty()) << text(candidate).size();
  }
}

TEST(Uuid, LongerShortTextsGiveTheirFirstSixteenBytes) {
  struct Case {
    String text;
    bool valid;
  };
  // Brings the text that starts with the 22 significant characters to 1000, a multiple of 4 as
  // Base64 needs.
  const String tail(u'A', 1000 - 22);
  const Case cases[] = {
      {u"MyIRAFVEd2aImaq7zN3u_wABAgME", true},
      {String(u"MyIRAFVEd2aImaq7zN3u_w") + tail, true},
      // Past the short form's 24 characters nothing is read.
      {u"MyIRAFVEd2aImaq7zN3u_wAB!!!!", true},
      // By its length the text cannot be Base64.
      {u"MyIRAFVEd2aImaq7zN3u_wABA", false},
      // Padding can only end the whole text.
      {u"MyIRAFVEd2aImaq7zN3u_w==AAAA", false},
  };
  for (const Case& c : cases) {
    // A random start matches neither expected result, so both the sample and nil must come from
    // the call below.
    Uuid id = Uuid::generate();
    id.fromShortString(c.text);
    EXPECT_EQ(text(id.str()), c.valid ? std::u16string(kSample) : text(Uuid().str())) << c.text;
  }
}

TEST(Uuid, AHugeShortTextCostsNoMemory) {
  // Built before the watch starts, so that its own storage is not counted.
  const String huge = String(u"MyIRAFVEd2aImaq7zN3u_w") + String(u'A', 4 * 1000 * 1000 - 22);
  Uuid id;
  {
    testing::HeapWatch watch;
    id.fromShortString(huge);
    if (testing::HeapWatch::isAvailable) {
      EXPECT_EQ(watch.inqAllocations(), 0);
    }
  }
  EXPECT_EQ(text(id.str()), kSample);
}

TEST(Uuid, OrderIsUnsignedFieldByField) {
  // Each pair: smaller, larger. They differ in one field only, and there at
  // the value's sign bit where one exists.
  const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"7fffffff-0000-0000-0000-000000000000", u"80000000-0000-0000-0000-000000000000"},
      {u"00000000-7fff-0000-0000-000000000000", u"00000000-8000-0000-0000-000000000000"},
      {u"00000000-0000-7fff-0000-000000000000", u"00000000-0000-8000-0000-000000000000"},
      {u"00000000-0000-0000-7f00-000000000000", u"00000000-0000-0000-8000-000000000000"},
      {u"00000000-0000-0000-0000-00000000007f", u"00000000-0000-0000-0000-000000000080"},
      {u"ffffffff-ffff-ffff-ffff-fffffffffffe", u"ffffffff-ffff-ffff-ffff-ffffffffffff"},
      {u"00000000-ffff-ffff-ffff-ffffffffffff", u"00000001-0000-0000-0000-000000000000"},
  };
  // In the last pair the larger identifier has the smaller value in each later field, so the first
  // difference must decide.
  for (const auto& [small, large] : pairs) {
    const Uuid a = uuidOf(small);
    const Uuid b = uuidOf(large);
    EXPECT_EQ(a.compareTo(b), -1) << String(small);
    EXPECT_EQ(b.compareTo(a), 1) << String(small);
    EXPECT_EQ(a.compareTo(a), 0);
    EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b && !(a == b));
    EXPECT_FALSE(b < a || b <= a || a > b || a >= b);
  }
}

TEST(Uuid, GeneratedAreVersionFourAndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const Uuid id = Uuid::generate();
    ASSERT_FALSE(id.empty());
    const std::u16string standard = text(id.str());
    // Index 14 is the first digit of the third group, the version. Index 19 starts the fourth
    // group, where the top bits 10 allow only 8, 9, a or b.
    ASSERT_EQ(standard[14], u'4') << id.str();
    ASSERT_NE(std::u16string(u"89ab").find(standard[19]), std::u16string::npos);
    // The set finds duplicates through operator<, so this relies on the ordering as well.
    ASSERT_TRUE(seen.insert(id).second);
  }
}

TEST(Uuid, RandomIdentifiersRoundTripThroughBothTexts) {
  for (int i = 0; i < 1000; ++i) {
    const Uuid id = Uuid::generate();
    const String standard = id.str();
    ASSERT_EQ(standard.length(), 36);
    EXPECT_EQ(Uuid(standard), id);
    const String shortText = id.toShortString();
    ASSERT_EQ(shortText.length(), 24);
    EXPECT_TRUE(shortText.endsWith(u"=="));
    Uuid back;
    back.fromShortString(shortText);
    EXPECT_EQ(back, id);
  }
}

TEST(Uuid, OrderOfIdentifiersIsOrderOfTheirTexts) {
  std::vector<Uuid> ids;
  ids.reserve(500);
  for (int i = 0; i < 500; ++i) ids.push_back(Uuid::generate());
  // Random identifiers seldom share a leading field: add neighbours that
  // differ only further on.
  for (const char16_t* standard : {u"80000000-0000-4000-8000-000000000000", u"80000000-0000-4000-8000-000000000001",
                                   u"80000000-0000-4000-7000-000000000000", u"80000000-ffff-4000-8000-000000000000"}) {
    ids.push_back(uuidOf(standard));
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Uuid& a = ids[i];
    // The indices differ by 6 * i + 3, which is odd, while the size is 504, so no identifier is
    // compared with itself.
    const Uuid& b = ids[(i * 7 + 3) % ids.size()];
    const int byTexts = a.str().compare(b.str());
    // Only the sign of the text comparison counts; compareTo gives exactly -1, 0 or 1.
    EXPECT_EQ(a.compareTo(b), (byTexts > 0) - (byTexts < 0));
  }
  std::vector<Uuid> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // Strictly less, so two equal identifiers would fail too.
    EXPECT_LT(text(sorted[i - 1].str()), text(sorted[i].str()));
  }
}

TEST(Uuid, ClearAndCopy) {
  Uuid id = uuidOf(kSample);
  const Uuid copy(id);
  id.clear();
  EXPECT_TRUE(id.empty());
  EXPECT_EQ(text(copy.str()), kSample);
  id = copy;
  EXPECT_EQ(id, copy);
}

// Every test runs in a process of its own, so here the threads make the
// first uses of the shared nil identifier.
TEST(UuidConcurrency, FirstUsesOfTheSharedNilRace) {
  constexpr int kThreads = 8;
  // Sized before the threads start: each writes its own element and the vector never reallocates
  // under them.
  std::vector<const Uuid*> seen(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] {
      seen[static_cast<std::size_t>(i)] = &Uuid::getNIL();
      // Also fails if generate returns nil because the random source could not be read.
      EXPECT_TRUE(Uuid::generate() != *seen[static_cast<std::size_t>(i)]);
    });
  }
  // The addresses may be read only after all threads have finished writing them.
  for (std::thread& thread : threads) thread.join();
  for (const Uuid* nil : seen) {
    EXPECT_EQ(nil, &Uuid::getNIL());
    EXPECT_TRUE(nil->empty());
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
