/*
 * Captures the debug output to compare what a check yields with what it reports, then follows the
 * stop mode through nested scopes and into an aborting child process. The mode is process-wide, so
 * the tests that change it put it back.
 */
#include "OrxBase/os/ContractCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

TEST(ContractCheck, AKeptContractYieldsTrueAndReportsNothing) {
  ScopedDebugOutputCapture capture;
  int evaluations = 0;
  EXPECT_TRUE(ORX_CHECK(++evaluations == 1));
  EXPECT_EQ(evaluations, 1) << "the condition is evaluated once";
  EXPECT_TRUE(capture.messages().empty());
}

TEST(ContractCheck, AViolationIsReportedAsOneMessageAndYieldsFalse) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  int evaluations = 0;
  // Names the line of the check just below, so the two must stay adjacent.
  const int line = __LINE__ + 1;
  const bool kept = ORX_CHECK(++evaluations == 0);
  EXPECT_FALSE(kept);
  EXPECT_EQ(evaluations, 1);
  ASSERT_EQ(capture.messages().size(), 1u);
  // The condition appears as its source text, not its value, because the macro stringises it.
  const std::string expected =
      "Contract violated: ++evaluations == 0 (" + std::string(__FILE__) + ":" + std::to_string(line) + ")";
  EXPECT_EQ(capture.messages()[0], utf16FromUtf8(expected));
}

TEST(ContractCheck, ReportOnlyNestsAndRestoresTheMode) {
  const bool initial = inqContractViolationsStop();
#ifdef NDEBUG
  EXPECT_FALSE(initial) << "a release build reports only";
#else
  EXPECT_TRUE(initial) << "a debug build stops";
#endif
  {
    ContractViolationsReportOnly outer;
    EXPECT_FALSE(inqContractViolationsStop());
    {
      // Saves false, the mode set by outer, so its end leaves reporting only in force; the initial
      // mode returns with outer.
      ContractViolationsReportOnly inner;
      EXPECT_FALSE(inqContractViolationsStop());
    }
    EXPECT_FALSE(inqContractViolationsStop());
  }
  EXPECT_EQ(inqContractViolationsStop(), initial);
  EXPECT_EQ(setContractViolationsStop(!initial), initial);
  // Returns what the line before stored and restores the initial mode.
  EXPECT_EQ(setContractViolationsStop(initial), !initial);
}

TEST(ContractCheckDeathTest, AViolationStopsTheProgramWhileViolationsStop) {
  const bool previous = setContractViolationsStop(true);
  // The abort happens in a child process, so this one goes on to restore the mode. The empty
  // pattern accepts any error output.
  EXPECT_DEATH((void)ORX_CHECK(1 + 1 == 3), "");
  setContractViolationsStop(previous);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
