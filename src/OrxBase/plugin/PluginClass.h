// Plug-in classes that a host creates by their class name.
//
// A plug-in module describes its classes with these two lines instead of
// ORX_DECLARE_CLASS / ORX_DEFINE_CLASS; the only difference is that the
// descriptor's create() makes a new object (with new, count 0), which needs a
// default constructor that the descriptor can reach:
//
//   class ScanViewPlugin : public Pluginterf {
//     ORX_DECLARE_PLUGIN_CLASS(ScanViewPlugin)
//     ...
//   };
//   ORX_DEFINE_PLUGIN_CLASS(ScanViewPlugin, Pluginterf)   // in the .cpp file
//
// Once the module is loaded, its descriptors are in the class forest below
// Pluginterf, and the host creates the object with
//
//   SmartPtr<Pluginterf> plugin = createPlugin(u"ScanViewPlugin");
//
// The object's code lives in the plug-in module: the host releases every
// object of a plug-in before it unloads the module.
#pragma once

#include <string_view>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/plugin/Pluginterf.h"

namespace ORXBASE_NAMESPACE {

// A new object of the class of that name among the classes derived from
// Pluginterf; null when no such class is loaded or its descriptor creates
// nothing (as Pluginterf's own does not).
ORXBASE_API SmartPtr<Pluginterf> createPlugin(std::u16string_view className);

}  // namespace ORXBASE_NAMESPACE

// As ORX_DECLARE_CLASS, with a descriptor that creates objects.
#define ORX_DECLARE_PLUGIN_CLASS(T)                                 \
 public:                                                            \
  using OrxDescribedClass = T;                                      \
  class ClassCreator final : public ::ORXBASE_NAMESPACE::OrxClass { \
   public:                                                          \
    ClassCreator();                                                 \
    ::ORXBASE_NAMESPACE::BaseNode* create() const override;         \
  };                                                                \
  static const ::ORXBASE_NAMESPACE::OrxClass* Class();              \
  const ::ORXBASE_NAMESPACE::OrxClass* getClassType() const override;

// As ORX_DEFINE_CLASS; create() returns new T (a type name, which takes no
// parentheses).
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ORX_DEFINE_PLUGIN_CLASS(T, BASE) \
  ORX_DEFINE_CLASS(T, BASE)              \
  ::ORXBASE_NAMESPACE::BaseNode* T::ClassCreator::create() const { return new T; }
// NOLINTEND(bugprone-macro-parentheses)
