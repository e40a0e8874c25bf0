// Releases references to this library's containers without recursion. SetNamedValue can nest
// objects as deeply as memory allows; releasing the outermost one would otherwise release every
// level from inside the one above it and overflow the stack. Instead, while one release runs on
// a thread, the containers that it frees hand their values to a queue that it drains.
#pragma once

#include "comkit/com_ptr.h"
#include "model/node.h"

namespace platform::json {

// Releases `value`; `is_own_container` says that it is one of this library's objects or arrays.
void release_value(comkit::com_ptr<abi::IJsonValue>& value, bool is_own_container) noexcept;

}  // namespace platform::json
