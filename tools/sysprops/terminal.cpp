/*
 * Finds the width for wrapped text by trying the COLUMNS variable, then the console or terminal,
 * then falling back to 80. window_columns reports 0 for an unknown width, which terminal_columns
 * turns into the fallback.
 */
#include "terminal.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace sysprops_cli {
namespace {

std::size_t window_columns() noexcept {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
#else
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
#endif
    return 0;
}

}  // namespace

std::size_t terminal_columns() noexcept {
    if (const char* columns = std::getenv("COLUMNS")) {
        const std::string_view text = columns;
        std::size_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole variable must be a positive number: "120" counts, while "120x", "0" and an
        // empty value are passed over.
        if (error == std::errc{} && end == text.data() + text.size() && number > 0) return number;
    }
    const std::size_t columns = window_columns();
    return columns > 0 ? columns : 80;
}

}  // namespace sysprops_cli
