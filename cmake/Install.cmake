# Where `cmake --install` puts things. The runtime looks for registration files and for
# Windows.Data.Json beside itself, and applications load the components by name through it, so
# the runtime, the component libraries and their .classes files share one folder of their own:
# <libdir>/SystemPropertiesNativeSDK. Installed programs find it through their RPATH.
#
# Two install components, one Debian package each: "sdk" (runtime, components, headers, CMake
# and pkg-config files, the command-line client) and "service" (the simulated service and its
# sample profile).
include(GNUInstallDirs)

set(SYSPROPS_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/SystemPropertiesNativeSDK)
set(SYSPROPS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/SystemPropertiesNativeSDK)
set(SYSPROPS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/SystemPropertiesNativeSDK)
set(SYSPROPS_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/SystemPropertiesNativeSDK)
# On Windows the install is the SDK archive's layout (windows-sdk/README.md): DLLs and programs in
# bin/, where an application's manifest finds them beside it, and the headers straight in include/.
if(WIN32)
  set(SYSPROPS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
endif()

# A program that loads the runtime: its RPATH leads from the bin folder to the runtime's.
function(sysprops_install_program target component)
  if(NOT WIN32)
    file(RELATIVE_PATH to_modules ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/SystemPropertiesNativeSDK)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_modules}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

# Each package's documents in a folder named after it, as Debian lays them out.
set(SYSPROPS_SDK_PACKAGE systempropertiesnativesdk)
set(SYSPROPS_SERVICE_PACKAGE systempropertiesnativesdk-service)
set(SYSPROPS_INSTALL_SDK_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${SYSPROPS_SDK_PACKAGE})
set(SYSPROPS_INSTALL_SERVICE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${SYSPROPS_SERVICE_PACKAGE})

# Makes <build>/compressed/<name>.gz from `source` through the target `target` (gzip -9n: the
# same bytes at every build) and sets `output` to its path, for install(FILES).
function(sysprops_compressed target source name output)
  find_program(SYSPROPS_GZIP gzip REQUIRED)
  set(compressed ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${SYSPROPS_GZIP} ${source} ${compressed}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  set(${output} ${compressed} PARENT_SCOPE)
endfunction()
