# Resources of modules built on OrxBase, from a manifest (the format is
# described at the top of src/orxrc/main.cpp and in README.md).
#
#   orx_add_resources(<target> MANIFEST <file>)
#     compiles the manifest's resources into <target> (a library, plug-in or
#     program that links OrxBase::OrxBase): a generated source whose table
#     registers itself with the module's Module when it is loaded, and the
#     resource bytes beside it, which the source takes in whole through the
#     assembler (GNU as or Clang's; the compiler does not parse them).
#
#   orx_add_language_module(<name> MANIFEST <file> OUTPUT <file>)
#     writes a language module (a data-only .orxlang file) from the manifest;
#     <name> is a custom target that is built with ALL.
#
# Both run orxrc, the target OrxBase::orxrc of the package (or of the build
# tree of OrxBase itself).
include_guard(GLOBAL)

function(orx_add_resources target)
  cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
  if(NOT ARG_MANIFEST)
    message(FATAL_ERROR "orx_add_resources(${target}): MANIFEST is required")
  endif()
  get_filename_component(manifest "${ARG_MANIFEST}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  # The resource bytes land in a file of their own beside the source, which
  # the source takes in through the assembler; its object is rebuilt when
  # either changes, and both whenever the manifest or a file it names does.
  set(bytes "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.bin")
  add_custom_command(
    OUTPUT "${output}" "${bytes}"
    COMMAND OrxBase::orxrc source "${manifest}" "${output}" "${output}.d"
    DEPENDS "${manifest}" OrxBase::orxrc
    DEPFILE "${output}.d"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES OBJECT_DEPENDS "${bytes}")
endfunction()

function(orx_add_language_module name)
  cmake_parse_arguments(ARG "" "MANIFEST;OUTPUT" "" ${ARGN})
  if(NOT ARG_MANIFEST OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "orx_add_language_module(${name}): MANIFEST and OUTPUT are required")
  endif()
  get_filename_component(manifest "${ARG_MANIFEST}" ABSOLUTE)
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(folder "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND OrxBase::orxrc langmod "${manifest}" "${output}" "${output}.d"
    DEPENDS "${manifest}" OrxBase::orxrc
    DEPFILE "${output}.d"
    COMMENT "Writing the language module ${output}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()
