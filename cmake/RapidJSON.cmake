# rapidjson_headers: RapidJSON for the service, the tests and the bench floors, with rapidjson_setup.h, the
# way they include it. Debian's rapidjson is headers alone.
add_library(rapidjson_headers INTERFACE)
target_include_directories(rapidjson_headers INTERFACE ${CMAKE_CURRENT_LIST_DIR}/rapidjson)
if(CMAKE_CROSSCOMPILING)
  sysprops_host_header_folder(rapidjson_headers FOLDER rapidjson FINDS reader.h PATHS /usr/include)
else()
  find_package(RapidJSON REQUIRED)
  target_include_directories(rapidjson_headers SYSTEM INTERFACE ${RapidJSON_INCLUDE_DIRS})
endif()
# rapidjson 1.1.0's own code stays out of clang's undefined-behaviour checks (ubsan.ignorelist says
# why), in every target that includes it; ours does not.
if(SYSPROPS_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(rapidjson_headers INTERFACE -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/rapidjson/ubsan.ignorelist)
endif()
