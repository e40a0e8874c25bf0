# Resources of the Windows build's programs and libraries, compiled by mingw-w64's windres into an
# object that the target links. windres runs on its own, not as a compiler of the target, so that
# none of the target's C++ options reaches it.

# The project's version as Windows writes it: four numbers.
set(SYSPROPS_WINDOWS_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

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
