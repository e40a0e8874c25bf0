# The two exports, named once and written for the linker: the version script on Linux, which
# also keeps the library's instances of standard templates inside, or the module-definition file
# on Windows.
set(WINRT_COMPONENT_EXPORTS DllGetActivationFactory DllCanUnloadNow)
if(WIN32)
  set(WINRT_COMPONENT_EXPORTS_FILE ${PROJECT_BINARY_DIR}/generated/component_exports.def)
  list(JOIN WINRT_COMPONENT_EXPORTS "\n    " names)
  file(CONFIGURE OUTPUT ${WINRT_COMPONENT_EXPORTS_FILE} CONTENT "EXPORTS\n    ${names}\n")
else()
  set(WINRT_COMPONENT_EXPORTS_FILE ${PROJECT_BINARY_DIR}/generated/component_exports.map)
  list(JOIN WINRT_COMPONENT_EXPORTS ";\n    " names)
  file(CONFIGURE OUTPUT ${WINRT_COMPONENT_EXPORTS_FILE} CONTENT
"/* Written by the build: a runtime component's exports; everything else stays inside. */
{
  global:
    ${names};
  local:
    *;
};
")
endif()
unset(names)

# A Windows Runtime component library: a shared library that the runtime loads by name and asks
# for factories through its module.cpp, which exports exactly DllGetActivationFactory and
# DllCanUnloadNow. It carries its runtime classes (Registration.cmake), its version resource on
# Windows, and installs beside the runtime.
#   winrt_component_library(target
#     OUTPUT_NAME name                 the file's name without prefix or suffix
#     DESCRIPTION "What the file is"   for the version resource
#     CLASSES class...                 the runtime classes that its module.cpp serves
#     SOURCES source...
#     [LINK target...]                 linked PRIVATE
#     [NO_REGISTRATION_FILE]           the runtime knows the classes itself
#     [WINDOWS_DESTINATION folder])    where the DLL goes in the Windows install (default bin/)
function(winrt_component_library target)
  cmake_parse_arguments(ARG "NO_REGISTRATION_FILE" "OUTPUT_NAME;DESCRIPTION;WINDOWS_DESTINATION"
    "CLASSES;SOURCES;LINK" ${ARGN})
  if(NOT ARG_OUTPUT_NAME OR NOT ARG_DESCRIPTION OR NOT ARG_CLASSES)
    message(FATAL_ERROR "winrt_component_library(${target}) needs OUTPUT_NAME, DESCRIPTION and CLASSES")
  endif()
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  target_link_libraries(${target} PRIVATE ${ARG_LINK} comkit winrt_runtime sysprops_warnings)

  if(WIN32)
    target_sources(${target} PRIVATE ${WINRT_COMPONENT_EXPORTS_FILE})
  else()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${WINRT_COMPONENT_EXPORTS_FILE})
    target_link_options(${target} PRIVATE -Wl,--version-script=${WINRT_COMPONENT_EXPORTS_FILE})
    if(NOT SYSPROPS_SANITIZE)  # sanitizer runtimes leave their symbols to the executable
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()

  set(no_file "")
  if(ARG_NO_REGISTRATION_FILE)
    set(no_file NO_REGISTRATION_FILE)
  endif()
  winrt_register_classes(${target} CLASSES ${ARG_CLASSES} ${no_file})
  target_link_libraries(${target} PRIVATE ${target}_registered_classes)
  sysprops_version_resource(${target} "${ARG_DESCRIPTION}")

  # Loaded by name, so the file's name carries no version. A Windows DLL goes without its import
  # library: nothing links it.
  if(WIN32)
    if(NOT ARG_WINDOWS_DESTINATION)
      set(ARG_WINDOWS_DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    install(TARGETS ${target}
      RUNTIME DESTINATION ${ARG_WINDOWS_DESTINATION} COMPONENT sdk
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT import_libraries EXCLUDE_FROM_ALL)
  else()
    install(TARGETS ${target} LIBRARY DESTINATION ${SYSPROPS_INSTALL_MODULEDIR} COMPONENT sdk)
  endif()
endfunction()
