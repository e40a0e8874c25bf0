// Activation of a platform class's factory by class name, as the exchange needs it: with the
// join of the multithreaded apartment when the thread has not initialised the runtime, and a
// walk over the libraries that the class name suggests when the platform cannot provide it.
#pragma once

#include <string_view>

#include "comkit/com_ptr.h"
#include "activation.h"

namespace sysprops::channel {

// Writes the factory's interface `iid` to `factory`, or throws the platform's first failure.
void activate_factory(HSTRING className, REFIID iid, void** factory);

template <typename I>
comkit::com_ptr<I> activate_factory(HSTRING className) {
    comkit::com_ptr<I> factory;
    activate_factory(className, comkit::iid_of<I>(), factory.put_void());
    return factory;
}

}  // namespace sysprops::channel
