// Fault points: a test arms a failure at a member's point, and the next call of that member
// fails with it before doing anything else (but after its E_POINTER check), leaving the failure
// in the thread's error information. Each member counts at its own point and no other.
#include <functional>
#include <string>
#include <vector>

#include "json_fixture.h"
#include "platform_testing.h"

namespace json_tests {
namespace {

struct fault_case {
    const char* row;
    PlatformFaultPoint point;
    std::function<HRESULT()> call;            // succeeds when nothing is armed
    std::function<HRESULT()> null_result;     // the same call with a null result pointer, if it has one
    std::function<bool()> had_no_effect = {};  // after the armed failure
};

class FaultPoints : public JsonTest {
protected:
    void SetUp() override {
        JsonTest::SetUp();
        object = parse_object(u"{\"o\":{},\"n\":1,\"t\":true,\"s\":\"x\"}");
        object_factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonObject);
        json = text(u"{\"a\":1}");
        name_o = text(u"o");
        name_n = text(u"n");
        name_t = text(u"t");
        name_s = text(u"s");
        name_new = text(u"new");
        name_missing = text(u"missing");
        member = number_value(2);
        scalar = string_value(u"text");
    }
    void TearDown() override {
        object.reset();
        object_factory.reset();
        member.reset();
        scalar.reset();
        json.reset();
        name_o.reset();
        name_n.reset();
        name_t.reset();
        name_s.reset();
        name_new.reset();
        name_missing.reset();
        JsonTest::TearDown();
    }

