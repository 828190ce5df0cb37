// BaseNode: the reference-counted base object of the library's object model.
//
// Every shared polymorphic object derives from BaseNode. It carries an
// intrusive 32-bit reference count and destroys itself when the last
// reference is dropped; owners hold it through SmartPtr (SmartPtr.h). Each
// described class registers an OrxClass descriptor (OrxClass.h), on which
// BaseNode answers the class queries isKindOf, getClassName and
// getCodeModule.
//
// Objects are created with new and die through their count: destructors are
// protected. A new object has count 0 and belongs to nobody until its first
// reference is taken.
#pragma once

#include <atomic>
#include <cstdint>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class OrxClass;
class Module;

// Common base type of the object model; it adds no state and no virtual
// operations.
class VisitorCore {};

class ORXBASE_API BaseNode : public VisitorCore {
 public:
  // While an object is destroyed after its last release, its count holds
  // this value, so a destructor (or a debugger) can tell the object is dying.
  static constexpr std::uint32_t DESTRUCTION_MARKER = 0xF000DEAD;

  // This class carries its own descriptor; see ORX_DECLARE_CLASS.
  using OrxDescribedClass = BaseNode;

  BaseNode() noexcept : refCount_(0) {}

  // Reference operations are const so that objects held through a smart
  // pointer to a const class can be shared. Each is one atomic
  // read-modify-write with full ordering; any thread may release.
  void ref() const noexcept { refCount_.fetch_add(1, std::memory_order_seq_cst); }
  void unref() const noexcept {
    if (refCount_.fetch_sub(1, std::memory_order_seq_cst) == 1) destroy();
  }
  // Drops a reference without ever destroying, even when the count reaches
  // 0; the object then lives until somebody takes and drops a reference.
  void unrefNoDelete() const noexcept { refCount_.fetch_sub(1, std::memory_order_seq_cst); }
  // Plain read, for diagnostics.
  std::uint32_t getRefCounter() const noexcept { return refCount_.load(std::memory_order_relaxed); }

  // The object's class descriptor. Every described class overrides it.
  virtual const OrxClass* getClassType() const;

  // True if the argument is the object's class or one of its base classes;
  // false otherwise, also for null.
  bool isKindOf(const OrxClass* c) const noexcept;
  // The name of the object's class descriptor.
  const char16_t* getClassName() const noexcept;
  // The module whose code registered the object's class.
  const Module& getCodeModule() const noexcept;

  // The descriptor of BaseNode itself: the root class "BaseNode".
  static const OrxClass* Class();

 protected:
  // A copy starts unshared: the count is never copied.
  BaseNode(const BaseNode&) noexcept : VisitorCore(), refCount_(0) {}
  BaseNode& operator=(const BaseNode&) noexcept { return *this; }
  virtual ~BaseNode();

 private:
  // The last release: marks the object and deletes it through its virtual
  // destructor. Out of line, since it is the cold path of unref.
  void destroy() const noexcept;

  mutable std::atomic<std::uint32_t> refCount_;
};

}  // namespace ORXBASE_NAMESPACE
