// An eventfd as a flag that pollers watch: readable once raised, and from then on (nobody reads
// it), so that every thread that polls it sees the one event.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "wire/unix/unique_fd.h"

namespace sysprops {

// A new one, not raised. Throws std::runtime_error when the system gives none.
inline zvrpc::unique_fd make_event() {
    zvrpc::unique_fd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event) throw std::runtime_error("cannot create an event descriptor");
    return event;
}

// Safe from any thread, and from a signal handler.
inline void raise_event(int event) noexcept {
    const std::uint64_t one = 1;
    (void)!::write(event, &one, sizeof one);
}

}  // namespace sysprops
