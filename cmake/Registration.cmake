# Writes a registration file beside the libraries: one line per runtime class, "ClassName=library",
# the library named relative to the file's own folder. The runtime reads every *.classes file of
# its class registry folders.
function(winrt_register_classes target)
  set(lines "# Runtime classes of $<TARGET_FILE_NAME:${target}>\n")
  foreach(class_name IN LISTS ARGN)
    string(APPEND lines "${class_name}=$<TARGET_FILE_NAME:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${SYSPROPS_OUTPUT_DIR}/${target}.classes CONTENT "${lines}")
  install(FILES ${SYSPROPS_OUTPUT_DIR}/${target}.classes DESTINATION ${SYSPROPS_INSTALL_MODULEDIR} COMPONENT sdk)
endfunction()
