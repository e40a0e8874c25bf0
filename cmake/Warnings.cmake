# The project's own warnings, linked PRIVATE by each of its targets and never exported, so that
# a consumer's flags stay its own. Whether a warning fails the build is the build's choice:
# the presets set CMAKE_COMPILE_WARNING_AS_ERROR, and --compile-no-warning-as-error undoes it.
add_library(sysprops_warnings INTERFACE)
target_compile_options(sysprops_warnings INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(sysprops_warnings INTERFACE "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/gcc12_string_restrict.h")
endif()

if(SYSPROPS_SANITIZE)
  add_compile_options(-fsanitize=${SYSPROPS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SYSPROPS_SANITIZE})
endif()
