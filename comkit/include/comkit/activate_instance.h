// The ActivateInstance of a factory that makes a new D each time and hands it out as its
// default interface I.
#pragma once

#include "activation.h"
#include "implements.h"
#include "shell.h"

namespace comkit {

template <typename D, typename I>
HRESULT activate_instance(IInspectable** instance) noexcept {
    return shell(instance, [] { return as_interface<I>(make_self<D>()); });
}

}  // namespace comkit
