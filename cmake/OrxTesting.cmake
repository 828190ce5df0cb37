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
  # build tree, unless the test moves them further.
  set(props LABELS ${label} ENVIRONMENT
      "ORX_REGISTRY_ROOT=${PROJECT_BINARY_DIR}/test-registry;${ARG_ENVIRONMENT}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    PROPERTIES ${props})
endfunction()
