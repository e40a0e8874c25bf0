// The service's log: one line per event on stderr, where a terminal, a file or journald reads
// it. Under journald each line starts with its syslog priority ("<4>"), so that the journal
// keeps the level; elsewhere with the time and the level's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sysprops::log {

// From the most to the least severe. Requests texts are written at `trace` only: a client's
// arguments may be private.
enum class level { error, warning, info, debug, trace };

std::optional<level> level_named(std::string_view name);  // "error" ... "trace"
std::string_view name_of(level l);

// Lines less severe than this are dropped; `info` until set.
void set_threshold(level l);
bool enabled(level l);

// Writes one line (control characters in `message` are written as \xHH), with one write call, so that
// lines of concurrent threads never mix.
void write(level l, std::string_view message);

inline void error(std::string_view message) { write(level::error, message); }
inline void warning(std::string_view message) { write(level::warning, message); }
inline void info(std::string_view message) { write(level::info, message); }

// Set once at start, before any thread but the first runs.
void write_to_journal(bool yes);
// Whether stderr is the stream that journald gave this process (JOURNAL_STREAM).
bool stderr_is_journal();

}  // namespace sysprops::log
