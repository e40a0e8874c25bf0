// A runtime folder as the client judges it: opened once, without following a symbolic link, so
// that what is checked (owner, mode, the socket in it) and what is connected to are the same
// folder, whatever is renamed into its place meanwhile.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "wire/unix/runtime_dir.h"
#include "wire/unix/unique_fd.h"

namespace zvrpc {

class endpoint_folder {
public:
    // Opens `place`; when that fails, why() says why in a few words.
    explicit endpoint_folder(const runtime_place& place);

    explicit operator bool() const { return static_cast<bool>(m_folder); }
    const std::string& why() const { return m_why; }

    // Whether the folder holds a socket of this name (not a link to one).
    bool holds_socket(const std::string& name) const;

    // The uid whose endpoints this folder holds: its owner when that is this user or root (root
    // alone for the system's folder) and nobody else may write to it; else nullopt, and why()
    // says why not.
    std::optional<uid_t> trusted_owner();

    // A path to `name` in this folder that the kernel resolves through the descriptor, short
    // enough for any socket address; the folder's own path where /proc is not mounted.
    std::string path_of(const std::string& name) const;

private:
    runtime_place m_place;
    unique_fd m_folder;
    std::string m_why;
};

}  // namespace zvrpc
