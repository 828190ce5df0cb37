/*
 * Exercises RegKeys and RegKeysArray against a temporary registry and checks the results in two
 * ways: through the classes themselves, and by looking at the directories and the values file that
 * the store keeps on disk. The fixture's at() makes objects below HKEY_CURRENT_USER, and most
 * tests write through one object and read through another, or through a handle from createFrom.
 * One test puts a counting store in front of the real one, so that opened and closed handles can
 * be balanced. The layer tests build two more keys on the same fixture, and the last test lets
 * threads write to one key at once.
 */
#include "OrxBase/platform/RegKeys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/RegistryTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Copies the characters so that EXPECT_EQ can compare them with a u"" literal. Where a missing
// value matters, the tests ask isNil() on the String itself.
std::u16string text(const String& s) { return std::u16string(s.view()); }

// GoogleTest makes a new fixture object for each test, so each starts with a TemporaryRegistry of
// its own and no key carries over.
class RegKeysTest : public ::testing::Test {
 protected:
  // Making the object creates the key of a non-empty prefix, so some tests call this for that
  // effect alone and drop the result. The root is not owned. An empty prefix makes the value
  // operations work on the root itself.
  SmartPtr<RegKeys> at(const char16_t* prefix, HKEY root = HKEY_CURRENT_USER) {
    return makeNode<RegKeys>(prefix, root);
  }
  // Takes the path as it is on disk: components separated by '/', and a '/' inside a key name
  // written as %2F.
  std::string directoryOf(const std::string& relative) const { return registry_.roots().currentUser + "/" + relative; }
  // Looks at the file system directly, so a test of createKey or deleteKey does not depend on
  // checkKey being right.
  bool exists(const std::string& relative) const {
    struct stat st {};
    return ::stat(directoryOf(relative).c_str(), &st) == 0;
  }

  // Outlives the RegKeys objects that a test body holds, and also the members of a derived
  // fixture, since those are destroyed before the base's members. Owned handles are therefore
  // closed while the registry still exists.
  TemporaryRegistry registry_;
};

TEST_F(RegKeysTest, MissingValueIsNilAndAWrittenTextReadsBack) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  EXPECT_TRUE(keys->queryKey(u"v").isNil());
  ASSERT_TRUE(keys->setKey(u"v", String(u"abc")));
  EXPECT_EQ(text(keys->queryKey(u"v")), u"abc");

  std::array<std::uint8_t, 64> data{};
  // In and out: 64 goes in as the room in the buffer, and the size of the value comes back.
  std::uint32_t size = data.size();
  std::uint32_t type = 0;
  ASSERT_TRUE(keys->queryKey(u"v", data.data(), &size, &type));
  EXPECT_EQ(type, 2u);
  // Three characters and the terminating zero, two bytes each: (3 + 1) * 2 = 8. The comparison
  // below covers the zero too.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::memcmp(data.data(), u"abc", 8), 0);
}

TEST_F(RegKeysTest, EmptyTextIsPresentAndNotNil) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  // An empty text still writes its terminating zero, whereas a NIL text would pass no data and
  // turn the call into a deletion.
  ASSERT_TRUE(keys->setKey(u"empty", String::EMPTY));
  const String read = keys->queryKey(u"empty");
  EXPECT_FALSE(read.isNil());
  EXPECT_EQ(read.length(), 0);
}

TEST_F(RegKeysTest, ConstructingForAPrefixCreatesTheKey) {
  // The object is gone at the end of this statement, but the key it created stays.
  at(u"Software\\Made\\Here");
  EXPECT_TRUE(exists("Software/Made/Here"));
}

