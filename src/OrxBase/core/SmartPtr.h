// SmartPtr: the handle through which owners hold BaseNode objects.
//
// A SmartPtr is exactly one pointer wide: the pointee's own reference count
// is all the bookkeeping there is (no control block, no weak count), so it is
// passed and stored like a raw pointer. A non-null SmartPtr owns one
// reference on its pointee. Interfaces take SmartPtr by value and return it
// by value.
//
// Converting a SmartPtr to one of another class is checked against the class
// descriptors: the result is null unless the object's class is the target
// class or derives from it, and the check is made for every such conversion,
// conversions to a base class included.
//
//   SmartPtr<BaseNode> node = makeNode<EncoderAngleMapperHomogen>(...);
//   SmartPtr<const EncoderAngleMapperInterface> mapper = node;  // checked
//
// A SmartPtr variable is not synchronised: two threads must not assign to
// the same variable at once; each thread may hold its own copy.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "OrxBase/core/BaseNode.h"

namespace ORXBASE_NAMESPACE {

namespace detail {

// The pointer to U's object seen as a T, once the descriptors said that the
// object is a T. An upcast is implicit. A downcast is static when T carries
// its own descriptor, since then the descriptor test has proved the dynamic
// type; a class that only inherits its descriptor (a template between two
// described classes, say) could be confused with its described base, so that
// case, like a cross-cast, goes through dynamic_cast.
template <class T, class U>
T* pointerAfterClassCheck(U* object) noexcept {
  using Target = std::remove_cv_t<T>;
  if constexpr (std::is_convertible_v<U*, T*>) {
    return object;
  } else if constexpr (std::is_same_v<typename Target::OrxDescribedClass, Target> &&
                       requires(U * u) { static_cast<T*>(u); }) {
    return static_cast<T*>(object);
  } else {
    return dynamic_cast<T*>(object);
  }
}

}  // namespace detail

template <class T>
class SmartPtr {
 public:
  using element_type = T;

  constexpr SmartPtr() noexcept = default;
  constexpr SmartPtr(std::nullptr_t) noexcept {}

  // Takes a reference: a freshly created object (count 0) held by its first
  // SmartPtr gets count 1.
  SmartPtr(T* object) noexcept : ptr_(object) {
    if (ptr_) ptr_->ref();
  }

  SmartPtr(const SmartPtr& other) noexcept : ptr_(other.ptr_) {
    if (ptr_) ptr_->ref();
  }
  SmartPtr(SmartPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}

  // The class-checked conversion from a SmartPtr of another class.
  template <class U>
  requires(!std::is_same_v<U, T>) SmartPtr(const SmartPtr<U>& other)
  noexcept : ptr_(checkedPointer(other.get())) {
    if (ptr_) ptr_->ref();
  }

  ~SmartPtr() {
    if (ptr_) ptr_->unref();
  }

  // Assignment takes the reference on the new pointee before it drops the
  // old one, so self-assignment and assigning an object that only the old
  // pointee kept alive are safe.
  SmartPtr& operator=(const SmartPtr& other) noexcept {  // NOLINT(bugprone-unhandled-self-assignment)
    reset(other.ptr_);
    return *this;
  }
  SmartPtr& operator=(SmartPtr&& other) noexcept {
    SmartPtr taken(std::move(other));
    swap(taken);
    return *this;
  }
  SmartPtr& operator=(T* object) noexcept {
    reset(object);
    return *this;
  }
  template <class U>
  requires(!std::is_same_v<U, T>) SmartPtr& operator=(const SmartPtr<U>& other) noexcept {
    SmartPtr converted(other);
    swap(converted);
    return *this;
  }

  void reset(T* object = nullptr) noexcept {
    if (object) object->ref();
    T* previous = std::exchange(ptr_, object);
    if (previous) previous->unref();
  }
  void swap(SmartPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

  T* get() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  template <class U>
  bool operator==(const SmartPtr<U>& other) const noexcept {
    return ptr_ == other.get();
  }
  bool operator==(const T* object) const noexcept { return ptr_ == object; }
  bool operator==(std::nullptr_t) const noexcept { return ptr_ == nullptr; }

 private:
  template <class U>
  static T* checkedPointer(U* object) noexcept {
    if (object == nullptr || !object->isKindOf(std::remove_cv_t<T>::Class())) return nullptr;
    return detail::pointerAfterClassCheck<T>(object);
  }

  T* ptr_ = nullptr;
};

template <class T>
void swap(SmartPtr<T>& a, SmartPtr<T>& b) noexcept {
  a.swap(b);
}

// The one way to make a reference-counted object: the object is created on
// the heap and held by the SmartPtr that is returned, so that it dies through
// its reference count when the last holder lets it go.
//
//   SmartPtr<ScanLineRing> ring = makeNode<ScanLineRing>(...);
template <class T, class... Args>
SmartPtr<T> makeNode(Args&&... args) {
  return SmartPtr<T>(new T(std::forward<Args>(args)...));
}

static_assert(sizeof(SmartPtr<BaseNode>) == sizeof(void*), "SmartPtr is exactly one pointer wide");
static_assert(sizeof(SmartPtr<const BaseNode>) == sizeof(void*), "SmartPtr is exactly one pointer wide");

}  // namespace ORXBASE_NAMESPACE
