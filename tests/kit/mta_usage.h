// Keeps the process's multithreaded apartment alive, as an application does before it activates
// anything: threads that never initialised the runtime then belong to it.
#pragma once

#include <stdexcept>

#include "windows.h"

namespace kit_tests {

class MtaUsage {
public:
    MtaUsage() {
        if (FAILED(CoIncrementMTAUsage(&m_cookie))) throw std::runtime_error("CoIncrementMTAUsage failed");
    }
    ~MtaUsage() { CoDecrementMTAUsage(m_cookie); }
    MtaUsage(const MtaUsage&) = delete;
    MtaUsage& operator=(const MtaUsage&) = delete;

private:
    CO_MTA_USAGE_COOKIE m_cookie = nullptr;
};

}  // namespace kit_tests
