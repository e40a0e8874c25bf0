// Interfaces and objects that the kit's tests build their cases from.
#pragma once

#include <cstdint>
#include <string_view>

#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "platform_testing.h"

namespace kit_tests {

struct ITestAlpha : IInspectable {
    static constexpr IID iid{0x5C0A62D1, 0x8E3B, 0x4F7A, {0x9D, 0x21, 0x6B, 0x44, 0x0E, 0x7F, 0xA1, 0x03}};
    virtual HRESULT STDMETHODCALLTYPE Alpha(INT32* value) = 0;
};

struct ITestBeta : IInspectable {
    static constexpr IID iid{0x1E7B9F40, 0x2D6C, 0x4A85, {0xB3, 0x0F, 0x52, 0xC8, 0x91, 0x6A, 0xDE, 0x27}};
    virtual HRESULT STDMETHODCALLTYPE Beta(INT32* value) = 0;
};

// A classic COM interface: no IInspectable, so never in GetIids.
struct ITestClassic : IUnknown {
    static constexpr IID iid{0xA93D0C58, 0x74E1, 0x4B02, {0x8F, 0x6E, 0x3A, 0x15, 0xD7, 0x0B, 0x4C, 0x99}};
    virtual HRESULT STDMETHODCALLTYPE Classic(INT32* value) = 0;
};

// Every member answers with its own number, so a test sees which vtable it reached.
inline HRESULT answer_with(INT32 number, INT32* value) noexcept {
    if (!value) return E_POINTER;
    *value = number;
    return S_OK;
}

struct TwoInterfaces final : comkit::implements<TwoInterfaces, ITestAlpha, ITestBeta> {
    static constexpr std::u16string_view class_name = u"Kit.Tests.TwoInterfaces";
    HRESULT STDMETHODCALLTYPE Alpha(INT32* value) noexcept override { return answer_with(1, value); }
    HRESULT STDMETHODCALLTYPE Beta(INT32* value) noexcept override { return answer_with(2, value); }
};

// A classic interface first: identity comes from it, IInspectable from the first WinRT one.
struct ClassicFirst final : comkit::implements<ClassicFirst, ITestClassic, ITestBeta, ITestAlpha> {
    static constexpr std::u16string_view class_name = u"Kit.Tests.ClassicFirst";
    HRESULT STDMETHODCALLTYPE Classic(INT32* value) noexcept override { return answer_with(3, value); }
    HRESULT STDMETHODCALLTYPE Alpha(INT32* value) noexcept override { return answer_with(1, value); }
    HRESULT STDMETHODCALLTYPE Beta(INT32* value) noexcept override { return answer_with(2, value); }
};

struct WeaklyReferenced final : comkit::implements<WeaklyReferenced, ITestAlpha, comkit::with_weak_references> {
    static constexpr std::u16string_view class_name = u"Kit.Tests.WeaklyReferenced";
    HRESULT STDMETHODCALLTYPE Alpha(INT32* value) noexcept override { return answer_with(1, value); }
};

struct BoundToItsThread final : comkit::implements<BoundToItsThread, ITestAlpha, comkit::non_agile> {
    static constexpr std::u16string_view class_name = u"Kit.Tests.BoundToItsThread";
    HRESULT STDMETHODCALLTYPE Alpha(INT32* value) noexcept override { return answer_with(1, value); }
};

struct ClassicOnly final : comkit::implements<ClassicOnly, ITestClassic> {
    HRESULT STDMETHODCALLTYPE Classic(INT32* value) noexcept override { return answer_with(3, value); }
};

// The object behind any of its interfaces.
template <typename I>
comkit::com_ptr<IUnknown> identity_of(const comkit::com_ptr<I>& object) {
    return object.template try_as<IUnknown>();
}

inline std::int32_t live_module_objects() { return comkit::module_object_count.load(); }

}  // namespace kit_tests