    std::vector<fault_case> cases() {
        return {
            {"JsonObject ActivateInstance", PlatformFault_JsonActivateInstance,
             [this] { com_ptr<IInspectable> out; return object_factory->ActivateInstance(out.put()); },
             [this] { return object_factory->ActivateInstance(nullptr); }},
            {"CreateStringValue", PlatformFault_JsonCreateStringValue,
             [this] { com_ptr<abi::IJsonValue> out; return values->CreateStringValue(json.get(), out.put()); },
             [this] { return values->CreateStringValue(json.get(), nullptr); }},
            {"CreateNumberValue", PlatformFault_JsonCreateNumberValue,
             [this] { com_ptr<abi::IJsonValue> out; return values->CreateNumberValue(1, out.put()); },
             [this] { return values->CreateNumberValue(1, nullptr); }},
            {"CreateBooleanValue", PlatformFault_JsonCreateBooleanValue,
             [this] { com_ptr<abi::IJsonValue> out; return values->CreateBooleanValue(1, out.put()); },
             [this] { return values->CreateBooleanValue(1, nullptr); }},
            {"SetNamedValue", PlatformFault_JsonSetNamedValue,
             [this] { return object->SetNamedValue(name_new.get(), member.get()); }, nullptr,
             [this] { double read; return object->GetNamedNumber(name_new.get(), &read) == WEB_E_JSON_VALUE_NOT_FOUND; }},
            {"SetNamedValue before its argument check", PlatformFault_JsonSetNamedValue,
             [this] {
                 const HRESULT result = object->SetNamedValue(name_new.get(), nullptr);
                 return result == E_INVALIDARG ? S_OK : result;
             },
             nullptr},
            {"Stringify of an object", PlatformFault_JsonStringify,
             [this] { hstring out; return as<abi::IJsonValue>(object)->Stringify(out.put()); },
             [this] { return as<abi::IJsonValue>(object)->Stringify(nullptr); }},
            {"Stringify of a string", PlatformFault_JsonStringify,
             [this] { hstring out; return scalar->Stringify(out.put()); },
             [this] { return scalar->Stringify(nullptr); }},
            {"JsonObject.TryParse", PlatformFault_JsonTryParse,
             [this] {
                 com_ptr<abi::IJsonObject> out;
                 boolean succeeded = 2;
                 const HRESULT result = objects->TryParse(json.get(), out.put(), &succeeded);
                 EXPECT_EQ(succeeded, SUCCEEDED(result) ? 1 : 0) << "JsonObject.TryParse flag";
                 EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "JsonObject.TryParse result";
                 return result;
             },
             [this] { boolean succeeded; return objects->TryParse(json.get(), nullptr, &succeeded); }},
            {"JsonValue.TryParse", PlatformFault_JsonTryParse,
             [this] {
                 com_ptr<abi::IJsonValue> out;
                 boolean succeeded = 2;
                 const HRESULT result = values->TryParse(json.get(), out.put(), &succeeded);
                 EXPECT_EQ(succeeded, SUCCEEDED(result) ? 1 : 0) << "JsonValue.TryParse flag";
                 return result;
             },
             [this] { com_ptr<abi::IJsonValue> out; return values->TryParse(json.get(), out.put(), nullptr); }},
            {"JsonObject.Parse", PlatformFault_JsonParse,
             [this] { com_ptr<abi::IJsonObject> out; return objects->Parse(json.get(), out.put()); },
             [this] { return objects->Parse(json.get(), nullptr); }},
            {"JsonValue.Parse", PlatformFault_JsonParse,
             [this] { com_ptr<abi::IJsonValue> out; return values->Parse(json.get(), out.put()); },
             [this] { return values->Parse(json.get(), nullptr); }},
            {"GetNamedObject", PlatformFault_JsonGetNamedObject,
             [this] { com_ptr<abi::IJsonObject> out; return object->GetNamedObject(name_o.get(), out.put()); },
             [this] { return object->GetNamedObject(name_o.get(), nullptr); }},
            {"GetNamedObject of a missing member", PlatformFault_JsonGetNamedObject,
             [this] {
                 com_ptr<abi::IJsonObject> out;
                 const HRESULT result = object->GetNamedObject(name_missing.get(), out.put());
                 return result == WEB_E_JSON_VALUE_NOT_FOUND ? S_OK : result;
             },
             nullptr},
            {"GetNamedNumber", PlatformFault_JsonGetNamedNumber,
             [this] { double out; return object->GetNamedNumber(name_n.get(), &out); },
             [this] { return object->GetNamedNumber(name_n.get(), nullptr); }},
            {"GetNamedBoolean", PlatformFault_JsonGetNamedBoolean,
             [this] { boolean out; return object->GetNamedBoolean(name_t.get(), &out); },
             [this] { return object->GetNamedBoolean(name_t.get(), nullptr); }},
            {"GetNamedString", PlatformFault_JsonGetNamedString,
             [this] { hstring out; return object->GetNamedString(name_s.get(), out.put()); },
             [this] { return object->GetNamedString(name_s.get(), nullptr); }},
            {"GetNamedValue", PlatformFault_JsonGetNamedValue,
             [this] { com_ptr<abi::IJsonValue> out; return object->GetNamedValue(name_n.get(), out.put()); },
             [this] { return object->GetNamedValue(name_n.get(), nullptr); }},
        };
    }

    static constexpr PlatformFaultPoint kJsonPoints[] = {
        PlatformFault_JsonActivateInstance, PlatformFault_JsonCreateStringValue, PlatformFault_JsonCreateNumberValue,
        PlatformFault_JsonCreateBooleanValue, PlatformFault_JsonSetNamedValue,   PlatformFault_JsonStringify,
        PlatformFault_JsonTryParse,          PlatformFault_JsonParse,            PlatformFault_JsonGetNamedObject,
        PlatformFault_JsonGetNamedNumber,    PlatformFault_JsonGetNamedBoolean,  PlatformFault_JsonGetNamedString,
        PlatformFault_JsonGetNamedValue,
    };

