// Where the endpoint lives on Linux and whom it serves.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sysprops {

struct platform_options {
    std::string runtime_dir;
    std::vector<uid_t> allowed_uids;  // empty on the command line means: only our own uid
    int ready_fd = -1;                // told "listening on PATH" once the service listens
};

}  // namespace sysprops