TEST_F(RegKeysTest, TextReadStopsAtTheFirstZeroAndAtTheBufferSize) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  // A multi-string value reads as its first string.
  const char16_t multi[] = u"first\0second\0";
  // The literal adds a zero of its own after the two written out, so the value is 5 + 1 + 6 + 1 +
  // 1 = 14 characters, 28 bytes.
  ASSERT_TRUE(keys->setKey(u"multi", reinterpret_cast<const std::uint8_t*>(multi), sizeof multi, 7));
  EXPECT_EQ(text(keys->queryKey(u"multi")), u"first");
  // A number reads as its bytes taken as text, without a type check.
  const std::uint8_t number[4] = {'A', 0, 'B', 0};
  // There is no terminating zero among these four bytes, so the text must end at the size of the
  // value.
  ASSERT_TRUE(keys->setKey(u"number", number, 4, 4));
  EXPECT_EQ(text(keys->queryKey(u"number")), u"AB");
  // Odd bytes without a terminating zero: the whole characters.
  const std::uint8_t odd[3] = {'Z', 0, 'Y'};
  ASSERT_TRUE(keys->setKey(u"odd", odd, 3, 3));
  EXPECT_EQ(text(keys->queryKey(u"odd")), u"Z");

  // 2048 bytes fit the buffer (1023 characters and the zero), 2050 do not.
  ASSERT_TRUE(keys->setKey(u"fits", String(u'f', 1023)));
  EXPECT_EQ(keys->queryKey(u"fits").length(), 1023);
  ASSERT_TRUE(keys->setKey(u"long", String(u'l', 1024)));
  EXPECT_TRUE(keys->queryKey(u"long").isNil());
  // The raw read gets it with room enough.
  std::vector<std::uint8_t> buffer(4096);
  std::uint32_t size = buffer.size();
  std::uint32_t type = 0;
  EXPECT_TRUE(keys->queryKey(u"long", buffer.data(), &size, &type));
  // (1024 + 1) * 2 bytes, one character more than the text read has room for.
  EXPECT_EQ(size, 2050u);
}

TEST_F(RegKeysTest, RawReadRefusesNullArgumentsAndSmallBuffers) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  ASSERT_TRUE(keys->setKey(u"v", String(u"abc")));
  // Exactly the 8 bytes that "abc" needs, so the first three refusals come from the null argument
  // and not from lack of room.
  std::array<std::uint8_t, 8> data{};
  std::uint32_t size = data.size();
  std::uint32_t type = 0;
  // The sizes 0 and 4 have variables of their own because the size argument is also an output;
  // size keeps its 8 for the other calls.
  std::uint32_t zero = 0;
  std::uint32_t small = 4;
  EXPECT_FALSE(keys->queryKey(u"v", nullptr, &size, &type));
  EXPECT_FALSE(keys->queryKey(u"v", data.data(), nullptr, &type));
  EXPECT_FALSE(keys->queryKey(u"v", data.data(), &size, nullptr));
  EXPECT_FALSE(keys->queryKey(u"v", data.data(), &zero, &type));
  EXPECT_FALSE(keys->queryKey(u"v", data.data(), &small, &type));
  EXPECT_FALSE(keys->queryKey(u"missing", data.data(), &size, &type));
}

TEST_F(RegKeysTest, RawWriteWithoutDataDeletesTheSubkeyOfThatName) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  ASSERT_TRUE(keys->createKey(u"Sub", false));
  ASSERT_TRUE(exists("Software/X/Sub"));
  // "Sub" names a key here, not a value: with null data the value name is taken as the name of a
  // subkey.
  EXPECT_TRUE(keys->setKey(u"Sub", nullptr, 0, 3));
  EXPECT_FALSE(exists("Software/X/Sub"));
  // A NIL text is such a write too.
  ASSERT_TRUE(keys->createKey(u"Other", false));
  EXPECT_TRUE(keys->setKey(u"Other", String::NIL));
  EXPECT_FALSE(exists("Software/X/Other"));
  // An empty name would be root\prefix itself: refused.
  EXPECT_FALSE(keys->setKey(u"", String::NIL));
  EXPECT_TRUE(exists("Software/X"));
}

TEST_F(RegKeysTest, GetSubKeyAndGetSubValueEnumerateTheRootNotThePrefix) {
  const SmartPtr<RegKeys> software = at(u"Software");
  at(u"Beta");
  // Inner lies one level below the root. It must not turn up in the listing, although the object
  // asked has the prefix Software.
  ASSERT_TRUE(software->createKey(u"Inner", false));
  EXPECT_EQ(text(software->getSubKey(0)), u"Beta");
  EXPECT_EQ(text(software->getSubKey(1)), u"Software");
  EXPECT_EQ(text(software->getSubKey(2)), u"");
  // An index below zero gives the same empty answer as one past the end.
  EXPECT_EQ(text(software->getSubKey(-1)), u"");

  const SmartPtr<RegKeys> root = at(u"");
  // Written as b, then A, so the order read below cannot be the order of writing. The value
  // inPrefix belongs to Software and must not appear among the root's values.
  ASSERT_TRUE(root->setKey(u"b", String(u"2")));
  ASSERT_TRUE(root->setKey(u"A", String(u"1")));
  ASSERT_TRUE(software->setKey(u"inPrefix", String(u"x")));
  EXPECT_EQ(text(software->getSubValue(0)), u"A");
  EXPECT_EQ(text(software->getSubValue(1)), u"b");
  EXPECT_EQ(text(software->getSubValue(2)), u"");
}

