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
configure_file(cmake/package/SystemPropertiesNativeSDK.pc.in ${PROJECT_BINARY_DIR}/package/SystemPropertiesNativeSDK.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/SystemPropertiesNativeSDK.pc DESTINATION ${pkgconfig_dir} COMPONENT sdk)
