// Windows.Data.Json: the JSON object model and its statics.
#pragma once

#include <cstdint>

#include "inspectable.h"

inline constexpr char16_t RuntimeClass_Windows_Data_Json_JsonObject[] = u"Windows.Data.Json.JsonObject";
inline constexpr char16_t RuntimeClass_Windows_Data_Json_JsonValue[] = u"Windows.Data.Json.JsonValue";
inline constexpr char16_t RuntimeClass_Windows_Data_Json_JsonArray[] = u"Windows.Data.Json.JsonArray";

namespace ABI::Windows::Data::Json {

enum JsonValueType : std::int32_t {
    JsonValueType_Null = 0,
    JsonValueType_Boolean = 1,
    JsonValueType_Number = 2,
    JsonValueType_String = 3,
    JsonValueType_Array = 4,
    JsonValueType_Object = 5
};

struct IJsonArray;
struct IJsonObject;

struct IJsonValue : IInspectable {
    static constexpr IID iid{0xA3219ECB, 0xF0B3, 0x4DCD, {0xBE, 0xEE, 0x19, 0xD4, 0x8C, 0xD3, 0xED, 0x1E}};
    virtual HRESULT STDMETHODCALLTYPE get_ValueType(JsonValueType* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stringify(HSTRING* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(HSTRING* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumber(double* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoolean(boolean* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArray(IJsonArray** returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObject(IJsonObject** returnValue) = 0;
};

struct IJsonObject : IInspectable {
    static constexpr IID iid{0x064E24DD, 0x29C2, 0x4F83, {0x9A, 0xC1, 0x9E, 0xE1, 0x15, 0x78, 0xBE, 0xB3}};
    virtual HRESULT STDMETHODCALLTYPE GetNamedValue(HSTRING name, IJsonValue** returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNamedValue(HSTRING name, IJsonValue* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNamedObject(HSTRING name, IJsonObject** returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNamedArray(HSTRING name, IJsonArray** returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNamedString(HSTRING name, HSTRING* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNamedNumber(HSTRING name, double* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNamedBoolean(HSTRING name, boolean* returnValue) = 0;
};

struct IJsonArray : IInspectable {
    static constexpr IID iid{0x08C1DDB6, 0x0CBD, 0x4A9A, {0xB5, 0xD3, 0x2F, 0x85, 0x2D, 0xC3, 0x7E, 0x81}};
    virtual HRESULT STDMETHODCALLTYPE GetObjectAt(UINT32 index, IJsonObject** returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArrayAt(UINT32 index, IJsonArray** returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStringAt(UINT32 index, HSTRING* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberAt(UINT32 index, double* returnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBooleanAt(UINT32 index, boolean* returnValue) = 0;
};

struct IJsonObjectStatics : IInspectable {
    static constexpr IID iid{0x2289F159, 0x54DE, 0x45D8, {0xAB, 0xCC, 0x22, 0x60, 0x3F, 0xA0, 0x66, 0xA0}};
    virtual HRESULT STDMETHODCALLTYPE Parse(HSTRING input, IJsonObject** jsonObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryParse(HSTRING input, IJsonObject** result, boolean* succeeded) = 0;
};

struct IJsonValueStatics : IInspectable {
    static constexpr IID iid{0x5F6B544A, 0x2F53, 0x48E1, {0x91, 0xA3, 0xF7, 0x8B, 0x50, 0xA6, 0x34, 0x5C}};
    virtual HRESULT STDMETHODCALLTYPE Parse(HSTRING input, IJsonValue** jsonValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryParse(HSTRING input, IJsonValue** result, boolean* succeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBooleanValue(boolean input, IJsonValue** jsonValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateNumberValue(double input, IJsonValue** jsonValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStringValue(HSTRING input, IJsonValue** jsonValue) = 0;
};

}  // namespace ABI::Windows::Data::Json
