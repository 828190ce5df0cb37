// OrxClass: the run-time descriptor of a class of the object model.
//
// Each class that derives from BaseNode and is described has one static
// OrxClass object: its name, its base class's descriptor and the Module
// whose code defines it. The descriptors of all loaded modules form one
// forest (a tree per root class) that grows as modules load and shrinks as
// they unload; BaseNode::isKindOf and the class-checked SmartPtr conversion
// use it. Registration pushes at the front, so siblings are listed newest
// first.
//
// Describing a class takes two lines:
//
//   class ORXBASE_API ScanLineRing : public BaseNode {
//     ORX_DECLARE_CLASS(ScanLineRing)
//     ...
//   };
//
//   ORX_DEFINE_CLASS(ScanLineRing, BaseNode)            // in the .cpp file
//
// which give the nested descriptor type ScanLineRing::ClassCreator, the static
// ScanLineRing::Class() (a function-local static descriptor, built on first
// call) and the override of getClassType(). The descriptor's module is the
// module that compiles the ORX_DEFINE_CLASS line.
//
// A module's start-up registers its classes, but a module may also leave a
// class to its first Class() call, on whichever thread makes it. So
// registrations and removals are serialised by one lock, and a descriptor is
// published only once its own links are set: a walk on another thread sees
// the forest with or without it, never half linked. Walks take no lock.
// Removing descriptors (unloading their module) while another thread walks
// over them is still the caller's fault.
//
// All iterations share one protocol: start with a null cursor and call the
// operation repeatedly; each call advances the cursor and returns true while
// it yields a descriptor; when it returns false the cursor is null again.
//
#pragma once

#include <atomic>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/Module.h"

namespace ORXBASE_NAMESPACE {

class BaseNode;

class ORXBASE_API OrxClass {
 public:
  // Registers a root class. The name is not copied: it must live as long as
  // the descriptor (a string literal).
  OrxClass(const char16_t* name, const Module& module) noexcept;
  // Registers a child of base, which must not be null.
  OrxClass(const char16_t* name, const OrxClass* base, const Module& module) noexcept;
  // Unlinks this descriptor from its sibling chain; its own children are
  // left as they are (static tear-down destroys them first).
  virtual ~OrxClass();

  OrxClass(const OrxClass&) = delete;
  OrxClass& operator=(const OrxClass&) = delete;

  // Descriptors create no objects: the library's all return null.
  virtual BaseNode* create() const;

  const char16_t* getClassName() const noexcept { return name_; }
  const OrxClass* getBaseClass() const noexcept { return base_; }
  const Module& getModule() const noexcept { return *module_; }

  // True for this descriptor and every descriptor on its chain of bases;
  // false otherwise, also for null.
  bool isDerivedFrom(const OrxClass* other) const noexcept;

  // Pre-order walk of the whole forest.
  static bool iterateAllClasses(const OrxClass*& cursor) noexcept;
  // The root classes, newest first.
  static bool iterateRootClasses(const OrxClass*& cursor) noexcept;
  // The bases of this descriptor up to its root, this descriptor excluded.
  bool iterateBaseClasses(const OrxClass*& cursor) const noexcept;
  // The direct children of this descriptor, newest first.
  bool iterateChildClasses(const OrxClass*& cursor) const noexcept;
  // Pre-order walk of the subtree below this descriptor, without it.
  bool iterateDerivedClasses(const OrxClass*& cursor) const noexcept;
  // The same walk, yielding only descriptors without children.
  bool iterateLeafClasses(const OrxClass*& cursor) const noexcept;

 private:
  using Link = std::atomic<const OrxClass*>;

  void linkInto(Link& chainHead) noexcept;
  Link* linkToThis() const noexcept;
  static bool stepPreOrder(const OrxClass*& cursor, const OrxClass* top) noexcept;
  const OrxClass* inqFirstChild() const noexcept { return firstChild_.load(std::memory_order_acquire); }
  const OrxClass* inqNextSibling() const noexcept { return nextSibling_.load(std::memory_order_acquire); }

  const char16_t* name_;
  const OrxClass* base_;
  const Module* module_;
  // The links are changed (under the registration lock) while other
  // descriptors register under this one, which only ever sees it as const;
  // walks read them without the lock.
  mutable Link firstChild_{nullptr};
  mutable Link nextSibling_{nullptr};

  static Link rootClass;
};

}  // namespace ORXBASE_NAMESPACE

// Declares the descriptor of the class T (its unqualified name) in T's body:
// the nested T::ClassCreator, the static T::Class() and the override of
// getClassType(). It leaves the access of what follows public.
#define ORX_DECLARE_CLASS(T)                                        \
 public:                                                            \
  using OrxDescribedClass = T;                                      \
  class ClassCreator final : public ::ORXBASE_NAMESPACE::OrxClass { \
   public:                                                          \
    ClassCreator();                                                 \
  };                                                                \
  static const ::ORXBASE_NAMESPACE::OrxClass* Class();              \
  const ::ORXBASE_NAMESPACE::OrxClass* getClassType() const override;

// Defines what ORX_DECLARE_CLASS declared, in the module that holds T's code.
// T is written as qualified from the namespace ("ScanLineDataInfo::
// EncoderSnapShots", without blanks), which is also the descriptor's name;
// BASE is the nearest ancestor class that has a descriptor.
#define ORX_DEFINE_CLASS(T, BASE)                                                                  \
  T::ClassCreator::ClassCreator()                                                                  \
      : ::ORXBASE_NAMESPACE::OrxClass(u"" #T, BASE::Class(), ::ORXBASE_NAMESPACE::thisModule()) {} \
  const ::ORXBASE_NAMESPACE::OrxClass* T::Class() {                                                \
    static const ClassCreator descriptor;                                                          \
    return &descriptor;                                                                            \
  }                                                                                                \
  const ::ORXBASE_NAMESPACE::OrxClass* T::getClassType() const { return Class(); }
