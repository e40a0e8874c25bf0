# A test that the library's dynamic symbol table holds the named functions (and, with EXACT,
# nothing else).
function(add_exports_test name target)
  cmake_parse_arguments(ARG "EXACT" "" "FUNCTIONS" ${ARGN})
  string(REPLACE ";" "," functions "${ARG_FUNCTIONS}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DEXPECTED=${functions} -DEXACT=${ARG_EXACT}
            $<$<BOOL:${WIN32}>:-DOBJDUMP=${CMAKE_OBJDUMP}> -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckExports.cmake)
endfunction()
