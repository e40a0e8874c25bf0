#include "win32/error_text.h"

#include <memory>
#include <string_view>

#include "win32/text.h"

namespace win32 {
namespace {

struct local_free {
    void operator()(wchar_t* memory) const noexcept { ::LocalFree(memory); }
};

}  // namespace

std::string error_text(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, local_free> owned(text);
    std::wstring_view found(text, text ? length : 0);
    // The system ends its texts with a full stop and a line break.
    while (!found.empty() && std::wstring_view(L"\r\n. ").find(found.back()) != std::wstring_view::npos) {
        found.remove_suffix(1);
    }
    const std::string number = "error " + std::to_string(error);
    return found.empty() ? number : narrow(found) + " (" + number + ")";
}

}  // namespace win32
