// One line per handled command, "<id> <request>", so that a reader can count exactly what the
// service handled. The request is UTF-8 with '\\', LF, CR and NUL escaped as \\ \n \r \0, so
// that one line is one command.
//
// Lines are gathered per batch of commands that a worker handles together and written with one
// append before any answer of the batch leaves: whoever holds an answer finds its line in the
// file, and a batch never interleaves with another's.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "append_only_file.h"

namespace sysprops {

class journal {
public:
    // Appends to the file (throws std::runtime_error when it cannot); an empty path keeps nothing.
    explicit journal(const std::string& path);

    bool keeps_lines() const { return static_cast<bool>(m_file); }

    // Adds the line of one command to `batch`.
    static void add_line(std::string& batch, std::uint32_t command_id, std::u16string_view request);
    // Appends whole lines at once.
    void write(std::string_view lines);

    void record(std::uint32_t command_id, std::u16string_view request);

private:
    append_only_file m_file;
    std::mutex m_mutex;
};

}  // namespace sysprops
