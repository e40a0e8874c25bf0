// Whether the platform under test has the stand-in's test functions (live strings and objects,
// fault injection). Windows' own runtime has none: tests that need them are built on Linux only.
#pragma once

#if defined(_WIN32)
#define PLATFORM_TEST_HOOKS 0
#else
#define PLATFORM_TEST_HOOKS 1
#include "platform_testing.h"
#endif
