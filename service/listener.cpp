#include "listener.h"

#include <cstdio>

#include "logging/log.h"

namespace sysprops {

std::string announce_listening(const std::string& where) {
    log::info("listening on " + where);
    std::string line = "listening on " + where + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return line;
}

}  // namespace sysprops
