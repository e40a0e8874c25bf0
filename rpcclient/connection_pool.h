// The connections that calls keep open for the next ones: a small process-wide pool, taken from
// and given back to under a short lock, so that no connection is bound to a thread that may end.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transport.h"

namespace zvrpc {

class connection_pool {
public:
    using steady = std::chrono::steady_clock;

    // What a connection was made for (transport_types.h): a connection checked against one
    // expected account never serves a caller who expects another.
    using purpose = connection_purpose;

    // The most recently used connection for `what`, when it was used less than `fresh_for` ago;
    // staler ones are closed on the way.
    std::optional<endpoint_stream> take(const purpose& what, std::chrono::milliseconds fresh_for);
    void give_back(purpose what, endpoint_stream stream);

    // The pool of this process.
    static connection_pool& process_pool();

private:
    struct kept {
        purpose what;
        endpoint_stream stream;
        steady::time_point last_used;
    };
    static constexpr std::size_t most_kept = 32;

    // A child process (where the platform forks) inherits copies of its parent's connections,
    // on which both would talk at once: the child drops them before its first call.
    void drop_inherited();

    std::mutex m_mutex;
    std::vector<kept> m_kept;  // least recently used first
    bool m_inherited = false;  // set in a child process at fork
};

}  // namespace zvrpc
