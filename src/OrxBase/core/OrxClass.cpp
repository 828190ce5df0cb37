#include "OrxBase/core/OrxClass.h"

#include <cassert>

namespace ORXBASE_NAMESPACE {

const OrxClass* OrxClass::rootClass = nullptr;

OrxClass::OrxClass(const char16_t* name, const Module& module) noexcept
    : name_(name), base_(nullptr), module_(&module), nextSibling_(rootClass) {
  rootClass = this;
}

OrxClass::OrxClass(const char16_t* name, const OrxClass* base, const Module& module) noexcept
    : name_(name), base_(base), module_(&module) {
  assert(base != nullptr && "a child class needs its base descriptor");
  if (base == nullptr) {
    // Rather a root class than a null dereference.
    nextSibling_ = rootClass;
    rootClass = this;
    return;
  }
  nextSibling_ = base->firstChild_;
  base->firstChild_ = this;
}

OrxClass::~OrxClass() {
  const OrxClass** link = linkToThis();
  if (link != nullptr) *link = nextSibling_;
}

// The link in the parent's child chain (or the root chain) that points at
// this descriptor, or null if it is not linked.
const OrxClass** OrxClass::linkToThis() const noexcept {
  const OrxClass** link = base_ ? &base_->firstChild_ : &rootClass;
  while (*link != nullptr && *link != this) link = &(*link)->nextSibling_;
  return *link == this ? link : nullptr;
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
  if (cursor->firstChild_ != nullptr) {
    cursor = cursor->firstChild_;
    return true;
  }
  for (const OrxClass* c = cursor; c != nullptr && c != top; c = c->base_) {
    if (c->nextSibling_ != nullptr) {
      cursor = c->nextSibling_;
      return true;
    }
  }
  cursor = nullptr;
  return false;
}

bool OrxClass::iterateAllClasses(const OrxClass*& cursor) noexcept {
  if (cursor == nullptr) {
    cursor = rootClass;
    return cursor != nullptr;
  }
  return stepPreOrder(cursor, nullptr);
}

bool OrxClass::iterateRootClasses(const OrxClass*& cursor) noexcept {
  cursor = cursor == nullptr ? rootClass : cursor->nextSibling_;
  return cursor != nullptr;
}

bool OrxClass::iterateBaseClasses(const OrxClass*& cursor) const noexcept {
  cursor = cursor == nullptr ? base_ : cursor->base_;
  return cursor != nullptr;
}

bool OrxClass::iterateChildClasses(const OrxClass*& cursor) const noexcept {
  cursor = cursor == nullptr ? firstChild_ : cursor->nextSibling_;
  return cursor != nullptr;
}

bool OrxClass::iterateDerivedClasses(const OrxClass*& cursor) const noexcept {
  if (cursor == nullptr) {
    cursor = firstChild_;
    return cursor != nullptr;
  }
  return stepPreOrder(cursor, this);
}

bool OrxClass::iterateLeafClasses(const OrxClass*& cursor) const noexcept {
  while (iterateDerivedClasses(cursor)) {
    if (cursor->firstChild_ == nullptr) return true;
  }
  return false;
}

}  // namespace ORXBASE_NAMESPACE
