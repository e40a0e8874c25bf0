# A library's runtime classes, named once, in its CMakeLists, and written out in every form that
# needs them, so that none can name a class the library lacks or miss one it has:
# - a header of the names (registered_classes/<target>.h, through <target>_registered_classes),
#   against which the library's own class table is checked at compile time;
# - on Linux, a registration file beside the libraries: one line per class, "ClassName=library",
#   the library named relative to the file's own folder. The runtime reads every *.classes file of
#   its class registry folders;
# - the target's WINRT_ACTIVATABLE_CLASSES, for whatever else names them.
function(winrt_register_classes target)
  set_property(TARGET ${target} PROPERTY WINRT_ACTIVATABLE_CLASSES ${ARGN})

  set(folder ${PROJECT_BINARY_DIR}/generated)
  string(MAKE_C_IDENTIFIER "${target}" name_space)
  set(names "")
  foreach(class_name IN LISTS ARGN)
    string(APPEND names "    u\"${class_name}\",\n")
  endforeach()
  file(GENERATE OUTPUT ${folder}/registered_classes/${target}.h CONTENT
"// Written by the build: the library and the runtime classes that the build registers for it.
#pragma once

#include <string_view>

namespace registered_classes::${name_space} {

inline constexpr std::u16string_view library = u\"$<TARGET_FILE_NAME:${target}>\";
inline constexpr std::u16string_view names[] = {
${names}};

}  // namespace registered_classes::${name_space}
")
  add_library(${target}_registered_classes INTERFACE)
  target_include_directories(${target}_registered_classes INTERFACE ${folder})

  if(NOT WIN32)
    set(lines "# Runtime classes of $<TARGET_FILE_NAME:${target}>\n")
    foreach(class_name IN LISTS ARGN)
      string(APPEND lines "${class_name}=$<TARGET_FILE_NAME:${target}>\n")
    endforeach()
    file(GENERATE OUTPUT ${SYSPROPS_OUTPUT_DIR}/${target}.classes CONTENT "${lines}")
    install(FILES ${SYSPROPS_OUTPUT_DIR}/${target}.classes DESTINATION ${SYSPROPS_INSTALL_MODULEDIR} COMPONENT sdk)
  endif()
endfunction()
