#include "subscriptions_response.h"

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/activate_instance.h"
#include "comkit/implements.h"
#include "comkit/shell.h"

namespace sysprops::types {
namespace {

using ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::IGetSubscriptionsResponseEx;
using comkit::hstring;

// No lock: callers that share an instance must not put a field while another call uses it.
struct SubscriptionsResponse final
    : comkit::implements<SubscriptionsResponse, IGetSubscriptionsResponseEx, comkit::with_weak_references> {
    static constexpr std::u16string_view class_name = subscriptions_response_class;

    HRESULT STDMETHODCALLTYPE get_Value1(HSTRING* value) noexcept override { return get(m_value1, value); }
    HRESULT STDMETHODCALLTYPE put_Value1(HSTRING value) noexcept override { return put(m_value1, value); }
    HRESULT STDMETHODCALLTYPE get_Value2(HSTRING* value) noexcept override { return get(m_value2, value); }
    HRESULT STDMETHODCALLTYPE put_Value2(HSTRING value) noexcept override { return put(m_value2, value); }

private:
    static HRESULT get(const hstring& field, HSTRING* value) noexcept {
        return comkit::shell(value, [&] { return hstring(field); });
    }

    // The field changes only once the argument is safely held.
    static HRESULT put(hstring& field, HSTRING value) noexcept {
        return comkit::shell([&] { field = hstring::take_argument(value); });
    }

    hstring m_value1;
    hstring m_value2;
};

struct SubscriptionsResponseFactory final : comkit::implements<SubscriptionsResponseFactory, IActivationFactory> {
    static constexpr std::u16string_view class_name = subscriptions_response_class;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        return comkit::activate_instance<SubscriptionsResponse, IGetSubscriptionsResponseEx>(instance);
    }
};

}  // namespace

comkit::com_ptr<IActivationFactory> make_subscriptions_response_factory() {
    return comkit::as_interface<IActivationFactory>(comkit::make_self<SubscriptionsResponseFactory>());
}

}  // namespace sysprops::types
