// The listener's types on Unix: a listening Unix socket, and a descriptor that says when to stop.
#pragma once

#include "socket_endpoint.h"

namespace sysprops {

using listening_endpoint = socket_endpoint;

// A descriptor that becomes readable once the service is to stop (an eventfd, a signalfd); it
// is never read.
using stop_event = int;

}  // namespace sysprops
