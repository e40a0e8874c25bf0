# Builds the Windows SDK archive with cpack, lists it and checks it (run with cmake -P):
#   -DCPACK=cpack -DCONFIG=<build>/CPackConfig.cmake -DWORK=<empty folder of the test's own>
#   -DNAME=<archive's name, without .zip> -DVERSION=a.b.c -DCOMPANY=<CompanyName> -DOBJDUMP=<objdump>
#   -DCXX=<the target's C++ compiler>
#   [-DWINMD=ON: the build writes metadata, which the archive must carry]
# The archive holds exactly the SDK's layout (windows-sdk/README.md) and nothing of the Linux
# install; its headers compile with nothing else on the include path; every DLL and EXE carries a
# version resource with the project's version; the shipped manifests name the same classes, for
# DLLs that the archive holds.
cmake_policy(SET CMP0057 NEW)  # IN_LIST

set(failures "")
macro(fail text)
  string(APPEND failures "${text}\n")
endmacro()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -G ZIP -B ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE cpack_output ERROR_VARIABLE cpack_output)
set(archive ${WORK}/${NAME}.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${archive})
  message(FATAL_ERROR "cpack did not make ${archive}:\n${cpack_output}")
endif()

# The listing: every file below the archive's one top folder.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${archive}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(files "")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "" OR entry MATCHES "/$")
    continue()
  endif()
  if(NOT entry MATCHES "^${NAME}/(.+)$")
    fail("outside the top folder ${NAME}/: ${entry}")
    continue()
  endif()
  list(APPEND files "${CMAKE_MATCH_1}")
endforeach()
list(SORT files)
list(JOIN files "\n  " shown)
message(STATUS "${NAME}.zip:\n  ${shown}")

set(component Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK)
set(expected
  LICENSE
  README.md
  bin/${component}.dll
  bin/ZVRpcClient_Native.dll
  bin/sysprops.exe
  bin/sysprops-service.exe
  include/${component}.h
  include/ZVRpcClient_Native.h
  include/winrt_async_operation.h
  include/winrt_signature.h
  manifests/SystemPropertiesNativeSDK.manifest
  manifests/sample-application.exe.manifest
  manifests/package-extensions.xml
  profiles/sample-device.json
  wine/Windows.Data.Json.dll)
if(WINMD)
  list(APPEND expected winmd/${component}.winmd winmd/ZVRpcClient_Native.winmd)
endif()
foreach(file IN LISTS expected)
  if(NOT file IN_LIST files)
    fail("missing: ${file}")
  endif()
endforeach()
foreach(file IN LISTS files)
  if(file IN_LIST expected)
    continue()
  endif()
  if(file MATCHES "\\.classes$|\\.pc$|bash-completion|/cmake/|\\.cmake$|\\.a$|\\.so|/man/|systemd")
    fail("of the Linux install: ${file}")
  else()
    fail("not part of the SDK's layout: ${file}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${archive}")
endif()
set(root ${WORK}/${NAME})

# The headers as an application includes them, with only the archive's include/ for ours.
file(WRITE ${WORK}/consumer.cpp "#include \"${component}.h\"\n#include \"ZVRpcClient_Native.h\"\n")
execute_process(COMMAND ${CXX} -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I ${root}/include ${WORK}/consumer.cpp
  RESULT_VARIABLE status ERROR_VARIABLE compiler_output)
if(NOT status EQUAL 0)
  fail("the headers of include/ do not compile on their own:\n${compiler_output}")
endif()

# UTF-16LE of `text`, as lower-case hex digits.
function(utf16_hex out_var text)
  string(HEX "${text}" bytes)
  string(REGEX REPLACE "(..)" "\\100" units "${bytes}")
  set(${out_var} "${units}" PARENT_SCOPE)
endfunction()

# The value of the version resource's string `key` (VS_VERSIONINFO: the key's UTF-16 text, its
# terminator, padding to four bytes, then the value up to its terminator), in `rsrc`, the hex of
# the .rsrc section.
function(version_string out_var rsrc key)
  utf16_hex(key_hex "${key}")
  string(REGEX MATCH "${key_hex}0000(0000)?((([0-9a-f][1-9a-f]|[1-9a-f][0-9a-f])00)+)0000" found "${rsrc}")
  set(value "")
  if(found)
    string(REGEX REPLACE "(..)00" "\\1" ascii_hex "${CMAKE_MATCH_2}")
    string(LENGTH "${ascii_hex}" length)
    math(EXPR last "${length} - 2")
    foreach(at RANGE 0 ${last} 2)
      string(SUBSTRING "${ascii_hex}" ${at} 2 unit)
      math(EXPR code "0x${unit}")
      string(ASCII ${code} character)
      string(APPEND value "${character}")
    endforeach()
  endif()
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

# A 32-bit little-endian number of the version's fixed part, as "high.low" of its two halves.
function(version_halves out_var little_endian_hex)
  string(SUBSTRING "${little_endian_hex}" 0 2 b0)
  string(SUBSTRING "${little_endian_hex}" 2 2 b1)
  string(SUBSTRING "${little_endian_hex}" 4 2 b2)
  string(SUBSTRING "${little_endian_hex}" 6 2 b3)
  math(EXPR high "0x${b3}${b2}")
  math(EXPR low "0x${b1}${b0}")
  set(${out_var} "${high}.${low}" PARENT_SCOPE)
