#include "log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace sysprops::log {
namespace {

std::atomic<int> threshold{static_cast<int>(level::info)};
std::atomic<bool> to_journal{false};

constexpr std::string_view names[] = {"error", "warning", "info", "debug", "trace"};
constexpr char priorities[] = {'3', '4', '6', '7', '7'};  // syslog's err, warning, info, debug

void append_time(std::string& line) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::gmtime_r(&now.tv_sec, &parts);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + n, sizeof text - n, ".%03ldZ ", now.tv_nsec / 1'000'000);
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

bool enabled(level l) { return static_cast<int>(l) <= threshold.load(std::memory_order_relaxed); }

void write_to_journal(bool yes) { to_journal.store(yes, std::memory_order_relaxed); }

bool stderr_is_journal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat status {};
    return ::fstat(STDERR_FILENO, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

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
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to log must not stop the service
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace sysprops::log
