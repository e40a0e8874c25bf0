/*
 * Turns values and failures into JSON fragments and plain text, taking UTF-16 text through to_utf8
 * first; it returns strings and prints nothing.
 */
#include "output.h"

#include <cstdio>

#include "text.h"

namespace sysprops_cli {

std::string json_string(std::string_view utf8) {
    std::string quoted = "\"";
    for (const char c : utf8) {
        // Where char is signed, bytes of 0x80 and up are negative and would pass for control
        // characters below. As unsigned they are copied unchanged, so UTF-8 input stays UTF-8.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string json_value(const value& result) {
    struct visitor {
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(std::int32_t number) const { return std::to_string(number); }
        std::string operator()(std::uint32_t number) const { return std::to_string(number); }
        std::string operator()(const std::u16string& text) const { return json_string(to_utf8(text)); }
        std::string operator()(no_result) const { return "null"; }
    };
    return std::visit(visitor{}, result);
}

std::string hresult_text(HRESULT hresult) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hresult));
    return text;
}

std::string failure_text(const call_failure& failure) {
    const std::string message = to_utf8(failure.message);
    // Without a message, E_FAIL reads "failed (HRESULT 0x80004005)".
    return (message.empty() ? std::string("failed") : message) + " (HRESULT " + hresult_text(failure.hresult) + ")";
}

std::string failure_json(const call_failure& failure) {
    return "{\"hresult\":" + json_string(hresult_text(failure.hresult)) +
           ",\"message\":" + json_string(to_utf8(failure.message)) + "}";
}

}  // namespace sysprops_cli
