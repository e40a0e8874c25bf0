#include "win32/unique_handle.h"

#include <stdexcept>

#include "win32/error_text.h"

namespace win32 {

unique_handle make_event() {
    unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) throw std::runtime_error("cannot create an event: " + last_error_text());
    return event;
}

}  // namespace win32
