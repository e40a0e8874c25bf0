// main() of every Windows test binary: the built libraries registered for their classes, the RPC
// client's class for the library that RPC_CLIENT_LIBRARY names (a wide string literal: the real
// client or the scripted fake) where the binary calls the component, then the tests.
#include "class_registration.h"

#if !defined(RPC_CLIENT_LIBRARY)
#define RPC_CLIENT_LIBRARY nullptr
#endif

int main(int argc, char** argv) {
    test_support::register_classes_and_run_tests(argc, argv, RPC_CLIENT_LIBRARY);
}
