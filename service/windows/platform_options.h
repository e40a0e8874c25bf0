// Where the endpoint lives on Windows and whom it serves.
#pragma once

#include <string>
#include <vector>

namespace sysprops {

struct platform_options {
    std::string pipe_prefix;  // \\.\pipe\<prefix><endpoint>
    // Serves the applications of every local user (Authenticated Users): the default of a
    // service that runs as a service account (LocalSystem, LocalService, NetworkService, a
    // service SID); a service of one user's serves that user alone unless told so.
    bool system = false;
    // Canonical SID texts. After the command line: the service's own account first, then the
    // defaults and every --allow-sid; a client is served when it is or belongs to one of them
    // and to none of `denied_sids`.
    std::vector<std::string> allowed_sids;
    std::vector<std::string> denied_sids;
    bool service_control = false;  // --service: run under the service control manager
};

}  // namespace sysprops
