# Install rules: the library, its public headers below include/OrxBase/, the
# CMake package (find_package(OrxBase CONFIG) -> OrxBase::OrxBase) and the
# pkg-config file orxbase.pc, and the licence.
include(CMakePackageConfigHelpers)

install(TARGETS OrxBase
  EXPORT OrxBaseTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(header IN LISTS ORX_PUBLIC_HEADERS)
  get_filename_component(dir "${header}" DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/OrxBase/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/OrxBase/${dir})
endforeach()
foreach(header IN LISTS ORX_GENERATED_HEADERS ITEMS OrxBase.h)
  get_filename_component(dir "${header}" DIRECTORY)
  install(FILES ${PROJECT_BINARY_DIR}/include/OrxBase/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/OrxBase/${dir})
endforeach()

# The installed program finds the installed library relative to itself, so
# the prefix can move and nothing needs LD_LIBRARY_PATH.
if(TARGET orxscan)
  file(RELATIVE_PATH orx_lib_from_bin "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set_target_properties(orxscan PROPERTIES INSTALL_RPATH "$ORIGIN/${orx_lib_from_bin}")
  install(TARGETS orxscan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The resource compiler and the CMake functions that run it.
install(TARGETS orxrc EXPORT OrxBaseTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ORX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrxBase)
install(EXPORT OrxBaseTargets NAMESPACE OrxBase:: DESTINATION ${ORX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrxBaseConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrxBaseConfig.cmake
  INSTALL_DESTINATION ${ORX_CMAKE_DIR})
# find_package(OrxBase 4.8), (OrxBase 4.8.0) and the full version all find
# this build; another major or minor version does not.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrxBaseConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrxBaseConfig.cmake
              ${PROJECT_BINARY_DIR}/OrxBaseConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/OrxResources.cmake
        DESTINATION ${ORX_CMAKE_DIR})

file(RELATIVE_PATH ORX_PC_PREFIX_FROM_PCDIR
     "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" ORX_PC_PREFIX_FROM_PCDIR "${ORX_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orxbase.pc.in ${PROJECT_BINARY_DIR}/orxbase.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orxbase.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
