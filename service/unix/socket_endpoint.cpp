#include "socket_endpoint.h"

#include "listener.h"
#include "service_manager.h"
#include "wire/unix/runtime_dir.h"

namespace sysprops {

socket_endpoint::socket_endpoint(const service_options& options) : m_socket(service_manager::passed_listener()) {
    if (m_socket) {
        m_path = service_manager::bound_path(m_socket.get());
        return;
    }
    const endpoint_reach reach = options.serves_others() ? endpoint_reach::other_users : endpoint_reach::own_user;
    m_folder.emplace(options.runtime_dir, reach);
    m_name = zvrpc::socket_name(options.endpoint);
    m_path = zvrpc::socket_path(options.runtime_dir, options.endpoint);
    m_socket = m_folder->listen_at(m_name, reach);
}

socket_endpoint::~socket_endpoint() {
    if (m_folder) m_folder->remove(m_name);
}

listening_endpoint listen_at_endpoint(const service_options& options) { return listening_endpoint(options); }

}  // namespace sysprops