TEST_F(RegKeysTest, CreateKeyJoinsWithABackslashOnlyBetweenTwoParts) {
  struct Case {
    const char16_t* prefix;
    const char16_t* name;
    const char* created;
  };
  // Joining gives Software\X\Y, then Y without a leading '\', then Software\X without a trailing
  // one.
  const Case cases[] = {
      {u"Software\\X", u"Y", "Software/X/Y"},
      {u"", u"Y", "Y"},
      {u"Software\\X", u"", "Software/X"},
  };
  for (const Case& c : cases) {
    // Starts with an empty prefix, because a constructor given the prefix would create that key
    // before createKey is tried.
    const SmartPtr<RegKeys> keys = makeNode<RegKeys>(String::EMPTY, HKEY_CURRENT_USER);
    keys->setPrefix(c.prefix);  // the prefix text only: nothing is created
    EXPECT_TRUE(keys->createKey(c.name, false)) << c.created;
    EXPECT_TRUE(exists(c.created)) << c.created;
  }
}

TEST_F(RegKeysTest, CheckKeyAnswersWhetherTheKeyOpens) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  EXPECT_FALSE(keys->checkKey(u"Y", false));
  EXPECT_FALSE(keys->checkKey(u"Y", true));
  ASSERT_TRUE(keys->createKey(u"Y", false));
  EXPECT_TRUE(keys->checkKey(u"Y", false));
  EXPECT_TRUE(keys->checkKey(u"Y", true));
  // An empty name ends the path in '\': the prefix key itself.
  EXPECT_TRUE(keys->checkKey(u"", false));
  // With prefix and name both empty the path is empty as well, since '\' follows only a non-empty
  // prefix. That names the root.
  EXPECT_TRUE(at(u"")->checkKey(u"", false));
}

TEST_F(RegKeysTest, DeleteKeyAndDeleteValueWorkOnTheRootOnly) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  ASSERT_TRUE(keys->createKey(u"Y", false));
  // "Y" is not a subkey of the root.
  EXPECT_FALSE(keys->deleteKey(u"Y"));
  EXPECT_TRUE(exists("Software/X/Y"));
  // A key with subkeys stays.
  EXPECT_FALSE(keys->deleteKey(u"Software\\X"));
  // The name is a full path from the root, and the prefix of keys is not put in front of it. Y had
  // to go by this path because Software\X is refused while it has a subkey.
  EXPECT_TRUE(keys->deleteKey(u"Software\\X\\Y"));
  EXPECT_FALSE(exists("Software/X/Y"));
  EXPECT_FALSE(keys->deleteKey(u""));

  ASSERT_TRUE(keys->setKey(u"v", String(u"in prefix")));
  // The value v exists only below the prefix so far, and deleteValue looks in the root, so it
  // finds nothing to delete.
  EXPECT_FALSE(keys->deleteValue(u"v"));
  EXPECT_EQ(text(keys->queryKey(u"v")), u"in prefix");
  const SmartPtr<RegKeys> root = at(u"");
  ASSERT_TRUE(root->setKey(u"v", String(u"in root")));
  // Deletes the v of the root through an object that has a prefix, and with the name in another
  // case. The second attempt below fails because the value is gone.
  EXPECT_TRUE(keys->deleteValue(u"V"));
  EXPECT_TRUE(root->queryKey(u"v").isNil());
  EXPECT_FALSE(keys->deleteValue(u"v"));
}

TEST_F(RegKeysTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  const SmartPtr<RegKeys> keys = at(u"Software\\MixedCase");
  ASSERT_TRUE(keys->setKey(u"Language", String(u"enu")));
  // The other spelling finds the existing key; it does not make a second one beside it.
  EXPECT_EQ(text(at(u"SOFTWARE\\mixedcase")->queryKey(u"LANGUAGE")), u"enu");
  ASSERT_TRUE(at(u"software\\MIXEDCASE")->setKey(u"language", String(u"deu")));
  EXPECT_EQ(text(keys->queryKey(u"Language")), u"deu");
  // getSubValue lists the root and ignores the prefix, so the key has to become a root of its own
  // before its values can be listed. The name comes back as first written, although the later
  // write spelled it "language".
  const SmartPtr<RegKeys> opened(keys->createFrom(false));
  ASSERT_TRUE(opened);
  EXPECT_EQ(text(opened->getSubValue(0)), u"Language");
  EXPECT_EQ(text(at(u"")->getSubKey(0)), u"Software");
}

