#include "service_error.h"

#include <charconv>
#include <new>

#include "comkit/wide_text.h"

namespace sysprops::channel {

std::u16string service_error_name(INT32 code) {
    const std::uint32_t offset = static_cast<std::uint32_t>(code) - 0x20000001u;
    if (offset <= 8) return std::u16string(service_error_names[offset + 1]);
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return std::u16string(digits, written);
}

void ThrowServiceError(INT32 code) {
    const std::u16string name = service_error_name(code);
    const int length = static_cast<int>(name.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, comkit::as_wcstr(name.data()), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) throw std::bad_alloc();
    std::string message(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, comkit::as_wcstr(name.data()), length, message.data(), bytes, nullptr, nullptr);
    throw named_failure(std::move(message));
}

}  // namespace sysprops::channel