endfunction()

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _ "${VERSION}")
set(four_numbers "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")
foreach(file IN LISTS files)
  if(NOT file MATCHES "\\.(dll|exe)$")
    continue()
  endif()
  get_filename_component(file_name ${file} NAME)
  # objdump's resource directory: RT_VERSION (16) among its types, the entries indented once.
  execute_process(COMMAND ${OBJDUMP} -p ${root}/${file} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  string(REGEX MATCH "The \\.rsrc Resource Directory section:\n[^R]*Resources start at[^\n]*" directory "${headers}")
  if(NOT status EQUAL 0 OR NOT directory MATCHES "\n[0-9a-f]+   Entry: ID: 0x000010,")
    fail("${file}: no version resource (RT_VERSION) in objdump's resource directory")
    continue()
  endif()
  string(REPLACE "\n" "\n    " directory "${directory}")
  message(STATUS "${file} (objdump -p):\n    ${directory}")

  # The .rsrc section's bytes, where objdump's section table places them in the file.
  execute_process(COMMAND ${OBJDUMP} -h ${root}/${file} OUTPUT_VARIABLE sections)
  if(NOT sections MATCHES "\n *[0-9]+ \\.rsrc +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
    fail("${file}: no .rsrc section")
    continue()
  endif()
  math(EXPR size "0x${CMAKE_MATCH_1}")
  math(EXPR offset "0x${CMAKE_MATCH_2}")
  file(READ ${root}/${file} rsrc OFFSET ${offset} LIMIT ${size} HEX)
  # VS_FIXEDFILEINFO: its signature 0xFEEF04BD, the structure's version, then the file's and the
  # product's version, each in two numbers of 32 bits.
  string(REGEX MATCH "bd04effe00000100(........)(........)(........)(........)" fixed "${rsrc}")
  if(NOT fixed)
    fail("${file}: the version resource has no fixed file information")
    continue()
  endif()
  set(file_ms ${CMAKE_MATCH_1})
  set(file_ls ${CMAKE_MATCH_2})
  set(product_ms ${CMAKE_MATCH_3})
  set(product_ls ${CMAKE_MATCH_4})
  version_halves(a ${file_ms})
  version_halves(b ${file_ls})
  version_halves(c ${product_ms})
  version_halves(d ${product_ls})
  if(NOT "${a}.${b}" STREQUAL four_numbers OR NOT "${c}.${d}" STREQUAL four_numbers)
    fail("${file}: file version ${a}.${b} and product version ${c}.${d}, not ${four_numbers}")
  endif()
  set(strings "")
  foreach(key ProductName ProductVersion FileVersion CompanyName FileDescription OriginalFilename)
    version_string(value "${rsrc}" ${key})
    string(APPEND strings "${key}=\"${value}\" ")
    set(value_${key} "${value}")
  endforeach()
  message(STATUS "${file}: version ${a}.${b}; ${strings}")
  if(NOT value_ProductName STREQUAL "SystemPropertiesNativeSDK" OR NOT value_ProductVersion STREQUAL VERSION
     OR NOT value_FileVersion STREQUAL VERSION OR NOT value_CompanyName STREQUAL COMPANY
     OR NOT value_OriginalFilename STREQUAL file_name OR value_FileDescription STREQUAL "")
    fail("${file}: the version resource's strings are not the project's: ${strings}")
  endif()
endforeach()

# The shipped manifests: the same classes in each, served in both apartments, by DLLs in bin/,
# and none of the system's own (Windows serves Windows.Data.Json itself).
function(names_in out_var file pattern)
  file(READ ${root}/manifests/${file} text)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  set(names "")
  foreach(match IN LISTS found)
    string(REGEX REPLACE "${pattern}" "\\1" name "${match}")
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
names_in(fragment SystemPropertiesNativeSDK.manifest "<activatableClass name=\"([^\"]+)\" threadingModel=\"both\"")
names_in(sample sample-application.exe.manifest "<activatableClass name=\"([^\"]+)\" threadingModel=\"both\"")
names_in(package package-extensions.xml "ActivatableClassId=\"([^\"]+)\" ThreadingModel=\"both\"")
names_in(dlls SystemPropertiesNativeSDK.manifest "<file name=\"([^\"]+)\">")
names_in(package_dlls package-extensions.xml "<Path>([^<]+)</Path>")
set(classes
  ${component}.GetSubscriptionsResponseEx
  ${component}.SystemPropertiesHelperNative
  ${component}.SystemPropertiesServiceNativeErrorsEx
  ZVRpcClient_Native.RpcClient)
list(SORT classes)
foreach(list_name fragment sample package)
  if(NOT "${${list_name}}" STREQUAL "${classes}")
    list(JOIN ${list_name} ", " named)
    fail("the ${list_name} manifest names ${named}, not each class of the component and the RPC client once")
  endif()
endforeach()
if(NOT "${dlls}" STREQUAL "${package_dlls}")
  fail("the manifests name different DLLs: ${dlls} and ${package_dlls}")
endif()
foreach(dll IN LISTS dlls)
  if(NOT "bin/${dll}" IN_LIST files)
    fail("a manifest names ${dll}, which is not in bin/")
  endif()
endforeach()
foreach(file SystemPropertiesNativeSDK.manifest sample-application.exe.manifest package-extensions.xml)
  file(READ ${root}/manifests/${file} text)
  if(text MATCHES "Windows\\.Data\\.Json")
    fail("manifests/${file} names Windows.Data.Json, which Windows serves itself")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${archive}:\n${failures}")
endif()
list(LENGTH files count)
message(STATUS "${count} files in the SDK's layout; a version resource in every DLL and EXE")
