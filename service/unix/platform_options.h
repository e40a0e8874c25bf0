// Where the endpoint lives on Linux and whom it serves.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sysprops {

struct platform_options {
    std::string runtime_dir;
    bool system = false;              // --system: a service for every local user
    std::vector<uid_t> allowed_uids;  // --allow-uid: served besides the defaults
    std::vector<uid_t> denied_uids;   // --deny-uid: never served
    uid_t own_uid = 0;                // the service's own user, always served unless denied
    int ready_fd = -1;                // told "listening on PATH" once the service listens

    // Whom the peer check admits: a system service everyone unless --allow-uid narrows it; a
    // per-user one its own user and root; either of them the allowed users, never the denied.
    bool serves(uid_t uid) const {
        const auto named = [uid](const std::vector<uid_t>& uids) {
            return std::find(uids.begin(), uids.end(), uid) != uids.end();
        };
        if (named(denied_uids)) return false;
        if (uid == own_uid || uid == 0 || named(allowed_uids)) return true;
        return system && allowed_uids.empty();
    }

    // Whether others than the service's own user are meant to reach the endpoint.
    bool serves_others() const {
        return system ||
               std::any_of(allowed_uids.begin(), allowed_uids.end(), [this](uid_t uid) { return uid != own_uid; });
    }
};

}  // namespace sysprops