TEST_F(RegKeysTest, StringToMultiSZ) {
  std::array<std::uint8_t, 8> buffer{};
  // Filled with a byte other than zero, so the zeros expected in the image must have been written
  // by the call.
  buffer.fill(0xEE);
  // (2 + 2) * 2 = 8 bytes fill the buffer exactly; with 7 below, the call returns 0.
  EXPECT_EQ(RegKeys::stringToMultiSZ(buffer.data(), 8, u"ab"), 8);
  const std::array<std::uint8_t, 8> image = {'a', 0, 'b', 0, 0, 0, 0, 0};
  EXPECT_EQ(buffer, image);
  EXPECT_EQ(RegKeys::stringToMultiSZ(buffer.data(), 7, u"ab"), 0);
  EXPECT_EQ(RegKeys::stringToMultiSZ(buffer.data(), 8, String::NIL), 0);
  EXPECT_EQ(RegKeys::stringToMultiSZ(nullptr, 8, u"ab"), 0);
  EXPECT_EQ(RegKeys::stringToMultiSZ(buffer.data(), 0, u""), 0);
  // An empty text still needs its two zero characters: (0 + 2) * 2 = 4.
  EXPECT_EQ(RegKeys::stringToMultiSZ(buffer.data(), 4, u""), 4);
  // One entry: a separator is not split at.
  std::array<std::uint8_t, 16> wide{};
  // Five characters, separators included, and two zeros: (5 + 2) * 2 = 14.
  EXPECT_EQ(RegKeys::stringToMultiSZ(wide.data(), 16, u"a;b|c"), 14);
}

TEST_F(RegKeysTest, CreateFromOwnsTheOpenedKey) {
  // createFrom returns a raw pointer, and the SmartPtr around it releases the object at the end of
  // the statement.
  EXPECT_TRUE(SmartPtr<RegKeys>(at(u"Software")->createFrom(false)));
  const SmartPtr<RegKeys> missing = makeNode<RegKeys>(String::EMPTY, HKEY_CURRENT_USER);
  // Sets the text only, so the key is not created. Opening it must then fail, for writing too:
  // createFrom does not create a missing key.
  missing->setPrefix(u"Software\\Missing");
  EXPECT_FALSE(SmartPtr<RegKeys>(missing->createFrom(false)));
  EXPECT_FALSE(SmartPtr<RegKeys>(missing->createFrom(true)));

  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  ASSERT_TRUE(keys->setKey(u"v", String(u"abc")));
  const SmartPtr<RegKeys> reader(keys->createFrom(false));
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->isRootOwned());
  EXPECT_EQ(text(reader->getPrefix()), u"");
  EXPECT_EQ(text(reader->queryKey(u"v")), u"abc");
  // The opened key is now the root itself, which is why its own values can be listed.
  EXPECT_EQ(text(reader->getSubValue(0)), u"v");
  // Opened for reading only.
  EXPECT_FALSE(reader->setKey(u"w", String(u"x")));
  const SmartPtr<RegKeys> writer(keys->createFrom(true));
  ASSERT_TRUE(writer);
  EXPECT_TRUE(writer->setKey(u"w", String(u"x")));
  EXPECT_EQ(text(keys->queryKey(u"w")), u"x");
}

