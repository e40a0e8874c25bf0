# End-to-end: the component and the real RPC client against the simulated service, beside socket
# floors with the same frames. Included by bench/CMakeLists.txt.
find_package(Threads REQUIRED)

sysprops_add_benchmark(e2e_bench
  SOURCES
    e2e/main.cpp
    e2e/socket_floor.cpp
  LIBS comkit winrt_runtime sysprops_headers zv_rpc_client_interface sysprops_wire service_child Threads::Threads)
target_include_directories(e2e_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
# Everything a call goes through is loaded at run time from the bin folder.
add_dependencies(e2e_bench SystemPropertiesNativeSDK ZVRpcClient_Native sysprops-service windows_data_json)
