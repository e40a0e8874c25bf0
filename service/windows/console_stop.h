// The console's way of stopping the service: CTRL_C_EVENT, CTRL_BREAK_EVENT (what a parent
// sends to a process group it started with CREATE_NEW_PROCESS_GROUP) and CTRL_CLOSE_EVENT set
// the stop event. The process ends once the handler of a console close returns, so that one
// waits, within a bound, until the service says it has stopped.
#pragma once

#include "win32/unique_handle.h"

namespace sysprops {

class console_stop {
public:
    // One at a time. Throws std::runtime_error when the handler cannot be installed.
    console_stop();
    ~console_stop();
    console_stop(const console_stop&) = delete;
    console_stop& operator=(const console_stop&) = delete;

    // Set once the service is to stop; never reset.
    HANDLE event() const { return m_stop.get(); }

    // Lets a waiting close handler return: everything is written and closed.
    void stopped() const { ::SetEvent(m_stopped.get()); }

private:
    win32::unique_handle m_stop;
    win32::unique_handle m_stopped;
};

}  // namespace sysprops
