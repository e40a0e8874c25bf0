# A library's runtime classes, named once, in its CMakeLists, and written out in every form that
# needs them, so that none can name a class the library lacks or miss one it has:
# - a header of the names (registered_classes/<target>.h, through <target>_registered_classes),
#   against which the library's own class table is checked at compile time;
# - on Linux, a registration file beside the libraries: one line per class, "ClassName=library",
#   the library named relative to the file's own folder. The runtime reads every *.classes file of
#   its class registry folders;
# - on Windows, the target's WINRT_ACTIVATABLE_CLASSES, from which the registration-free
#   activation manifests below are written.
# A library whose classes the runtime knows itself (Windows.Data.Json) has no registration file.
#   winrt_register_classes(target CLASSES class... [NO_REGISTRATION_FILE])
function(winrt_register_classes target)
  cmake_parse_arguments(ARG "NO_REGISTRATION_FILE" "" "CLASSES" ${ARGN})
  set_property(TARGET ${target} PROPERTY WINRT_ACTIVATABLE_CLASSES ${ARG_CLASSES})

  set(folder ${PROJECT_BINARY_DIR}/generated)
  string(MAKE_C_IDENTIFIER "${target}" name_space)
  set(names "")
  foreach(class_name IN LISTS ARG_CLASSES)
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

  if(NOT WIN32 AND NOT ARG_NO_REGISTRATION_FILE)
    set(lines "# Runtime classes of $<TARGET_FILE_NAME:${target}>\n")
    foreach(class_name IN LISTS ARG_CLASSES)
      string(APPEND lines "${class_name}=$<TARGET_FILE_NAME:${target}>\n")
    endforeach()
    file(GENERATE OUTPUT ${SYSPROPS_OUTPUT_DIR}/${target}.classes CONTENT "${lines}")
    install(FILES ${SYSPROPS_OUTPUT_DIR}/${target}.classes DESTINATION ${SYSPROPS_INSTALL_MODULEDIR} COMPONENT sdk)
  endif()
endfunction()

# The classes that `library` registers; a library without any is a mistake of the caller's.
function(winrt_classes_of out_var library)
  get_target_property(classes ${library} WINRT_ACTIVATABLE_CLASSES)
  if(NOT classes)
    message(FATAL_ERROR "${library} registers no runtime class (winrt_register_classes)")
  endif()
  set(${out_var} "${classes}" PARENT_SCOPE)
endfunction()

# Registration-free activation on Windows: an application's manifest names, inside one
# <file name="X.dll"> per library (found in the application's own folder), every class that the
# library registers. Every class of ours is agile, so each is served in both apartments.
function(winrt_manifest_files out_var)
  set(text "")
  foreach(library IN LISTS ARGN)
    winrt_classes_of(classes ${library})
    string(APPEND text "  <file name=\"$<TARGET_FILE_NAME:${library}>\">\n")
    foreach(class_name IN LISTS classes)
      string(APPEND text "    <activatableClass name=\"${class_name}\" threadingModel=\"both\" "
                         "xmlns=\"urn:schemas-microsoft-com:winrt.v1\"/>\n")
    endforeach()
    string(APPEND text "  </file>\n")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes an application manifest: the application's identity and the <file> elements of `LIBRARIES`.
#   winrt_write_application_manifest(output NAME name VERSION a.b.c.d LIBRARIES target...)
function(winrt_write_application_manifest output)
  cmake_parse_arguments(ARG "" "NAME;VERSION" "LIBRARIES" ${ARGN})
  winrt_manifest_files(files ${ARG_LIBRARIES})
  file(GENERATE OUTPUT ${output} CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>
<assembly manifestVersion=\"1.0\" xmlns=\"urn:schemas-microsoft-com:asm.v1\">
  <assemblyIdentity type=\"win32\" name=\"${ARG_NAME}\" version=\"${ARG_VERSION}\"/>
${files}</assembly>
")
endfunction()

# Embeds in the program `target` its application manifest (resource 1 of type RT_MANIFEST), which
# names `LIBRARIES` for their classes: the program activates them with no registry key.
#   winrt_embed_activation_manifest(target LIBRARIES target...)
function(winrt_embed_activation_manifest target)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe.manifest)
  winrt_write_application_manifest(${manifest} NAME "SystemPropertiesNativeSDK.${target}"
    VERSION "${SYSPROPS_WINDOWS_VERSION}" LIBRARIES ${ARG_LIBRARIES})
  sysprops_windows_resource(${target} manifest "1 24 \"${manifest}\"\n" DEPENDS ${manifest})
endfunction()

# A packaged application declares the same classes in its package manifest: one in-process server
# extension per library, its DLL by its path in the package.
function(winrt_package_extensions out_var)
  set(text "")
  foreach(library IN LISTS ARGN)
    winrt_classes_of(classes ${library})
    string(APPEND text "  <Extension Category=\"windows.activatableClass.inProcessServer\">\n"
                       "    <InProcessServer>\n"
                       "      <Path>$<TARGET_FILE_NAME:${library}></Path>\n")
    foreach(class_name IN LISTS classes)
      string(APPEND text "      <ActivatableClass ActivatableClassId=\"${class_name}\" ThreadingModel=\"both\"/>\n")
    endforeach()
    string(APPEND text "    </InProcessServer>\n"
                       "  </Extension>\n")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
