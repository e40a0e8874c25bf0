// The Windows test binaries' start: the built libraries registered for their classes in the
// registry of the machine (in the build tree's own Wine prefix under Wine), as an installer does,
// so that RoGetActivationFactory finds each class by name.
#pragma once

namespace test_support {

// Registers the component's three classes and the three JSON classes from their DLLs beside this
// program, and "ZVRpcClient_Native.RpcClient" from `rpc_client_library` there (the real client or
// the scripted fake) unless it is null; false, having said which, when one cannot be written.
bool register_classes(const wchar_t* rpc_client_library);

// main() of a test binary: registers, then runs every test and ends the process (test_process_end.h).
[[noreturn]] void register_classes_and_run_tests(int argc, char** argv, const wchar_t* rpc_client_library);

}  // namespace test_support
