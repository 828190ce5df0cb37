// test::StringTest: the library's own self-test, checks of the shared string
// that run inside a product's process through UnitTest::runUnitTests. It is
// registered in CppUnit's default registry "All Tests" when the library is
// loaded and removed when it is unloaded.
#include <cppunit/extensions/HelperMacros.h>

#include <string>

#include "OrxBase/diagnostics/UnitTest.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE::test {
namespace {

std::string utf8(const String& s) { return s.isNil() ? std::string("(NIL)") : std::string(s.stringAnsi()); }

}  // namespace

class StringTest : public UnitTest {
  CPPUNIT_TEST_SUITE(test::StringTest);
  CPPUNIT_TEST(testJoinStringVal);
  CPPUNIT_TEST(testEscaping);
  CPPUNIT_TEST(testUnescaping);
  CPPUNIT_TEST_SUITE_END();

 public:
  // Joining makes a new block and leaves the shared one as it was.
  void testJoinStringVal() {
    const String hello(u"Hallo");
    String shared = hello;
    String joined = shared + u" Welt";
    CPPUNIT_ASSERT_EQUAL(std::string("Hallo Welt"), utf8(joined));
    CPPUNIT_ASSERT_EQUAL(std::string("Hallo"), utf8(hello));
    CPPUNIT_ASSERT_EQUAL(2u, hello.inqRefCount());

    shared += String(u"!");
    CPPUNIT_ASSERT_EQUAL(std::string("Hallo!"), utf8(shared));
    CPPUNIT_ASSERT_EQUAL(1u, hello.inqRefCount());

    String fromNil;
    fromNil += hello;
    CPPUNIT_ASSERT(fromNil == hello);
    CPPUNIT_ASSERT_EQUAL(2u, hello.inqRefCount());  // appended to NIL: shared
    String nilJoin = String::NIL + String::NIL;
    CPPUNIT_ASSERT(nilJoin.length() == 0);
  }

  void testEscaping() {
    String text(u"line 1\r\n\"quoted\" \\ \u00E9");
    String ascii = text;
    ascii.controlsToEsc(true);
    CPPUNIT_ASSERT_EQUAL(std::string("line 1\\r\\n\\\"quoted\\\" \\\\ \\u00E9"), utf8(ascii));
    String keepUnicode = text;
    keepUnicode.controlsToEsc(false);
    CPPUNIT_ASSERT_EQUAL(std::string("line 1\\r\\n\\\"quoted\\\" \\\\ \xC3\xA9"), utf8(keepUnicode));
  }

  void testUnescaping() {
    String escaped(u"a\\nb\\u00e9\\\\");
    CPPUNIT_ASSERT_EQUAL(-1, escaped.escToControls(true));
    CPPUNIT_ASSERT(escaped == u"a\nb\u00E9\\");

    String invalid(u"ok\\q");
    CPPUNIT_ASSERT_EQUAL(2, invalid.escToControls(true));
    CPPUNIT_ASSERT(invalid == u"ok\\q");  // left as it was

    String roundTrip(u"tab\t\"\r\n\u4E2D");
    String copy = roundTrip;
    copy.controlsToEsc(true);
    CPPUNIT_ASSERT_EQUAL(-1, copy.escToControls(true));
    CPPUNIT_ASSERT(copy == roundTrip);
  }
};

CPPUNIT_TEST_SUITE_REGISTRATION(StringTest);

}  // namespace ORXBASE_NAMESPACE::test
