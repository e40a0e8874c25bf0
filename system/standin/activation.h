// IActivationFactory: what a runtime class's factory answers at the least.
#pragma once

#include "inspectable.h"

struct IActivationFactory : IInspectable {
    static constexpr IID iid{0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) = 0;
};
