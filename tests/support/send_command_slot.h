// The RPC client's SendCommand as an application reaches it: by its slot in the vtable of the
// client's statics, not through a declaration of ours.
#pragma once

#include <cstddef>

#include "windows.h"
#include "winstring.h"

namespace test_support {

inline HRESULT send_command_by_slot(void* statics, HSTRING endpoint_name, HSTRING service_name, UINT32 command_id,
                                    HSTRING request_text, HSTRING* response_text, INT32* result_code) {
    using send_command_slot =
        HRESULT(STDMETHODCALLTYPE*)(void* self, HSTRING, HSTRING, UINT32, HSTRING, HSTRING*, INT32*);
    constexpr std::size_t send_command_slot_index = 7;  // IInspectable's 6, then the reserved slot
    void* const* vtable = *static_cast<void* const* const*>(statics);
    const auto send_command = reinterpret_cast<send_command_slot>(vtable[send_command_slot_index]);
    return send_command(statics, endpoint_name, service_name, command_id, request_text, response_text, result_code);
}

}  // namespace test_support