TEST_F(RegKeysTest, CopiesOfAnOwnedRootEachOwnAHandleOfTheirOwn) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  ASSERT_TRUE(keys->setKey(u"v", String(u"abc")));
  SmartPtr<RegKeys> original(keys->createFrom(true));
  ASSERT_TRUE(original);
  const SmartPtr<RegKeys> copy = makeNode<RegKeys>(*original);
  EXPECT_TRUE(copy->isRootOwned());
  // Sharing one handle would have both owners close it, and the first close would leave the other
  // with a dead root.
  EXPECT_NE(copy->getRoot(), original->getRoot());
  original = nullptr;  // closes its handle only
  EXPECT_EQ(text(copy->queryKey(u"v")), u"abc");

  // Assignment closes the assigned-to object's own handle and takes a copy.
  const SmartPtr<RegKeys> target(at(u"Software")->createFrom(false));
  ASSERT_TRUE(target);
  // Kept to ask the store about it after the assignment.
  const HKEY oldRoot = target->getRoot();
  *target = *copy;
  EXPECT_TRUE(target->isRootOwned());
  EXPECT_NE(target->getRoot(), copy->getRoot());
  // The store no longer knows the old handle, so the assignment closed it. Had it leaked, this
  // close would succeed.
  EXPECT_EQ(registryStore().closeKey(oldRoot), RegStatus::InvalidHandle);
  EXPECT_EQ(text(target->queryKey(u"v")), u"abc");
  *target = *target;
  // Self-assignment must leave a working root: closing the handle first and duplicating it
  // afterwards would lose it.
  EXPECT_EQ(text(target->queryKey(u"v")), u"abc");

  // A copy of a non-owning object shares the predefined root.
  const SmartPtr<RegKeys> plain = makeNode<RegKeys>(*keys);
  EXPECT_FALSE(plain->isRootOwned());
  EXPECT_EQ(plain->getRoot(), HKEY_CURRENT_USER);
  EXPECT_EQ(text(plain->getPrefix()), u"Software\\X");
}

TEST_F(RegKeysTest, SetPrefixClosesTheOwnedRootUnlessItIsGivenAgain) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  const SmartPtr<RegKeys> owner(keys->createFrom(false));
  ASSERT_TRUE(owner);
  const HKEY handle = owner->getRoot();
  // Gives back the handle already owned. Closing it here would leave the object with a root that
  // is no longer open.
  owner->setPrefix(u"", handle, true);
  EXPECT_EQ(registryStore().closeKey(HKEY{0xdead}), RegStatus::InvalidHandle);
  EXPECT_TRUE(owner->getSubKey(0).length() == 0);  // still usable
  owner->setPrefix(u"Software", HKEY_CURRENT_USER, false);
  // This time the root was another one, so the owned handle was closed during setPrefix.
  EXPECT_EQ(registryStore().closeKey(handle), RegStatus::InvalidHandle);
  EXPECT_EQ(text(owner->getSubKey(0)), u"Software");
}

// '/' is a character of a key name, not a separator.
TEST_F(RegKeysTest, KeyNamesWithASlash) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  EXPECT_FALSE(keys->checkKey(u"media/types", false));
  ASSERT_TRUE(keys->createKey(u"media/types", false));
  EXPECT_TRUE(keys->checkKey(u"media/types", false));
  EXPECT_TRUE(keys->checkKey(u"media/types", true));
  // The whole name is one directory, with the '/' escaped. Taken as a separator it would have made
  // a directory "media", which the next line rules out.
  EXPECT_TRUE(exists("Software/X/media%2Ftypes"));
  EXPECT_FALSE(exists("Software/X/media"));
  // The prefix given to the constructor follows the same rule: application/json is one component
  // below X.
  const SmartPtr<RegKeys> json = at(u"Software\\X\\application/json");
  ASSERT_TRUE(json->setKey(u"Extension", String(u".json")));
  EXPECT_EQ(text(at(u"Software\\X\\APPLICATION/JSON")->queryKey(u"Extension")), u".json");
  const SmartPtr<RegKeys> x(keys->createFrom(true));
  ASSERT_TRUE(x);
  EXPECT_EQ(text(x->getSubKey(0)), u"application/json");
  EXPECT_EQ(text(x->getSubKey(1)), u"media/types");
  // x has Software\X as its root, so the bare name is enough for deleteKey, which ignores
  // prefixes.
  EXPECT_TRUE(x->deleteKey(u"media/types"));
  EXPECT_FALSE(keys->checkKey(u"media/types", false));
}

