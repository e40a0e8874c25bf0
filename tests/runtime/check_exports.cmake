# Proves that the runtime exports every platform function under its C name, and no C++ symbol.
cmake_policy(SET CMP0057 NEW)  # IN_LIST
set(platform_functions
  WindowsCreateString WindowsCreateStringReference WindowsDeleteString WindowsDuplicateString
  WindowsGetStringRawBuffer WindowsGetStringLen WindowsIsStringEmpty WindowsCompareStringOrdinal
  WindowsStringHasEmbeddedNull SysAllocString SysAllocStringLen SysFreeString SysStringLen
  RoInitialize RoUninitialize RoGetActivationFactory RoActivateInstance RoRegisterActivationFactories
  RoRevokeActivationFactories CoIncrementMTAUsage CoDecrementMTAUsage CoCreateFreeThreadedMarshaler
  CoTaskMemAlloc CoTaskMemFree GetErrorInfo SetErrorInfo GetRestrictedErrorInfo SetRestrictedErrorInfo
  RoOriginateError RoOriginateLanguageException LoadLibraryExW GetProcAddress FreeLibrary GetLastError
  SetLastError MultiByteToWideChar WideCharToMultiByte
  PlatformTest_FailNthCall PlatformTest_ClearFaults PlatformTest_CallCount PlatformTest_OnCall
  PlatformTest_LiveStrings PlatformTest_LiveObjects PlatformTest_ObjectCreated PlatformTest_ObjectDestroyed
  PlatformTest_ResetApartments PlatformTest_ReloadClassRegistry)

execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(failures "")
foreach(name IN LISTS platform_functions)
  if(NOT name IN_LIST exported)
    string(APPEND failures "missing export: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(name MATCHES "^_Z")
    string(APPEND failures "C++ symbol exported: ${name}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH exported count)
message(STATUS "${count} exported symbols, every platform function among them")
