// Heap watch for tests (in the test-support library): the test executables that use it
// replace the global allocation functions, so that a test can count the
// allocations of its own thread (the library's included) or make them fail.
// ThreadSanitizer's runtime defines those functions itself and cannot be
// overridden: there isAvailable is false and such tests skip.
#pragma once

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::testing {

// While it lives, the allocations of this thread are counted, and fail when
// exhausted is set.
class HeapWatch {
 public:
  static const bool isAvailable;

  explicit HeapWatch(bool exhausted = false);
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  int inqAllocations() const;
};

}  // namespace ORXBASE_NAMESPACE::testing
