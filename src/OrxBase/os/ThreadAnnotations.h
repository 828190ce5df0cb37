// Thread-safety annotations: what lock guards which data, and which lock a
// function takes, releases or needs, written so that Clang's thread-safety
// analysis (-Wthread-safety, an error in the Clang builds) checks every
// access. Under other compilers the macros are empty.
//
//   class Queue {
//     ORX_REQUIRES(mutex_) void pushLocked(int value);
//     Mutex mutex_;
//     std::vector<int> values_ ORX_GUARDED_BY(mutex_);
//   };
//
// A lock type is an ORX_CAPABILITY, its guard ORX_SCOPED_CAPABILITY; data
// that a lock guards is ORX_GUARDED_BY it (ORX_PT_GUARDED_BY for what a
// pointer points to); a function that must be called with a lock held
// ORX_REQUIRES it. ORX_NO_THREAD_SAFETY_ANALYSIS marks a function whose
// locking the analysis cannot follow (a lock chosen at run time, a hand-over
// between threads); each such place says why.
#pragma once

#if defined(__clang__)
#define ORX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORX_THREAD_ANNOTATION(x)
#endif

#define ORX_CAPABILITY(name) ORX_THREAD_ANNOTATION(capability(name))
#define ORX_SCOPED_CAPABILITY ORX_THREAD_ANNOTATION(scoped_lockable)
#define ORX_GUARDED_BY(x) ORX_THREAD_ANNOTATION(guarded_by(x))
#define ORX_PT_GUARDED_BY(x) ORX_THREAD_ANNOTATION(pt_guarded_by(x))
#define ORX_ACQUIRED_BEFORE(...) ORX_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ORX_ACQUIRED_AFTER(...) ORX_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define ORX_REQUIRES(...) ORX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ORX_REQUIRES_SHARED(...) ORX_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ORX_ACQUIRE(...) ORX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ORX_ACQUIRE_SHARED(...) ORX_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define ORX_RELEASE(...) ORX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ORX_RELEASE_SHARED(...) ORX_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define ORX_RELEASE_GENERIC(...) ORX_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define ORX_TRY_ACQUIRE(...) ORX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ORX_TRY_ACQUIRE_SHARED(...) ORX_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
#define ORX_EXCLUDES(...) ORX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ORX_ASSERT_CAPABILITY(x) ORX_THREAD_ANNOTATION(assert_capability(x))
#define ORX_RETURN_CAPABILITY(x) ORX_THREAD_ANNOTATION(lock_returned(x))
#define ORX_NO_THREAD_SAFETY_ANALYSIS ORX_THREAD_ANNOTATION(no_thread_safety_analysis)
