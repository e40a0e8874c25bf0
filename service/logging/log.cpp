#include "log.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "logging/log_stream.h"

namespace sysprops::log {
namespace {

std::atomic<int> threshold{static_cast<int>(level::info)};
std::atomic<bool> to_journal{false};

// Both tables are indexed by the value of level, so their order must follow the enum.
constexpr std::string_view names[] = {"error", "warning", "info", "debug", "trace"};
constexpr char priorities[] = {'3', '4', '6', '7', '7'};  // syslog's err, warning, info, debug

// Appends the UTC time to the millisecond and a space: "2026-01-31T12:00:00.000Z ".
void append_time(std::string& line) {
    using namespace std::chrono;
    const sys_time<milliseconds> now = floor<milliseconds>(system_clock::now());
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    line += text;
}

}  // namespace

std::optional<level> level_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == name) return static_cast<level>(i);
    }
    return std::nullopt;
}

std::string_view name_of(level l) { return names[static_cast<std::size_t>(l)]; }

void set_threshold(level l) { threshold.store(static_cast<int>(l), std::memory_order_relaxed); }

// A larger value is less severe: at info (2), warning (1) passes and debug (3) is dropped.
bool enabled(level l) { return static_cast<int>(l) <= threshold.load(std::memory_order_relaxed); }

void write_to_journal(bool yes) { to_journal.store(yes, std::memory_order_relaxed); }

void write(level l, std::string_view message) {
    if (!enabled(l)) return;
    std::string line;
    line.reserve(message.size() + 48);
    if (to_journal.load(std::memory_order_relaxed)) {
        line += '<';
        line += priorities[static_cast<std::size_t>(l)];
        line += '>';
    } else {
        append_time(line);
    }
    line += name_of(l);
    line += ": ";
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            line += escape;
        } else {
            line += c;
        }
    }
    line += '\n';
    stream::write_stderr(line);
}

}  // namespace sysprops::log
