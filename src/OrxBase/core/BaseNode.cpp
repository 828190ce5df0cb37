/*
 * Answers class queries by walking or reading the descriptor that the virtual getClassType
 * returns, and deletes an object once unref has taken its count from 1 to 0.
 */
#include "OrxBase/core/BaseNode.h"

#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"

namespace ORXBASE_NAMESPACE {

BaseNode::~BaseNode() = default;

const OrxClass* BaseNode::Class() {
  // BaseNode's descriptor is a plain OrxClass, the root of its tree.
  static const OrxClass descriptor(u"BaseNode", thisModule());
  return &descriptor;
}

const OrxClass* BaseNode::getClassType() const { return Class(); }

bool BaseNode::isKindOf(const OrxClass* c) const noexcept {
  for (const OrxClass* d = getClassType(); d != nullptr; d = d->getBaseClass()) {
    if (d == c) return true;
  }
  return false;
}

const char16_t* BaseNode::getClassName() const noexcept { return getClassType()->getClassName(); }

const Module& BaseNode::getCodeModule() const noexcept { return getClassType()->getModule(); }

void BaseNode::destroy() const noexcept {
  // Stored before delete: left at 0, a ref and unref inside a destructor would reach destroy
  // again.
  refCount_.exchange(DESTRUCTION_MARKER, std::memory_order_seq_cst);
  delete this;
}

}  // namespace ORXBASE_NAMESPACE
