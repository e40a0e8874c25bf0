# `cpack -G DEB`: one Debian package per install component, each with its own synopsis, its
# documents (copyright, changelog) in its own folder, and its debug symbols in a -dbgsym
# package beside it (the binaries themselves are stripped). Build them from the `package`
# preset, whose flags harden every binary (fortify, PIE, bind now).
set(CPACK_PACKAGE_NAME ${SYSPROPS_SDK_PACKAGE})
set(CPACK_PACKAGE_VENDOR "SystemPropertiesNativeSDK maintainers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL sdk service)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "SystemPropertiesNativeSDK maintainers <maintainers@systempropertiesnativesdk.example.org>")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package/debian/FinishPackages.cmake)
# What the g++ 12 build on Debian 12 needs (GLIBC_2.34, GLIBCXX_3.4.29, GCC_3.0); each
# package carries all of our own libraries that it loads.
set(system_libraries "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
set(CPACK_DEBIAN_SDK_PACKAGE_DEPENDS "${system_libraries}")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "${system_libraries}, libsystemd0 (>= 252)")

# The first line of a description is the package's synopsis. CPack puts the project's one
# summary before every description unless that summary is its own default, so it is left so.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_SDK_PACKAGE_NAME ${SYSPROPS_SDK_PACKAGE})
set(CPACK_DEBIAN_SDK_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_SDK_DESCRIPTION "SDK of the system properties component, with its runtime stand-in
The SystemPropertiesNativeSDK component, which client applications activate by
class name to ask the system properties service, with the Linux stand-in of
its runtime, the JSON and RPC client libraries it loads, the headers, CMake
and pkg-config files, and the sysprops command-line client.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME ${SYSPROPS_SERVICE_PACKAGE})
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "simulated system properties service for every local user
sysprops-service answers the commands of the SystemPropertiesNativeSDK
component from a device profile. Its systemd socket listens in /run/zv-rpc,
where every client looks, and starts the service in a sandbox as a user of
its own. A sample profile comes with it.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/package/debian/service/postinst
  ${CMAKE_CURRENT_LIST_DIR}/package/debian/service/prerm
  ${CMAKE_CURRENT_LIST_DIR}/package/debian/service/postrm)

include(CPack)
