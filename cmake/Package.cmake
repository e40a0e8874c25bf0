# The installed SDK as others consume it: find_package(SystemPropertiesNativeSDK CONFIG) with
# the SystemPropertiesNativeSDK:: targets, and a pkg-config file.
include(CMakePackageConfigHelpers)

install(EXPORT SystemPropertiesNativeSDKTargets
  NAMESPACE SystemPropertiesNativeSDK::
  DESTINATION ${SYSPROPS_INSTALL_CMAKEDIR}
  COMPONENT sdk)
configure_package_config_file(cmake/package/SystemPropertiesNativeSDKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/SystemPropertiesNativeSDKConfig.cmake
  INSTALL_DESTINATION ${SYSPROPS_INSTALL_CMAKEDIR}
  PATH_VARS SYSPROPS_INSTALL_MODULEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/SystemPropertiesNativeSDKConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/SystemPropertiesNativeSDKConfig.cmake
    ${PROJECT_BINARY_DIR}/package/SystemPropertiesNativeSDKConfigVersion.cmake
  DESTINATION ${SYSPROPS_INSTALL_CMAKEDIR}
  COMPONENT sdk)

# The prefix is found from the file's own place, so that a package built for /usr and a
# prefix chosen at install time both hold.
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_to_prefix /${pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
# Two modules: the SDK's own headers and the runtime; and, asked for by name, the platform's
# headers (on Linux the stand-in's windows.h and the like), which no other program should see.
foreach(module SystemPropertiesNativeSDK SystemPropertiesNativeSDK-platform)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/package/${module}.pc.in ${PROJECT_BINARY_DIR}/package/${module}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${module}.pc DESTINATION ${pkgconfig_dir} COMPONENT sdk)
endforeach()

# The licence and the history, in each package's documents (Debian's copyright file and
# changelog, compressed).
if(NOT WIN32)
  sysprops_compressed(sysprops_debian_changelog ${CMAKE_CURRENT_LIST_DIR}/package/debian/changelog changelog
    changelog)
  foreach(component sdk service)
    string(TOUPPER ${component} upper)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/debian/copyright ${changelog}
      DESTINATION ${SYSPROPS_INSTALL_${upper}_DOCDIR} COMPONENT ${component})
  endforeach()
endif()
