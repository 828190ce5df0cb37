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
