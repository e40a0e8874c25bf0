// The JSON library through its ABI, as the component and applications use it. Every input is
// parsed twice over, as UTF-8 text and as raw UTF-16 units, by all four parsing statics:
// - Parse and TryParse agree, a refusal is one of the library's two codes, and JsonObject's
//   statics accept exactly the texts whose value is an object;
// - what Stringify writes parses again and is written the same: the round trip is stable;
// - every value read back by its kind succeeds, and nothing is left alive afterwards.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "windows.data.json.h"

namespace {

using namespace ABI::Windows::Data::Json;
using comkit::com_ptr;
using comkit::hstring;
using fuzzing::require;

// The member initialisers fetch both factories, so LLVMFuzzerInitialize joins the apartment before
// it makes one.
struct statics {
    com_ptr<IJsonValueStatics> values =
        fuzzing::factory_of<IJsonValueStatics>(RuntimeClass_Windows_Data_Json_JsonValue);
    com_ptr<IJsonObjectStatics> objects =
        fuzzing::factory_of<IJsonObjectStatics>(RuntimeClass_Windows_Data_Json_JsonObject);
};
statics* json = nullptr;
fuzzing::live_counts baseline;

// Returns a copy, so the HSTRING is released here and the text can outlive the value it was
// written from.
std::u16string stringify(IJsonValue* value) {
    hstring text;
    require(value->Stringify(text.put()) == S_OK, "Stringify of a parsed value succeeds");
    return std::u16string(text.view());
}

// E_OUTOFMEMORY stands beside the two codes for bad text, so a Parse that runs out of memory is
// not reported as a broken invariant.
bool is_refusal(HRESULT hr) {
    return hr == WEB_E_INVALID_JSON_STRING || hr == WEB_E_INVALID_JSON_NUMBER || hr == E_OUTOFMEMORY;
}

// Reads the value by its kind, and the elements of an array by their own reads.
void read_back(IJsonValue* value) {
    JsonValueType type{};
    require(value->get_ValueType(&type) == S_OK, "ValueType answers");
    switch (type) {
        case JsonValueType_Null: break;
        case JsonValueType_Boolean: {
            // Starts as 2, which is neither answer, so a getter that reports success without
            // writing anything fails the check.
            boolean b = 2;
            require(value->GetBoolean(&b) == S_OK && b <= 1, "a Boolean reads as 0 or 1");
            break;
        }
        case JsonValueType_Number: {
            double n = 0;
            // n == n is false for NaN alone, so this catches a NaN but lets an infinity pass.
            require(value->GetNumber(&n) == S_OK && n == n, "a Number reads as a number");
            break;
        }
        case JsonValueType_String: {
            hstring s;
            require(value->GetString(s.put()) == S_OK, "a String reads");
            break;
        }
        case JsonValueType_Array: {
            com_ptr<IJsonArray> array;
            require(value->GetArray(array.put()) == S_OK && array, "an Array reads");
            // Reads at most 64 elements, which bounds the work on a long array. With three
            // elements the loop ends at i = 3 on E_BOUNDS; an element that is no number answers
            // E_ILLEGAL_METHOD_CALL and the walk goes on.
            for (UINT32 i = 0; i < 64; ++i) {
                double n = 0;
                const HRESULT hr = array->GetNumberAt(i, &n);
                if (hr == E_BOUNDS) break;
                require(hr == S_OK || hr == E_ILLEGAL_METHOD_CALL, "GetNumberAt answers the element or its kind");
            }
            break;
        }
        case JsonValueType_Object: {
            com_ptr<IJsonObject> object;
            require(value->GetObject(object.put()) == S_OK && object, "an Object reads");
            const hstring missing(std::u16string_view(u"\uFFFF no such member"));
            com_ptr<IJsonValue> member;
            const HRESULT hr = object->GetNamedValue(missing.get(), member.put());
            // S_OK is accepted as well, because the input can itself contain a member of this very
            // name.
            require(hr == WEB_E_JSON_VALUE_NOT_FOUND || hr == S_OK, "a missing member is not found");
            break;
        }
        default: require(false, "ValueType is one of the six kinds");
    }
}

// The first JsonValue.Parse sets the standard: its code, and the kind of its value, decide what
// the other three statics must answer for the same text. The inner blocks release each stage's
// references before the next begins, and nothing outlives the function, which the leak check after
// it relies on.
void check_text(std::u16string_view units) {
    const hstring input(units);
    HRESULT value_hr;
    std::u16string written;
    // Keeps this initial kind when the text is refused; it is consulted further down only when the
    // parse succeeded.
    JsonValueType type = JsonValueType_Null;
    {
        com_ptr<IJsonValue> value;
        value_hr = json->values->Parse(input.get(), value.put());
        // Success must come with a pointer, and failure with a null pointer and an accepted code;
        // a failure that still hands out a value breaks the rule.
        require(SUCCEEDED(value_hr) ? static_cast<bool>(value) : !value && is_refusal(value_hr),
                "JsonValue.Parse gives a value or one of its refusals");

        com_ptr<IJsonValue> tried;
        boolean succeeded = 2;
        require(json->values->TryParse(input.get(), tried.put(), &succeeded) == S_OK,
                "JsonValue.TryParse answers S_OK");
        require(succeeded == (SUCCEEDED(value_hr) ? 1 : 0) && static_cast<bool>(tried) == SUCCEEDED(value_hr),
                "JsonValue.TryParse agrees with Parse");
        if (value) {
            written = stringify(value.get());
            // tried cannot be null here, since the check above tied it to the success of Parse.
            require(stringify(tried.get()) == written, "both parses write the same text");
            require(value->get_ValueType(&type) == S_OK, "ValueType answers");
            read_back(value.get());
        }
    }
    if (SUCCEEDED(value_hr)) {
        const hstring again(written);
        com_ptr<IJsonValue> reparsed;
        const HRESULT hr = json->values->Parse(again.get(), reparsed.put());
        if (FAILED(hr)) {
            fuzzing::invariant_broken("the written text " + fuzzing::printable(written) +
                                      " does not parse: " + fuzzing::hex(hr));
        }
        // Compares the first writing with the second, not with the input: the writer may normalise
        // the text once, but must then leave it unchanged.
        const std::u16string rewritten = stringify(reparsed.get());
        if (rewritten != written) {
            fuzzing::invariant_broken("the round trip is not stable: " + fuzzing::printable(written) + " became " +
                                      fuzzing::printable(rewritten));
        }
    }
    {
        // A refused text must be refused with the same code here. Of the accepted ones, {} is an
        // object and expects S_OK, while [1] is a good value of the wrong kind and expects
        // WEB_E_INVALID_JSON_STRING.
        const HRESULT expected = FAILED(value_hr)               ? value_hr
                                 : type == JsonValueType_Object ? S_OK
                                                                : WEB_E_INVALID_JSON_STRING;
        com_ptr<IJsonObject> object;
        const HRESULT hr = json->objects->Parse(input.get(), object.put());
        // Running out of memory in either parse excuses a difference, as it says nothing about the
        // text.
        if (hr != expected && !(hr == E_OUTOFMEMORY || expected == E_OUTOFMEMORY)) {
            fuzzing::invariant_broken("JsonObject.Parse gave " + fuzzing::hex(hr) + " where JsonValue.Parse implies " +
                                      fuzzing::hex(expected));
        }
        com_ptr<IJsonObject> tried;
        boolean succeeded = 2;
        require(json->objects->TryParse(input.get(), tried.put(), &succeeded) == S_OK,
                "JsonObject.TryParse answers S_OK");
        require(succeeded == (hr == S_OK ? 1 : 0) && static_cast<bool>(tried) == (hr == S_OK),
                "JsonObject.TryParse agrees with Parse");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::join_multithreaded_apartment();
    json = new statics;  // kept for the life of the process, as an application keeps them
    // Taken after the factories exist, so that what they keep alive is part of the baseline. Every
    // input is compared with this one count, so the factories must stay alive too.
    baseline = fuzzing::live_counts::now();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same bytes make two different texts: 7B 7D is {} when read as UTF-8, but the single unit
    // 0x7D7B when read as UTF-16.
    check_text(fuzzing::from_utf8(data, size));
    check_text(fuzzing::units_of(data, size));
    fuzzing::require_no_leak(baseline, "after parsing, writing and reading back");
    return 0;
}
