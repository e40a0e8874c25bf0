// One line per handled command, "<id> <request>", written whole and at once so that a reader
// can count exactly what the service handled. The request is UTF-8 with '\\', LF, CR and NUL
// escaped as \\ \n \r \0, so that one line is one command.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "protocol/unique_fd.h"

namespace sysprops {

class journal {
public:
    // Appends to the file (throws std::runtime_error when it cannot); an empty path keeps nothing.
    explicit journal(const std::string& path);

    void record(std::uint32_t command_id, std::u16string_view request);

private:
    zvrpc::unique_fd m_file;
    std::mutex m_mutex;
};

}  // namespace sysprops
