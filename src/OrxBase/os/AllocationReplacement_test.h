// For tests that replace the global allocation functions (to count
// allocations or to make them fail): ThreadSanitizer's runtime defines them
// all itself and cannot be overridden, so such tests are compiled out and
// skipped in that build. ORX_TEST_CAN_REPLACE_ALLOCATION is 1 where the
// replacement works.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ORX_TEST_CAN_REPLACE_ALLOCATION 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORX_TEST_CAN_REPLACE_ALLOCATION 0
#endif
#endif
#ifndef ORX_TEST_CAN_REPLACE_ALLOCATION
#define ORX_TEST_CAN_REPLACE_ALLOCATION 1
#endif
