// `sysprops-service.exe install [OPTION]...` and `uninstall`: the service registered with the
// service control manager as Windows tools register theirs (CreateServiceW: LocalSystem, its
// own process, a description, restarts after a failure) and removed again.
#pragma once

namespace sysprops {

// Both take the arguments after their command word; the exit status: 0 done, 1 refused by the
// system, 2 a wrong command line. Both print what they did.
int install_service(int argc, char** argv);
int uninstall_service(int argc, char** argv);

// The name the control manager knows the service by, unless --name gives another.
inline constexpr const char* default_service_name = "SystemPropertiesService";

}  // namespace sysprops
