// The factories of the three classes. The runtime asks for one on every activation; each is a
// new object that its caller releases.
#pragma once

#include "activation.h"
#include "comkit/implements.h"
#include "model/node.h"
#include "support/live_object.h"

namespace platform::json {

// JsonObject: activation gives an empty object; the statics parse text that holds an object.
class JsonObjectFactory final
    : public comkit::implements<JsonObjectFactory, IActivationFactory, abi::IJsonObjectStatics>,
      private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonObject;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override;
    HRESULT STDMETHODCALLTYPE Parse(HSTRING text, abi::IJsonObject** object) noexcept override;
    HRESULT STDMETHODCALLTYPE TryParse(HSTRING text, abi::IJsonObject** object, boolean* succeeded) noexcept override;
};

// JsonValue: no activation; the statics parse any JSON value and make scalar values.
class JsonValueFactory final : public comkit::implements<JsonValueFactory, IActivationFactory, abi::IJsonValueStatics>,
                               private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonValue;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override;
    HRESULT STDMETHODCALLTYPE Parse(HSTRING text, abi::IJsonValue** value) noexcept override;
    HRESULT STDMETHODCALLTYPE TryParse(HSTRING text, abi::IJsonValue** value, boolean* succeeded) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateBooleanValue(boolean flag, abi::IJsonValue** value) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateNumberValue(double number, abi::IJsonValue** value) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateStringValue(HSTRING text, abi::IJsonValue** value) noexcept override;
};

// JsonArray: activation gives an empty array.
class JsonArrayFactory final : public comkit::implements<JsonArrayFactory, IActivationFactory>, private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonArray;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override;
};

}  // namespace platform::json
