#include "service_child.h"

namespace test_support {

std::unique_ptr<service_child> start_service(std::vector<std::string> arguments) {
    service_launch how;
    how.arguments = std::move(arguments);
    auto child = std::make_unique<service_child>(how);
    child->wait_until_listening();
    return child;
}

}  // namespace test_support
