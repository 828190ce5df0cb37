// NoDestructor<T>: an object that is made on first use and never destroyed,
// for the process-wide tables and locks that a thread ending, or a static
// object being destroyed, may still reach after static destruction began.
//
//   Registry& registry() {
//     static NoDestructor<Registry> tables;
//     return *tables;
//   }
//
// The object lives in the wrapper's own static storage, not on the heap, and
// the wrapper's destructor is trivial, so no exit-time destructor is ever
// registered for it.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  ~NoDestructor() = default;
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T* get() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* get() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() noexcept { return *get(); }
  const T& operator*() const noexcept { return *get(); }
  T* operator->() noexcept { return get(); }
  const T* operator->() const noexcept { return get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace ORXBASE_NAMESPACE
