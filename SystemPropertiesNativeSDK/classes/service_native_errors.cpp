#include "service_native_errors.h"

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/activate_instance.h"
#include "comkit/implements.h"
#include "comkit/shell.h"
#include "channel/service_error.h"

namespace sysprops::channel {
namespace {

using ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::ISystemPropertiesServiceNativeErrorsEx;
using ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::ISystemPropertiesServiceNativeErrorsExStatics;

struct ServiceNativeErrors final
    : comkit::implements<ServiceNativeErrors, ISystemPropertiesServiceNativeErrorsEx, comkit::with_weak_references> {
    static constexpr std::u16string_view class_name = service_native_errors_class;
};

struct ServiceNativeErrorsFactory final : comkit::implements<ServiceNativeErrorsFactory, IActivationFactory,
                                                             ISystemPropertiesServiceNativeErrorsExStatics> {
    static constexpr std::u16string_view class_name = service_native_errors_class;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        return comkit::activate_instance<ServiceNativeErrors, ISystemPropertiesServiceNativeErrorsEx>(instance);
    }

    HRESULT STDMETHODCALLTYPE get_Success(HSTRING* value) noexcept override { return name(0, value); }
    HRESULT STDMETHODCALLTYPE get_FunctionNotFoundError(HSTRING* value) noexcept override { return name(1, value); }
    HRESULT STDMETHODCALLTYPE get_InternalError(HSTRING* value) noexcept override { return name(2, value); }
    HRESULT STDMETHODCALLTYPE get_FailedToParseJsonError(HSTRING* value) noexcept override { return name(3, value); }
    HRESULT STDMETHODCALLTYPE get_PackageNotInstalledError(HSTRING* value) noexcept override { return name(4, value); }
    HRESULT STDMETHODCALLTYPE get_ClientImpersonationFailedError(HSTRING* value) noexcept override {
        return name(5, value);
    }
    HRESULT STDMETHODCALLTYPE get_AppPackageEventNotSupportedError(HSTRING* value) noexcept override {
        return name(6, value);
    }
    HRESULT STDMETHODCALLTYPE get_AppPackageEventCommandNotSupportedError(HSTRING* value) noexcept override {
        return name(7, value);
    }
    HRESULT STDMETHODCALLTYPE get_FailedToPersistRequestError(HSTRING* value) noexcept override {
        return name(8, value);
    }
    HRESULT STDMETHODCALLTYPE get_DuplicateAppPackageEventError(HSTRING* value) noexcept override {
        return name(9, value);
    }

private:
    static HRESULT name(std::size_t index, HSTRING* value) noexcept {
        return comkit::shell(value, [index] { return comkit::hstring(wire::named_results[index].name); });
    }
};

}  // namespace

comkit::com_ptr<IActivationFactory> make_service_native_errors_factory() {
    return comkit::as_interface<IActivationFactory>(comkit::make_self<ServiceNativeErrorsFactory>());
}

}  // namespace sysprops::channel