TEST_F(RegKeysTest, BadNamesFailWithTheDocumentedResults) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  // In "a/..\.." the components are "a/.." and "..": the first is an ordinary name and the second
  // is refused. "a\\b" has an empty component in the middle.
  const char16_t* const hostile[] = {u"..", u".", u"a/..\\..", u"\\", u"a\\\\b", u"..\\..\\etc"};
  for (const char16_t* name : hostile) {
    EXPECT_FALSE(keys->createKey(name, false)) << String(name);
    EXPECT_FALSE(keys->checkKey(name, false)) << String(name);
    EXPECT_FALSE(keys->deleteKey(name)) << String(name);
  }
  // The constructor ignores that it cannot create this key, so the object exists and its value
  // operations fail one by one. Listing still works because it uses the root alone.
  const SmartPtr<RegKeys> outside = makeNode<RegKeys>(u"..\\..\\outside", HKEY_CURRENT_USER);
  EXPECT_FALSE(outside->setKey(u"v", String(u"x")));
  EXPECT_TRUE(outside->queryKey(u"v").isNil());
  EXPECT_EQ(text(outside->getSubKey(0)), u"Software");
  // The length is given so that the zero character becomes part of the name; a reader of the
  // literal would otherwise stop at "a".
  const String nul(u"a\0b", 3);
  EXPECT_FALSE(keys->setKey(nul, String(u"x")));
  // A component may have 255 characters at most; 256 is the first length refused.
  EXPECT_FALSE(keys->createKey(String(u'k', 256), false));
  EXPECT_TRUE(keys->createKey(String(u'k', 255), false));
  // One byte more than the largest value that the store takes.
  const std::vector<std::uint8_t> oversized(registryMaxValueBytes + 1, 1);
  EXPECT_FALSE(keys->setKey(u"big", oversized.data(), static_cast<std::uint32_t>(oversized.size()), 3));
  EXPECT_TRUE(keys->queryKey(u"big").isNil());
}

