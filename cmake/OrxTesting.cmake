# orx_add_test(<name> SOURCES <files...> [LABELS <label>] [ENVIRONMENT <VAR=value...>])
#
# One test executable per component, built from the *_test.cpp files that sit
# beside the code they test. Every GoogleTest case becomes its own CTest test.
# The label "concurrency" marks the executables that the ThreadSanitizer stage
# of CI runs; the others are labelled "unit".
include(GoogleTest)

function(orx_add_test name)
  if(NOT ORX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LABELS;ENVIRONMENT;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE OrxBase GTest::gtest GTest::gmock GTest::gtest_main
                        orx_build_options ${ARG_LIBRARIES})
  # Discovered tests take one label: list values do not survive discovery.
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  else()
    set(label unit)
  endif()
  # No test reaches the user's real settings: the registry's roots lie in the
  # build tree, unless the test moves them further. (A property of its own,
  # since a second value in ENVIRONMENT would not survive discovery.)
  set(props LABELS ${label}
      ENVIRONMENT_MODIFICATION "ORX_REGISTRY_ROOT=set:${PROJECT_BINARY_DIR}/test-registry")
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    PROPERTIES ${props})
endfunction()

# orx_add_test_module(<name> SOURCES <files...> FOR <test> PATH_DEFINE <macro>)
#
# A loadable module (lib<name>.so, a plug-in as the suite's are) built for the
# test executable <test>, which finds it through the macro <macro> (its path)
# and loads it with dlopen.
function(orx_add_test_module name)
  if(NOT ORX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FOR;PATH_DEFINE" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE OrxBase orx_build_options)
  set_target_properties(${name} PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden)
  target_compile_definitions(${ARG_FOR} PRIVATE ${ARG_PATH_DEFINE}="$<TARGET_FILE:${name}>")
  target_link_libraries(${ARG_FOR} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(${ARG_FOR} ${name})
endfunction()

# orx_add_reject_tests(<name> SOURCE <file> LAST_CASE <n>)
#
# Code that must not compile: the file is compiled (syntax only, against the
# library's headers) once for each CASE from 0 to n. Case 0 must compile, so
# that the harness itself is checked; every other case must fail. The tests
# are <name>.0 to <name>.<n>.
function(orx_add_reject_tests name)
  if(NOT ORX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;LAST_CASE" "" ${ARGN})
  get_filename_component(source "${ARG_SOURCE}" ABSOLUTE)
  foreach(case RANGE 0 ${ARG_LAST_CASE})
    add_test(NAME ${name}.${case}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -DCASE=${case}
                     -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_BINARY_DIR}/include ${source})
    set_tests_properties(${name}.${case} PROPERTIES LABELS unit)
    if(NOT case EQUAL 0)
      set_tests_properties(${name}.${case} PROPERTIES WILL_FAIL TRUE)
    endif()
  endforeach()
endfunction()
