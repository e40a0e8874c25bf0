# GoogleTest for the Windows build: Debian's sources (package googletest) compiled with the same
# cross toolchain; its own CMake names the targets GTest::gtest and GTest::gtest_main, as
# find_package(GTest) does on Linux.
set(SYSPROPS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for the Windows build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SYSPROPS_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its own warnings are not this project's to fail on.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
