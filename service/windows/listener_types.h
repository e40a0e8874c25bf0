// The listener's types on Windows: the service's named pipe, and an event that says when to stop.
#pragma once

#include <windows.h>

#include "pipe_endpoint.h"

namespace sysprops {

using listening_endpoint = pipe_endpoint;

// A manual-reset event, set once the service is to stop.
using stop_event = HANDLE;

}  // namespace sysprops
