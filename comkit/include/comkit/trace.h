// The opt-in trace: SYSPROPS_TRACE names the channels (a comma-separated list of activation,
// rpc, json, failure, or all) whose events a module writes to stderr, one line each. Each
// module reads the setting once; with it unset, asking whether a channel is on costs one
// relaxed load.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wide_text.h"
#include "windows.h"
#include "winstring.h"

namespace comkit::trace {

enum class channel : std::uint32_t { activation = 1u << 0, rpc = 1u << 1, json = 1u << 2, failure = 1u << 3 };

inline constexpr std::string_view channel_name(channel c) noexcept {
    switch (c) {
        case channel::activation: return "activation";
        case channel::rpc: return "rpc";
        case channel::json: return "json";
        case channel::failure: return "failure";
    }
    return "?";
}

// The channels that a setting names; unknown names are ignored.
inline constexpr std::uint32_t parse_channels(std::string_view setting) noexcept {
    std::uint32_t bits = 0;
    while (!setting.empty()) {
        const std::size_t comma = setting.find(',');
        const std::string_view name = setting.substr(0, comma);
        if (name == "all") bits |= 0xFu;
        for (const channel c : {channel::activation, channel::rpc, channel::json, channel::failure}) {
            if (name == channel_name(c)) bits |= static_cast<std::uint32_t>(c);
        }
        setting = comma == std::string_view::npos ? std::string_view() : setting.substr(comma + 1);
    }
    return bits;
}

namespace detail {

inline constexpr std::uint32_t unread = 1u << 31;
inline std::atomic<std::uint32_t> channels{unread};

// Two threads may both read the setting first; they find the same value.
inline std::uint32_t read_setting() noexcept {
    const char* setting = std::getenv("SYSPROPS_TRACE");
    const std::uint32_t bits = setting ? parse_channels(setting) : 0;
    channels.store(bits, std::memory_order_relaxed);
    return bits;
}

}  // namespace detail

inline bool on(channel c) noexcept {
    std::uint32_t bits = detail::channels.load(std::memory_order_relaxed);
    if (bits & detail::unread) [[unlikely]]
        bits = detail::read_setting();
    return (bits & static_cast<std::uint32_t>(c)) != 0;
}

// Writes "sysprops-trace <channel> <who>: <text>" as one write, so that lines of several
// threads do not mix. Call it only when on(c) said yes.
inline void line(channel c, std::string_view who, std::string_view text) noexcept {
    try {
        std::string out = "sysprops-trace ";
        out.append(channel_name(c)).append(" ").append(who).append(": ").append(text).append("\n");
        std::fwrite(out.data(), 1, out.size(), stderr);
    } catch (...) {}
}

// UTF-16 text for a trace line; ill-formed text becomes U+FFFD.
inline std::string utf8(std::u16string_view text) {
    std::string out;
    const int size = static_cast<int>(text.size());
    if (const int bytes = WideCharToMultiByte(CP_UTF8, 0, as_wcstr(text), size, nullptr, 0, nullptr, nullptr);
        bytes > 0) {
        out.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, as_wcstr(text), size, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

inline std::string utf8(HSTRING text) {
    UINT32 length = 0;
    const WCHAR* buffer = WindowsGetStringRawBuffer(text, &length);
    return utf8(as_u16string_view(buffer, length));
}

inline std::string hex(HRESULT code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08X", static_cast<unsigned>(code));
    return digits;
}

}  // namespace comkit::trace