TEST_F(RegKeysTest, AValuesFileWithGarbageReadsAsNothingAndIsKept) {
  const SmartPtr<RegKeys> keys = at(u"Software\\X");
  ASSERT_TRUE(keys->setKey(u"v", String(u"abc")));
  const std::string path = directoryOf("Software/X/%values.reg");
  // Appends one malformed line behind the valid one. The temporary stream is closed at the end of
  // the statement, so the line is in the file before the next read.
  std::ofstream(path, std::ios::binary | std::ios::app) << "\"w\"=garbage\n";
  // One bad line makes the whole file unreadable, including the valid v. The write below is
  // refused as well, since rewriting the file would drop what could not be read.
  EXPECT_TRUE(keys->queryKey(u"v").isNil());
  EXPECT_FALSE(keys->setKey(u"v", String(u"new")));
  const SmartPtr<RegKeys> opened(keys->createFrom(false));
  ASSERT_TRUE(opened);
  EXPECT_EQ(text(opened->getSubValue(0)), u"");  // the error ends the enumeration
  std::ifstream in(path, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both lines must still stand as they were, the valid one first. The str(2) there is the type 2
  // that setKey writes for text.
  EXPECT_NE(kept.find("\"v\"=str(2):\"abc\"\n\"w\"=garbage\n"), std::string::npos) << kept;
}

// A store in front of the real one that counts the handles open and the
// closes of handles that were not open.
class CountingStore final : public RegistryStore {
 public:
  // Keeps a reference only, so the inner store must outlive this object.
  explicit CountingStore(RegistryStore& inner) : inner_(inner) {}
  // Handles handed out and not yet closed. Predefined roots are left out when duplicated or
  // closed, as they are not opened by anyone.
  int open = 0;
  int badCloses = 0;

  RegStatus openKey(HKEY parent, std::u16string_view path, RegAccess access, HKEY& key) override {
    return counted(inner_.openKey(parent, path, access, key));
  }
  RegStatus createKey(HKEY parent, std::u16string_view path, bool everyone, HKEY& key) override {
    return counted(inner_.createKey(parent, path, everyone, key));
  }
  RegStatus duplicateKey(HKEY key, HKEY& copy) override {
    // A handle that has a root name is a predefined root, not a newly opened key, so it does not
    // count.
    const RegStatus status = inner_.duplicateKey(key, copy);
    if (status == RegStatus::Ok && registryRootName(copy).empty()) ++open;
    return status;
  }
  RegStatus closeKey(HKEY key) override {
    const RegStatus status = inner_.closeKey(key);
    if (status == RegStatus::Ok && registryRootName(key).empty()) --open;
    // Counts any close that the inner store refuses, such as the second close of one handle.
    if (status != RegStatus::Ok) ++badCloses;
    return status;
  }
  RegStatus enumKey(HKEY key, std::uint32_t index, std::u16string& name) override {
    return inner_.enumKey(key, index, name);
  }
  RegStatus enumValue(HKEY key, std::uint32_t index, std::u16string& name) override {
    return inner_.enumValue(key, index, name);
  }
  // The value calls take a parent and a path and hand no handle to the caller, so there is nothing
  // to count in them.
  RegStatus queryValue(HKEY parent, std::u16string_view path, std::u16string_view name, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* size) override {
    return inner_.queryValue(parent, path, name, type, data, size);
  }
  RegStatus setValue(HKEY parent, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) override {
    return inner_.setValue(parent, path, name, type, data, size);
  }
  RegStatus deleteValue(HKEY parent, std::u16string_view path, std::u16string_view name) override {
    return inner_.deleteValue(parent, path, name);
  }
  RegStatus deleteKey(HKEY parent, std::u16string_view path) override { return inner_.deleteKey(parent, path); }
  RegStatus openToEveryone(HKEY key) override { return inner_.openToEveryone(key); }

 private:
  // A failed open or create gives no handle to close and must leave the count alone.
  RegStatus counted(RegStatus status) {
    if (status == RegStatus::Ok) ++open;
    return status;
  }
  RegistryStore& inner_;
};

TEST_F(RegKeysTest, OnlyAnOwnedRootStaysOpenAndEveryHandleIsClosedOnce) {
  CountingStore counting(registry_.store());
  // Makes the counting store the process-wide one until the test ends. It is declared after
  // counting and so goes first, and the block below ends before both, so each close in it is
  // counted.
  const ScopedRegistryStore scope(counting);
  {
    const SmartPtr<RegKeys> keys = at(u"Software\\X");
    // The constructor has created the key by now and closed the handle it got for that.
    EXPECT_EQ(counting.open, 0);
    EXPECT_TRUE(keys->setKey(u"v", String(u"abc")));
    keys->queryKey(u"v");
    EXPECT_TRUE(keys->createKey(u"Y", true));
    keys->checkKey(u"Y", true);
    // The key is missing, so the open fails and nothing may be counted.
    keys->checkKey(u"Missing", false);
    EXPECT_TRUE(keys->setAccessToEveryOne(u"Y"));
    keys->getSubKey(0);
    EXPECT_TRUE(keys->deleteKey(u"Software\\X\\Y"));
    EXPECT_EQ(counting.open, 0);

    SmartPtr<RegKeys> owner(keys->createFrom(true));
    ASSERT_TRUE(owner);
    EXPECT_EQ(counting.open, 1);
    {
      const SmartPtr<RegKeys> copy = makeNode<RegKeys>(*owner);
      // Three handles are open here: owner, copy and assigned. Assigning *owner swaps one handle
      // for a duplicate, still three; assigning *keys closes it for the predefined root, which
      // leaves two.
      const SmartPtr<RegKeys> assigned(keys->createFrom(false));
      *assigned = *owner;
      *assigned = *keys;  // gives up its own handle for the predefined root
      EXPECT_EQ(counting.open, 2);
      owner->setPrefix(u"Software", HKEY_CURRENT_USER, false);
      // Only the handle of copy is left, as owner now has a predefined root.
      EXPECT_EQ(counting.open, 1);
    }
    owner = nullptr;
  }
  EXPECT_EQ(counting.open, 0);
  EXPECT_EQ(counting.badCloses, 0);
}

// Settings of several layers, the last layer that has a value winning.
class RegKeysArrayTest : public RegKeysTest {
 protected:
  // The registry of the base fixture is already in place, since members are constructed before
  // SetUp runs.
  void SetUp() override {
    a_ = at(u"Software\\A");
    b_ = at(u"Software\\B");
  }
  SmartPtr<RegKeys> a_;
  SmartPtr<RegKeys> b_;
};

TEST_F(RegKeysArrayTest, TheLastEntryThatHasTheValueWins) {
  struct Case {
    const char16_t* inA;
    const char16_t* inB;
    const char16_t* read;  // null: NIL
  };
  // A null in the first two columns leaves that layer without the value, though its key exists.
  const Case cases[] = {
      {u"1", nullptr, u"1"},
      {u"1", u"2", u"2"},
      {nullptr, u"2", u"2"},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The keys of the case before, if any, go first.
    static_cast<void>(a_->deleteKey(u"Software\\A"));
    // a_ and b_ hold no handle to their keys, only root and prefix, so they go on working after
    // the keys are deleted and made again.
    static_cast<void>(b_->deleteKey(u"Software\\B"));
    // An empty name stands for the prefix key itself, which the deletion above removed.
    ASSERT_TRUE(a_->createKey(u"", false));
    ASSERT_TRUE(b_->createKey(u"", false));
    if (c.inA) {
      ASSERT_TRUE(a_->setKey(u"v", String(c.inA)));
    }
    if (c.inB) {
      ASSERT_TRUE(b_->setKey(u"v", String(c.inB)));
    }
    RegKeysArray layers;
    layers.push_back(a_.get());
    // A null layer in the middle must be passed over, in reading and in the writes of the test
    // further down.
    layers.push_back(nullptr);
    layers.push_back(b_.get());
    const String read = layers.queryKey(u"v");
    if (c.read) {
      EXPECT_EQ(text(read), c.read);
    } else {
      EXPECT_TRUE(read.isNil());
    }
  }
}

TEST_F(RegKeysArrayTest, EmptyListReadsNilAndWritesTrue) {
  const RegKeysArray empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.queryKey(u"v").isNil());
  EXPECT_TRUE(empty.setKey(u"v", String(u"x")));
}

