# A target of headers alone: an INTERFACE library whose folders are on its users' include path
# in the build tree, and which the SDK's CMake package exports as SystemPropertiesNativeSDK::<name>
# (the alias of the same name serves a project that adds this one as a subdirectory).
#   sysprops_header_library(target
#     EXPORT_NAME name             its name in the package
#     FOLDERS folder...            its include folders in the build tree
#     [INSTALL_DESTINATION dir]    where their contents are installed, its include folder once
#                                  installed (default: the SDK's include folder)
#     [NOT_INSTALLED]              the folders' contents are not installed (the target still is)
#     [LINK target...])            what its users need with it
function(sysprops_header_library target)
  cmake_parse_arguments(ARG "NOT_INSTALLED" "EXPORT_NAME;INSTALL_DESTINATION" "FOLDERS;LINK" ${ARGN})
  if(NOT ARG_EXPORT_NAME OR NOT ARG_FOLDERS)
    message(FATAL_ERROR "sysprops_header_library(${target}) needs EXPORT_NAME and FOLDERS")
  endif()
  if(NOT ARG_INSTALL_DESTINATION)
    set(ARG_INSTALL_DESTINATION ${SYSPROPS_INSTALL_INCLUDEDIR})
  endif()
  add_library(${target} INTERFACE)
  foreach(folder IN LISTS ARG_FOLDERS)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/${folder}>)
  endforeach()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${ARG_INSTALL_DESTINATION}>)
  target_link_libraries(${target} INTERFACE ${ARG_LINK})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME})
  add_library(SystemPropertiesNativeSDK::${ARG_EXPORT_NAME} ALIAS ${target})
  install(TARGETS ${target} EXPORT SystemPropertiesNativeSDKTargets)
  if(NOT ARG_NOT_INSTALLED)
    foreach(folder IN LISTS ARG_FOLDERS)
      install(DIRECTORY ${folder}/ DESTINATION ${ARG_INSTALL_DESTINATION} COMPONENT sdk)
    endforeach()
  endif()
endfunction()

# For a cross build, a library of headers alone that the host has installed (Debian's rapidjson,
# CLI11), the same for every target: the cross compiler sees its one folder through a link in the
# build tree. The cross build's find root hides the host's copy, and the host's include folder
# would put its C library before the target's.
#   sysprops_host_header_folder(target FOLDER name FINDS file PATHS folder...)
# adds <build>/host-headers/<target>, holding a link FOLDER to the host's FOLDER in the first of
# PATHS that has FOLDER/FINDS, to the SYSTEM include folders of `target`.
function(sysprops_host_header_folder target)
  cmake_parse_arguments(ARG "" "FOLDER;FINDS" "PATHS" ${ARGN})
  find_path(SYSPROPS_HOST_${target} ${ARG_FOLDER}/${ARG_FINDS} PATHS ${ARG_PATHS} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(linked ${PROJECT_BINARY_DIR}/host-headers/${target})
  file(MAKE_DIRECTORY ${linked})
  file(CREATE_LINK ${SYSPROPS_HOST_${target}}/${ARG_FOLDER} ${linked}/${ARG_FOLDER} SYMBOLIC)
  target_include_directories(${target} SYSTEM INTERFACE ${linked})
endfunction()
