# Compiler settings shared by every target of the project.
#
# The angle and coding arithmetic must give the same bits on every x86-64
# machine, so the build never enables fast-math, never tunes for the build
# host and never contracts a*b+c into a fused multiply-add.

add_library(orx_build_options INTERFACE)
add_library(OrxBase::build_options ALIAS orx_build_options)

target_compile_options(orx_build_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wmissing-declarations
  -ffp-contract=off -fno-fast-math)

# Clang checks the locking against the annotations of
# os/ThreadAnnotations.h: which lock guards which data, which a function
# needs. Its findings are errors in every Clang build, warnings as errors or
# not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(orx_build_options INTERFACE -Wthread-safety -Werror=thread-safety)
endif()

if(ORX_WERROR)
  target_compile_options(orx_build_options INTERFACE -Werror)
endif()

if(ORX_SANITIZE)
  set(_orx_san_flags -fsanitize=${ORX_SANITIZE} -fno-omit-frame-pointer)
  if(ORX_SANITIZE MATCHES "undefined")
    list(APPEND _orx_san_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(orx_build_options INTERFACE ${_orx_san_flags})
  target_link_options(orx_build_options INTERFACE ${_orx_san_flags})
endif()

# Coverage instrumentation for libFuzzer: every target is instrumented, the
# fuzz targets themselves link the fuzzer's driver.
set(ORX_FUZZ_ENGINE OFF)
if(ORX_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND ORX_SANITIZE MATCHES "address")
  set(ORX_FUZZ_ENGINE ON)
  target_compile_options(orx_build_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
