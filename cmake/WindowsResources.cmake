# Resources of the Windows build's programs and libraries, compiled by mingw-w64's windres into an
# object that the target links. windres runs on its own, not as a compiler of the target, so that
# none of the target's C++ options reaches it.

# The project's version as Windows writes it: four numbers.
set(SYSPROPS_WINDOWS_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(SYSPROPS_RESOURCE_COMPANY "SystemPropertiesNativeSDK maintainers")

# Compiles `script` (the text of a resource script) into an object linked into `target`.
#   sysprops_windows_resource(target name script [DEPENDS file...])
function(sysprops_windows_resource target name script)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}.${name})
  file(GENERATE OUTPUT ${base}.rc CONTENT "${script}")
  add_custom_command(OUTPUT ${base}.res.obj
    COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff -i ${base}.rc -o ${base}.res.obj
    DEPENDS ${base}.rc ${ARG_DEPENDS}
    COMMENT "Compiling the ${name} resource of ${target}"
    VERBATIM)
  set_source_files_properties(${base}.res.obj PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${base}.res.obj)
endfunction()

# Gives a shipped DLL or EXE its VERSIONINFO: the project's version as file and product version,
# its own file name and a description of what it is. Nothing on other systems.
#   sysprops_version_resource(target "What the file is")
function(sysprops_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  string(REPLACE "." "," numbers "${SYSPROPS_WINDOWS_VERSION}")
  sysprops_windows_resource(${target} version
"#include <winver.h>

VS_VERSION_INFO VERSIONINFO
FILEVERSION ${numbers}
PRODUCTVERSION ${numbers}
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE ${file_type}
FILESUBTYPE VFT2_UNKNOWN
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904B0\"
    BEGIN
      VALUE \"CompanyName\", \"${SYSPROPS_RESOURCE_COMPANY}\"
      VALUE \"FileDescription\", \"${description}\"
      VALUE \"FileVersion\", \"${PROJECT_VERSION}\"
      VALUE \"InternalName\", \"$<TARGET_FILE_BASE_NAME:${target}>\"
      VALUE \"OriginalFilename\", \"$<TARGET_FILE_NAME:${target}>\"
      VALUE \"ProductName\", \"${PROJECT_NAME}\"
      VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
")
endfunction()
