# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS), to finish them as
# Debian's own tools would:
# - CPack 3.25 writes the -dbgsym packages' md5sums with the paths of its staging folder, which
#   dpkg --verify then reads as missing files, leaves their symbol files executable, and gives
#   them no documents: their md5sums become relative to the root, their symbol files 0644, and
#   their documents' folder a link to their package's;
# - CPack's strip keeps the compiler's .comment section in every binary, which dh_strip removes.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(OBJCOPY objcopy REQUIRED)

# The md5sums of every regular file below `tree` but DEBIAN/, as dpkg lists them.
function(write_md5sums tree)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(file MATCHES "^DEBIAN/" OR IS_SYMLINK "${tree}/${file}")
      continue()
    endif()
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${DPKG_DEB} -f "${package}" Package OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)

  if(package MATCHES "\\.ddeb$")
    file(GLOB_RECURSE symbols "${tree}/usr/lib/debug/*.debug")
    if(symbols)
      file(CHMOD ${symbols} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    string(REGEX REPLACE "-dbgsym$" "" parent "${name}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${parent}" "${tree}/usr/share/doc/${name}" SYMBOLIC)
  else()
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${tree}/usr/*")
    foreach(file IN LISTS files)
      if(IS_SYMLINK "${file}")
        continue()
      endif()
      file(READ "${file}" magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")  # an ELF file
        execute_process(COMMAND ${OBJCOPY} --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
  write_md5sums("${tree}")

  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${tree}" "${package}" OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