TEST_F(RegKeysArrayTest, SetKeyWritesEveryEntryEvenAfterAFailure) {
  // Opened for reading only, so its write fails. It comes first in the list to show that the entry
  // after it is still written.
  const SmartPtr<RegKeys> readOnly(a_->createFrom(false));
  ASSERT_TRUE(readOnly);
  RegKeysArray layers;
  layers.push_back(readOnly.get());
  layers.push_back(nullptr);
  layers.push_back(b_.get());
  EXPECT_FALSE(layers.setKey(u"v", String(u"x")));
  EXPECT_EQ(text(b_->queryKey(u"v")), u"x");
  EXPECT_TRUE(a_->queryKey(u"v").isNil());

  RegKeysArray writable;
  writable.push_back(a_.get());
  writable.push_back(b_.get());
  EXPECT_TRUE(writable.setKey(u"v", String(u"y")));
  EXPECT_EQ(text(a_->queryKey(u"v")), u"y");
}

TEST_F(RegKeysArrayTest, CopiesShareTheEntries) {
  RegKeysArray layers;
  layers.push_back(a_.get());
  // The counts below are compared with this one, so they do not depend on how many references the
  // fixture holds.
  const std::uint32_t before = a_->getRefCounter();
  {
    RegKeysArray copy(layers);
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0], a_.get());
    EXPECT_EQ(a_->getRefCounter(), before + 1);
    RegKeysArray assigned;
    assigned = copy;
    // The assigned list holds a reference of its own, besides the one in copy.
    EXPECT_EQ(a_->getRefCounter(), before + 2);
    // The lists are their own.
    copy.push_back(b_.get());
    EXPECT_EQ(layers.size(), 1u);
    EXPECT_EQ(assigned.size(), 1u);
  }
  EXPECT_EQ(a_->getRefCounter(), before);
}

TEST(RegKeysClass, DescriptorIsRegKeysBelowBaseNode) {
  // No fixture here, so no temporary registry: the empty prefix keeps the constructor from
  // creating a key.
  const SmartPtr<RegKeys> keys = makeNode<RegKeys>(String::EMPTY, HKEY_CURRENT_USER);
  EXPECT_EQ(std::u16string(RegKeys::Class()->getClassName()), u"RegKeys");
  EXPECT_EQ(RegKeys::Class()->getBaseClass(), BaseNode::Class());
  EXPECT_EQ(keys->getClassType(), RegKeys::Class());
}

// Threads with their own RegKeys on one key: the store's lock keeps every
// change.
TEST_F(RegKeysTest, ThreadsWithTheirOwnObjectsOnOneKeyLoseNoWrite) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread has an object of its own, as one object is for one thread at a time. Only the
      // key is shared, and each constructor may find it already made.
      const SmartPtr<RegKeys> keys = makeNode<RegKeys>(u"Software\\Shared", HKEY_CURRENT_USER);
      for (int i = 0; i < kWrites; ++i) {
        String name(u"t");
        name << t << u"_" << i;
        String value(u"value ");
        // The arithmetic binds tighter than <<, so t = 2 and i = 7 give the name t2_7 and the text
        // "value 2007".
        value << t * 1000 + i;
        EXPECT_TRUE(keys->setKey(name, value));
        EXPECT_EQ(keys->queryKey(name), value);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Reads everything again once all threads are done. A thread that wrote back an outdated state
  // of the key would erase another thread's value, which that thread's own read straight after its
  // write could miss.
  const SmartPtr<RegKeys> keys = at(u"Software\\Shared");
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      String name(u"t");
      name << t << u"_" << i;
      String value(u"value ");
      value << t * 1000 + i;
      EXPECT_EQ(keys->queryKey(name), value) << name;
    }
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
