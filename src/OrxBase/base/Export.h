// Export and visibility macros of libOrxBase.
//
// The library is built with hidden symbols; every class and free function
// that other modules use carries ORXBASE_API. ORX_HIDDEN keeps an inline
// function private to each module that compiles it, so that a function-local
// static inside it exists once per module (see thisModule()).
#pragma once

#define ORXBASE_API __attribute__((visibility("default")))
#define ORX_HIDDEN __attribute__((visibility("hidden")))

// Everything of the library lives in this namespace; its name carries the
// library's version (4.8.0.23502) so that modules built against different
// versions never mix objects.
namespace Orxv4m8p0i23502t0 {}
