// A module that orxscan's checks preload into the program: it registers one
// failing and one passing self-test in "All Tests" and one passing test in
// LimitedTestSuite, so that the checks can see the exit status of failures
// and the choice of a suite.
#include <cppunit/extensions/HelperMacros.h>

#include "OrxBase/diagnostics/UnitTest.h"

namespace preloaded {

class SomeFail : public orx::UnitTest {
  CPPUNIT_TEST_SUITE(SomeFail);
  CPPUNIT_TEST(testPasses);
  CPPUNIT_TEST(testFails);
  CPPUNIT_TEST_SUITE_END();

 public:
  void testPasses() {}
  void testFails() { CPPUNIT_FAIL("fails on purpose"); }
};
CPPUNIT_TEST_SUITE_REGISTRATION(SomeFail);

class LimitedOnly : public orx::UnitTest {
  CPPUNIT_TEST_SUITE(LimitedOnly);
  CPPUNIT_TEST(testLimited);
  CPPUNIT_TEST_SUITE_END();

 public:
  void testLimited() { CPPUNIT_ASSERT(orx::UnitTest::IsTestActive()); }
};
CPPUNIT_TEST_SUITE_NAMED_REGISTRATION(LimitedOnly, orx::UnitTest::TS_LIMITED);

}  // namespace preloaded
