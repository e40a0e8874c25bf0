/*
 * Turns a UTF-8 message into UTF-16, originates the error with it, then throws the code.
 */
#include "rpc_failure.h"

#include <string>

#include "comkit/failure.h"
#include "comkit/hstring.h"
#include "roerrorapi.h"

namespace zvrpc {

void fail(HRESULT code, std::string_view utf8_message) {
    std::u16string wide;
    const int size = static_cast<int>(utf8_message.size());
    // The first call only measures; given an explicit size, it adds no terminator. An empty
    // message measures 0 and leaves `wide` empty.
    if (const int units = MultiByteToWideChar(CP_UTF8, 0, utf8_message.data(), size, nullptr, 0); units > 0) {
        wide.resize(static_cast<std::size_t>(units));
        MultiByteToWideChar(CP_UTF8, 0, utf8_message.data(), size, comkit::as_writable_wcstr(wide.data()), units);
    }
    const comkit::hstring message(wide);
    RoOriginateError(code, message.get());
    comkit::throw_failure(code);  // takes the information just originated with it
}

}  // namespace zvrpc
