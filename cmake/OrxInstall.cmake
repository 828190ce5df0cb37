# Install rules: the library, its public headers below include/OrxBase/, the
# CMake package (find_package(OrxBase CONFIG) -> OrxBase::OrxBase) and the
# pkg-config file orxbase.pc.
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
install(FILES ${PROJECT_BINARY_DIR}/include/OrxBase/OrxBase.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/OrxBase)

install(TARGETS orxscan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The resource compiler and the CMake functions that run it.
install(TARGETS orxrc EXPORT OrxBaseTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ORX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrxBase)
install(EXPORT OrxBaseTargets NAMESPACE OrxBase:: DESTINATION ${ORX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrxBaseConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrxBaseConfig.cmake
  INSTALL_DESTINATION ${ORX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrxBaseConfigVersion.cmake
  COMPATIBILITY ExactVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrxBaseConfig.cmake
              ${PROJECT_BINARY_DIR}/OrxBaseConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/OrxResources.cmake
        DESTINATION ${ORX_CMAKE_DIR})

file(RELATIVE_PATH ORX_PC_PREFIX_FROM_PCDIR
     "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" ORX_PC_PREFIX_FROM_PCDIR "${ORX_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orxbase.pc.in ${PROJECT_BINARY_DIR}/orxbase.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orxbase.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