    com_ptr<abi::IJsonObject> object;
    com_ptr<IActivationFactory> object_factory;
    com_ptr<abi::IJsonValue> member, scalar, as_value;
    hstring json, name_o, name_n, name_t, name_s, name_new, name_missing;
};

TEST_F(FaultPoints, ArmedFailureFailsTheNextCallOnly) {
    for (const fault_case& c : cases()) {
        PlatformTest_ClearFaults();
        PlatformTest_FailNthCall(c.point, 1, kArmedFailure);
        EXPECT_EQ(hr{c.call()}, hr{kArmedFailure}) << c.row;
        const thread_error left = take_thread_error();
        EXPECT_EQ(hr{left.code}, hr{kArmedFailure}) << c.row << ": error information";
        EXPECT_FALSE(left.message.empty()) << c.row << ": message";
        if (c.had_no_effect) {
            EXPECT_TRUE(c.had_no_effect()) << c.row << ": the failed call changed something";
        }
        EXPECT_EQ(hr{c.call()}, hr{S_OK}) << c.row << ": the call after";
        take_thread_error();
    }
}

TEST_F(FaultPoints, NullResultPointerComesBeforeTheFaultPoint) {
    for (const fault_case& c : cases()) {
        if (!c.null_result) continue;
        PlatformTest_ClearFaults();
        PlatformTest_FailNthCall(c.point, 1, kArmedFailure);
        EXPECT_EQ(hr{c.null_result()}, hr{E_POINTER}) << c.row;
        EXPECT_EQ(PlatformTest_CallCount(c.point), 0u) << c.row << ": the fault point was counted";
        EXPECT_EQ(hr{c.call()}, hr{kArmedFailure}) << c.row << ": the armed failure is still due";
        take_thread_error();
    }
}

TEST_F(FaultPoints, EachCallCountsAtItsOwnPointOnly) {
    for (const fault_case& c : cases()) {
        PlatformTest_ClearFaults();
        EXPECT_EQ(hr{c.call()}, hr{S_OK}) << c.row;
        for (const PlatformFaultPoint point : kJsonPoints) {
            EXPECT_EQ(PlatformTest_CallCount(point), point == c.point ? 1u : 0u)
                << c.row << ": calls counted at fault point " << static_cast<int>(point);
        }
    }
}

// Every allocation of a call, the library's and the runtime's, made to fail in turn: the call
// fails with E_OUTOFMEMORY or still succeeds, and nothing leaks (the fixture checks at the end).
TEST_F(FaultPoints, EachAllocationOfACallCanFail) {
    const hstring document = text(u"{\"result\":{\"list\":[1,\"two\",{\"three\":true}],\"name\":\"x\\u0000y\"},\"n\":null}");
    const hstring long_name = text(u"a member name too long to be stored in place");
    struct walk_case {
        const char* row;
        std::function<HRESULT()> call;
    };
    const walk_case cases[] = {
        {"JsonObject.Parse", [&] { com_ptr<abi::IJsonObject> out; return objects->Parse(document.get(), out.put()); }},
        {"JsonValue.TryParse",
         [&] {
             com_ptr<abi::IJsonValue> out;
             boolean succeeded = 2;
             const HRESULT result = values->TryParse(document.get(), out.put(), &succeeded);
             return FAILED(result) && (succeeded != 0 || out) ? E_UNEXPECTED : result;
         }},
        {"Stringify", [&] { hstring out; return as_value->Stringify(out.put()); }},
        {"SetNamedValue", [&] { return object->SetNamedValue(long_name.get(), member.get()); }},
        {"CreateStringValue", [&] { com_ptr<abi::IJsonValue> out; return values->CreateStringValue(long_name.get(), out.put()); }},
        {"ActivateInstance", [&] { com_ptr<IInspectable> out; return object_factory->ActivateInstance(out.put()); }},
        {"GetNamedString", [&] { hstring out; return object->GetNamedString(name_s.get(), out.put()); }},
    };
    as_value = as<abi::IJsonValue>(parse_object(view(document)));
    for (const walk_case& c : cases) {
        bool finished = false;
        for (UINT32 nth = 1; nth < 10000 && !finished; ++nth) {
            PlatformTest_ClearFaults();
            PlatformTest_FailNthCall(PlatformFault_Allocation, nth, E_OUTOFMEMORY);
            const HRESULT result = c.call();
            const UINT32 allocations = PlatformTest_CallCount(PlatformFault_Allocation);
            PlatformTest_ClearFaults();  // before anything else allocates
            finished = allocations < nth;
            if (result != S_OK) {
                EXPECT_EQ(hr{result}, hr{E_OUTOFMEMORY}) << c.row << ": allocation " << nth << " failed";
            }
            EXPECT_TRUE(result == S_OK || !finished) << c.row << ": failed with no allocation failing";
        }
        EXPECT_TRUE(finished) << c.row;
    }
    as_value.reset();
}

}  // namespace
}  // namespace json_tests
