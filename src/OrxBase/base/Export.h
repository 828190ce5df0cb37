// Export and visibility macros of libOrxBase.
//
// The library is built with hidden symbols; every class and free function
// that other modules use carries ORXBASE_API. ORX_HIDDEN keeps an inline
// function private to each module that compiles it, so that a function-local
// static inside it exists once per module (see thisModule()). Every header of
// the library includes this one, and with it the library's namespace and its
// short name `orx` (base/Version.h).
#pragma once

#include "OrxBase/base/Version.h"

#define ORXBASE_API __attribute__((visibility("default")))
#define ORX_HIDDEN __attribute__((visibility("hidden")))
