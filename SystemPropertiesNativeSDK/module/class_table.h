// The classes that the library answers, each with the factory it gives out.
#pragma once

#include <span>

#include "comkit/class_table.h"

namespace sysprops::module {

std::span<const comkit::activatable_class> activatable_classes() noexcept;

}  // namespace sysprops::module
