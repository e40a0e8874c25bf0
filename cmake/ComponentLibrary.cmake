# A component library exports exactly DllGetActivationFactory and DllCanUnloadNow: through its
# version script on Linux, through one module-definition file on Windows.
function(sysprops_component_exports target version_script)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/component_exports.def)
  else()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
    target_link_options(${target} PRIVATE -Wl,--version-script=${version_script})
    if(NOT SYSPROPS_SANITIZE)  # sanitizer runtimes leave their symbols to the executable
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()
