/*
 * Finds the width for wrapped help and the words of the command line as UTF-8, with one branch for
 * Windows and one for other systems. The width falls from COLUMNS to the terminal window and then
 * to a fixed 80, each step taken when the one before gives nothing usable.
 */
#include "console.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "operations.h"

#if defined(_WIN32)
#include <shellapi.h>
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
    // Zero tells terminal_columns that standard output has no known width, as when it goes to a
    // pipe.
    return 0;
}

}  // namespace

std::size_t terminal_columns() noexcept {
    if (const char* columns = std::getenv("COLUMNS")) {
        const std::string_view text = columns;
        std::size_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be a positive number: "120" is taken, while "120x", "0" and an empty
        // value fall through to the window.
        if (error == std::errc{} && end == text.data() + text.size() && number > 0) return number;
    }
    const std::size_t columns = window_columns();
    return columns > 0 ? columns : 80;
}

#if defined(_WIN32)
std::vector<std::string> command_line_words(int, char**) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return {};
    // Frees the array on the throw below as well as on return.
    struct release {
        LPWSTR* words;
        ~release() { LocalFree(words); }
    } owner{words};
    std::vector<std::string> utf8;
    for (int i = 0; i < count; ++i) {
        const int length = lstrlenW(words[i]);
        // An empty word skips the conversion, which rejects a length of 0 and would make it look
        // like invalid text.
        const int bytes =
            length ? WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, words[i], length, nullptr, 0, nullptr, nullptr)
                   : 0;
        // WC_ERR_INVALID_CHARS makes a lone surrogate yield 0 bytes rather than a replacement
        // character.
        if (length && bytes <= 0) {
            throw usage_error{"argument " + std::to_string(i) +
                              " holds a lone UTF-16 surrogate; arguments must be text"};
        }
        std::string word(static_cast<std::size_t>(bytes), '\0');
        if (bytes)
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, words[i], length, word.data(), bytes, nullptr, nullptr);
        utf8.push_back(std::move(word));
    }
    return utf8;
}
#else
std::vector<std::string> command_line_words(int argc, char** argv) { return {argv, argv + argc}; }
#endif

}  // namespace sysprops_cli
