// Ends the services that a test started when the test process itself dies: a crash or a
// sanitizer's report skips every destructor, and a service left running would keep the test's
// output pipe open, so that whoever reads it waits forever.
#pragma once

#include <sys/types.h>

namespace test_support {

// Installs the handlers once per process: fatal signals and the sanitizers' death callback.
void install_crash_reaper();

// Processes to kill should this process die; a bounded set, safe to read from a signal handler.
void reap_on_crash(pid_t pid);
void forget_on_crash(pid_t pid);

}  // namespace test_support
