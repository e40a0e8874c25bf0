// One line per handled command, "<id> <request>", so that a reader can count exactly what the
// service handled. The request is UTF-8 with '\\', LF, CR and NUL escaped as \\ \n \r \0, so
// that one line is one command.
//
// The journal tells the truth: a command whose line cannot be written is not answered as done.
// A command that may change the profile has its line written before it runs; the lines of the
// others are gathered per batch of commands that a worker handles together and written with one
// append before any answer of the batch leaves. A write is whole or taken back, so no line is
// ever torn. When the file would grow past its bound it is renamed to "<file>.1" (replacing the
// one before) and a new one begun; reopen() begins a new one after an outside rotation.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "append_only_file.h"

namespace sysprops {

// What a journal file may grow to before it is rotated.
inline constexpr std::uint64_t default_journal_bound = 64u * 1024u * 1024u;

class journal {
public:
    // Appends to the file (throws std::runtime_error when it cannot); an empty path keeps
    // nothing. A bound of 0 never rotates.
    explicit journal(const std::string& path, std::uint64_t bound = default_journal_bound);

    bool keeps_lines() const { return !m_path.empty(); }

    // Adds the line of one command to `batch`.
    static void add_line(std::string& batch, std::uint32_t command_id, std::u16string_view request);
    // Appends whole lines at once; false when they are not in the file. The first failure of an
    // episode is logged at error, with the reason; the first success after it at info.
    bool write(std::string_view lines);

    // Closes the file and opens its path again, as log rotation expects after it renamed the
    // file. A file that cannot be opened is logged and the old one kept.
    void reopen();

private:
    bool write_locked(std::string_view lines);
    // Makes room for `size` more bytes within the bound; the reason when it cannot.
    std::optional<std::string> rotate_for(std::size_t size);
    void failed(const std::string& reason);

    const std::string m_path;
    const std::uint64_t m_bound;
    std::mutex m_mutex;
    append_only_file m_file;
    bool m_failing = false;  // since the last write that failed, until one succeeds
};

}  // namespace sysprops
