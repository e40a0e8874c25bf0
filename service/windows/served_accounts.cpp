#include "served_accounts.h"

#include <algorithm>

namespace sysprops {

void add_once(std::vector<std::string>& sids, const std::string& sid) {
    if (std::find(sids.begin(), sids.end(), sid) == sids.end()) sids.push_back(sid);
}

bool is_service_account(std::string_view sid) {
    return sid == "S-1-5-18" || sid == "S-1-5-19" || sid == "S-1-5-20" || sid.starts_with("S-1-5-80-");
}

served_accounts whom_to_serve(const std::string& own, bool system_asked, const std::vector<std::string>& added) {
    served_accounts served{system_asked || is_service_account(own), {own}};
    if (served.system) add_once(served.allowed, authenticated_users_sid);
    for (const std::string& sid : added) add_once(served.allowed, sid);
    return served;
}

std::vector<security_descriptor::grant> pipe_grants(const served_accounts& served) {
    const std::string& own = served.allowed.front();
    std::vector<security_descriptor::grant> grants{{own, FILE_ALL_ACCESS}};
    const bool administrators_own_it = served.system && own != administrators_sid;
    if (administrators_own_it) grants.push_back({administrators_sid, FILE_ALL_ACCESS});
    for (const std::string& sid : served.allowed) {
        if (sid == own || (administrators_own_it && sid == administrators_sid)) continue;
        grants.push_back({sid, client_rights});
    }
    return grants;
}

}  // namespace sysprops
