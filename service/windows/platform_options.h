// Where the endpoint lives on Windows and whom it serves.
#pragma once

#include <string>
#include <vector>

namespace sysprops {

struct platform_options {
    std::string pipe_prefix;                // \\.\pipe\<prefix><endpoint>
    std::vector<std::string> allowed_sids;  // canonical SID texts; empty on the command line means: only our own
};

}  // namespace sysprops
