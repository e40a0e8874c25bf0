// The classes that the library answers, each with the factory it gives out.
#pragma once

#include <span>
#include <string_view>

#include "activation.h"
#include "comkit/com_ptr.h"

namespace sysprops::module {

struct activatable_class {
    std::u16string_view name;
    comkit::com_ptr<IActivationFactory> (*make_factory)();
};

std::span<const activatable_class> activatable_classes() noexcept;

}  // namespace sysprops::module
