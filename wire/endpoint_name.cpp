#include "wire/endpoint_name.h"

namespace zvrpc {
namespace {

template <typename Char>
bool name_characters(std::basic_string_view<Char> name) {
    for (Char c : name) {
        const bool ok = (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')) ||
                        (c >= Char('0') && c <= Char('9')) || c == Char('_') || c == Char('-') || c == Char('.');
        if (!ok) return false;
    }
    return true;
}

template <typename Char>
bool plain_token(std::basic_string_view<Char> name) {
    return !name.empty() && name.front() != Char('.') && name_characters(name);
}

}  // namespace

bool is_endpoint_name(std::u16string_view name) { return plain_token(name); }
bool is_endpoint_name(std::string_view name) { return plain_token(name); }

bool is_pipe_prefix(std::u16string_view prefix) { return name_characters(prefix); }
bool is_pipe_prefix(std::string_view prefix) { return name_characters(prefix); }

std::u16string pipe_path(std::u16string_view prefix, std::u16string_view endpoint) {
    std::u16string path(u"\\\\.\\pipe\\");
    path += prefix;
    path += endpoint;
    return path;
}

}  // namespace zvrpc
