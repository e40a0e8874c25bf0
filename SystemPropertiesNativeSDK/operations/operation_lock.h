// The exclusive lock of an operation object, the one thing of it that differs by platform. On
// Windows it is the system's slim reader/writer lock: pointer-sized, nothing to create or
// destroy, no kernel object. Elsewhere std::mutex serves.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace sysprops::operations {

#if defined(_WIN32)
class operation_lock {
public:
    operation_lock() noexcept = default;
    operation_lock(const operation_lock&) = delete;
    operation_lock& operator=(const operation_lock&) = delete;

    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
#else
using operation_lock = std::mutex;
#endif

}  // namespace sysprops::operations
