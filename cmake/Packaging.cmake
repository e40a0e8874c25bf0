# `cpack -G DEB`: one Debian package per install component. Each description follows the
# project's one-line summary.
set(CPACK_PACKAGE_NAME systempropertiesnativesdk)
set(CPACK_PACKAGE_VENDOR "SystemPropertiesNativeSDK maintainers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL sdk service)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "SystemPropertiesNativeSDK maintainers")
# What the g++ 12 build on Debian 12 needs (GLIBC_2.34, GLIBCXX_3.4.29, GCC_3.0); each
# package carries all of our own libraries that it loads.
set(system_libraries "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
set(CPACK_DEBIAN_SDK_PACKAGE_DEPENDS "${system_libraries}")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "${system_libraries}, libsystemd0 (>= 252)")

set(CPACK_DEBIAN_SDK_PACKAGE_NAME systempropertiesnativesdk)
set(CPACK_DEBIAN_SDK_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_SDK_DESCRIPTION "The component library, its Windows Runtime stand-in, the JSON and RPC client libraries, the
headers, CMake and pkg-config files, and the sysprops command-line client.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME systempropertiesnativesdk-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "sysprops-service, the simulated SystemPropertiesService, answers the component's
commands from a device profile; a sample profile comes with it.")

include(CPack)
