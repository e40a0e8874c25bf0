// A thread_local that a loaded library reads on every call. Where the system gives a library
// room in the threads' static TLS block (ELF), it goes there, so that reading it is one load
// rather than a call that finds the library's block; mingw-w64's emulated TLS is left as it is.
// Only for a few small, trivially destructible values (a pointer, an index).
#pragma once

#if defined(__ELF__)
#define COMKIT_THREAD_SLOT __attribute__((tls_model("initial-exec")))
#else
#define COMKIT_THREAD_SLOT
#endif
