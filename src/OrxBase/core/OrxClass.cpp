#include "OrxBase/core/OrxClass.h"

#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/Mutex.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Serialises every change of the forest. Constant-initialised, so classes
// may register while statics are constructed, in any order.
constinit Mutex registrationLock;

}  // namespace

OrxClass::Link OrxClass::rootClass{nullptr};

OrxClass::OrxClass(const char16_t* name, const Module& module) noexcept
    : name_(name), base_(nullptr), module_(&module) {
  linkInto(rootClass);
}

OrxClass::OrxClass(const char16_t* name, const OrxClass* base, const Module& module) noexcept
    : name_(name), base_(base), module_(&module) {
  // Without its base the descriptor becomes a root class rather than a null
  // dereference.
  if (!ORX_CHECK(base != nullptr)) {
    linkInto(rootClass);
    return;
  }
  linkInto(base->firstChild_);
}

// Pushes this descriptor at the front of a chain. The release store
// publishes it with its own links set, to walks that read the chain head.
void OrxClass::linkInto(Link& chainHead) noexcept {
  const LockGuard lock(registrationLock);
  nextSibling_.store(chainHead.load(std::memory_order_relaxed), std::memory_order_relaxed);
  chainHead.store(this, std::memory_order_release);
}

OrxClass::~OrxClass() {
  const LockGuard lock(registrationLock);
  Link* link = linkToThis();
  if (link != nullptr) link->store(nextSibling_.load(std::memory_order_relaxed), std::memory_order_release);
}

// The link in the parent's child chain (or the root chain) that points at
// this descriptor, or null if it is not linked. Call with the registration
// lock held.
OrxClass::Link* OrxClass::linkToThis() const noexcept {
  Link* link = base_ ? &base_->firstChild_ : &rootClass;
  for (const OrxClass* c = link->load(std::memory_order_relaxed); c != nullptr;
       c = link->load(std::memory_order_relaxed)) {
    if (c == this) return link;
    link = &c->nextSibling_;
  }
  return nullptr;
}

BaseNode* OrxClass::create() const { return nullptr; }

bool OrxClass::isDerivedFrom(const OrxClass* other) const noexcept {
  for (const OrxClass* d = this; d != nullptr; d = d->base_) {
    if (d == other) return true;
  }
  return false;
}

// One pre-order step from a non-null cursor within the subtree below top
// (the whole forest when top is null): down to the first child, else to the
// next sibling of the cursor or of its nearest ancestor below top.
bool OrxClass::stepPreOrder(const OrxClass*& cursor, const OrxClass* top) noexcept {
  if (const OrxClass* child = cursor->inqFirstChild()) {
    cursor = child;
    return true;
  }
  for (const OrxClass* c = cursor; c != nullptr && c != top; c = c->base_) {
    if (const OrxClass* sibling = c->inqNextSibling()) {
      cursor = sibling;
      return true;
    }
  }
  cursor = nullptr;
  return false;
}

bool OrxClass::iterateAllClasses(const OrxClass*& cursor) noexcept {
  if (cursor == nullptr) {
    cursor = rootClass.load(std::memory_order_acquire);
    return cursor != nullptr;
  }
  return stepPreOrder(cursor, nullptr);
}

bool OrxClass::iterateRootClasses(const OrxClass*& cursor) noexcept {
  cursor = cursor == nullptr ? rootClass.load(std::memory_order_acquire) : cursor->inqNextSibling();
  return cursor != nullptr;
}

bool OrxClass::iterateBaseClasses(const OrxClass*& cursor) const noexcept {
  cursor = cursor == nullptr ? base_ : cursor->base_;
  return cursor != nullptr;
}

bool OrxClass::iterateChildClasses(const OrxClass*& cursor) const noexcept {
  cursor = cursor == nullptr ? inqFirstChild() : cursor->inqNextSibling();
  return cursor != nullptr;
}

bool OrxClass::iterateDerivedClasses(const OrxClass*& cursor) const noexcept {
  if (cursor == nullptr) {
    cursor = inqFirstChild();
    return cursor != nullptr;
  }
  return stepPreOrder(cursor, this);
}

bool OrxClass::iterateLeafClasses(const OrxClass*& cursor) const noexcept {
  while (iterateDerivedClasses(cursor)) {
    if (cursor->inqFirstChild() == nullptr) return true;
  }
  return false;
}

}  // namespace ORXBASE_NAMESPACE
