// Helpers for the scan-line tests: a header with every value set to a
// value of its own, and the comparison of two headers value by value.
#pragma once

#include <gtest/gtest.h>

#include "OrxBase/scan/ScanLineBase.h"

namespace ORXBASE_NAMESPACE::testing {

inline ScanLineHeader headerWithEveryValueSet() {
  ScanLineHeader h{};
  h.lineTag = 0x11111111;
  h.carried0 = 0x2222222222222222;
  h.carried1 = 0x3333333333333333;
  h.carried2 = 0x44444444;
  h.carried3 = 0x5555555555555555;
  h.carried4 = 0x6666666666666666;
  h.carried5 = 0x7777777777777777;
  h.carried6 = 0x8888888888888888;
  h.carried7 = 0x99999999;
  return h;
}

inline void expectSameHeader(const ScanLineHeader& a, const ScanLineHeader& b) {
  EXPECT_EQ(a.lineTag, b.lineTag);
  EXPECT_EQ(a.carried0, b.carried0);
  EXPECT_EQ(a.carried1, b.carried1);
  EXPECT_EQ(a.carried2, b.carried2);
  EXPECT_EQ(a.carried3, b.carried3);
  EXPECT_EQ(a.carried4, b.carried4);
  EXPECT_EQ(a.carried5, b.carried5);
  EXPECT_EQ(a.carried6, b.carried6);
  EXPECT_EQ(a.carried7, b.carried7);
}

}  // namespace ORXBASE_NAMESPACE::testing
