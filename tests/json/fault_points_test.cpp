// Fault points: a test arms a failure at a member's point, and the next call of that member
// fails with it before doing anything else (but after its E_POINTER check), leaving the failure
// in the thread's error information. Each member counts at its own point and no other.
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "json_fixture.h"
#include "platform_testing.h"

namespace json_tests {
namespace {

// Drives the JSON runtime classes through tables of small lambdas, each making one call on objects
// that the fixture builds afresh for each test. FaultPoints holds those objects and the main
// table; FaultPoint runs its rows with and without an armed failure, FaultPointOfAResult takes
// just the rows that have a null-pointer variant, and AllocationWalk reuses the fixture with a
// table of its own to fail one allocation after another. Armed failures and call counts live in
// the platform layer, outside the fixture, so each test clears them before it arms or counts
// anything.
class FaultPoints;
// Rows are built before a fixture exists, so the callables capture nothing and receive the running
// fixture as their argument.
struct fault_case {
    const char* row;
    PlatformFaultPoint point;
    // The tests compare with S_OK exactly, so a row whose call fails by design must map its own
    // expected error to S_OK and pass other results through.
    std::function<HRESULT(FaultPoints&)> call;             // succeeds when nothing is armed
    // Left empty, it keeps the row out of FaultPointOfAResult.
    std::function<HRESULT(FaultPoints&)> null_result;      // the same call with a null result pointer, if it has one
    // Empty by default, which skips the check. It runs between the failed call and the successful
    // one, because the latter does make the change.
    std::function<bool(FaultPoints&)> had_no_effect = {};  // after the armed failure
};

// The lambdas in cases() may use the protected members because they are written inside the class;
// cases() itself is public so that the suite instantiations at namespace scope can call it.
class FaultPoints : public JsonTest {
protected:
    // The base goes first because the helpers below need the activated statics. These calls pass
    // through the library under test, so a test has to clear the counts afterwards.
    void SetUp() override {
        JsonTest::SetUp();
        // Holds one member for each typed getter in the table. The names "new" and "missing" are
        // absent on purpose: one is for SetNamedValue to add, the other for a lookup that finds
        // nothing.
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
    // gtest destroys the fixture's members only after TearDown returns, so whatever a leak check
    // in the base should not see must be released here, before the base runs.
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

public:
    // Static because gtest asks for the parameters while registering tests, when there is no
    // fixture object yet.
    static std::vector<fault_case> cases() {
        return {
            {"JsonObject ActivateInstance", PlatformFault_JsonActivateInstance,
             [](FaultPoints& t) {
                 // The owning local releases the result when the lambda returns, so repeated calls
                 // leave nothing behind.
                 com_ptr<IInspectable> out;
                 return t.object_factory->ActivateInstance(out.put());
             },
             [](FaultPoints& t) { return t.object_factory->ActivateInstance(nullptr); }},
            {"CreateStringValue", PlatformFault_JsonCreateStringValue,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonValue> out;
                 return t.values->CreateStringValue(t.json.get(), out.put());
             },
             [](FaultPoints& t) { return t.values->CreateStringValue(t.json.get(), nullptr); }},
            {"CreateNumberValue", PlatformFault_JsonCreateNumberValue,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonValue> out;
                 return t.values->CreateNumberValue(1, out.put());
             },
             [](FaultPoints& t) { return t.values->CreateNumberValue(1, nullptr); }},
            {"CreateBooleanValue", PlatformFault_JsonCreateBooleanValue,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonValue> out;
                 return t.values->CreateBooleanValue(1, out.put());
             },
             [](FaultPoints& t) { return t.values->CreateBooleanValue(1, nullptr); }},
            {"SetNamedValue", PlatformFault_JsonSetNamedValue,
             [](FaultPoints& t) { return t.object->SetNamedValue(t.name_new.get(), t.member.get()); }, nullptr,
             [](FaultPoints& t) {
                 // The member on offer is the number 2, so if the failed call had stored it, this
                 // lookup would return S_OK instead of the not-found error.
                 double read;
                 return t.object->GetNamedNumber(t.name_new.get(), &read) == WEB_E_JSON_VALUE_NOT_FOUND;
             }},
            {"SetNamedValue before its argument check", PlatformFault_JsonSetNamedValue,
             [](FaultPoints& t) {
                 // With nothing armed, the null value gives E_INVALIDARG, which becomes S_OK. With
                 // a failure armed, that failure must come back instead; if the argument check ran
                 // first, the row would report S_OK and the armed test would fail.
                 const HRESULT result = t.object->SetNamedValue(t.name_new.get(), nullptr);
                 return result == E_INVALIDARG ? S_OK : result;
             },
             nullptr},
            {"Stringify of an object", PlatformFault_JsonStringify,
             [](FaultPoints& t) {
                 hstring out;
                 return as<abi::IJsonValue>(t.object)->Stringify(out.put());
             },
             [](FaultPoints& t) { return as<abi::IJsonValue>(t.object)->Stringify(nullptr); }},
            {"Stringify of a string", PlatformFault_JsonStringify,
             [](FaultPoints& t) {
                 hstring out;
                 return t.scalar->Stringify(out.put());
             },
             [](FaultPoints& t) { return t.scalar->Stringify(nullptr); }},
            {"JsonObject.TryParse", PlatformFault_JsonTryParse,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonObject> out;
                 // Starts at 2, neither true nor false, so a flag that the call never writes fails
                 // the comparison below in both outcomes.
                 boolean succeeded = 2;
                 const HRESULT result = t.objects->TryParse(t.json.get(), out.put(), &succeeded);
                 EXPECT_EQ(succeeded, SUCCEEDED(result) ? 1 : 0) << "JsonObject.TryParse flag";
                 // A failed call must hand back no object, and a successful one must hand one
                 // back.
                 EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "JsonObject.TryParse result";
                 return result;
             },
             [](FaultPoints& t) {
                 // Only the object pointer is null here; the flag's value is not read.
                 boolean succeeded;
                 return t.objects->TryParse(t.json.get(), nullptr, &succeeded);
             }},
            {"JsonValue.TryParse", PlatformFault_JsonTryParse,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonValue> out;
                 boolean succeeded = 2;
                 const HRESULT result = t.values->TryParse(t.json.get(), out.put(), &succeeded);
                 EXPECT_EQ(succeeded, SUCCEEDED(result) ? 1 : 0) << "JsonValue.TryParse flag";
                 return result;
             },
             [](FaultPoints& t) {
                 // The counterpart of the row above: the object pointer is valid and the flag
                 // pointer is null, so between them the two rows cover both result pointers of
                 // TryParse.
                 com_ptr<abi::IJsonValue> out;
                 return t.values->TryParse(t.json.get(), out.put(), nullptr);
             }},
            {"JsonObject.Parse", PlatformFault_JsonParse,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonObject> out;
                 return t.objects->Parse(t.json.get(), out.put());
             },
             [](FaultPoints& t) { return t.objects->Parse(t.json.get(), nullptr); }},
            {"JsonValue.Parse", PlatformFault_JsonParse,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonValue> out;
                 return t.values->Parse(t.json.get(), out.put());
             },
             [](FaultPoints& t) { return t.values->Parse(t.json.get(), nullptr); }},
            {"GetNamedObject", PlatformFault_JsonGetNamedObject,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonObject> out;
                 return t.object->GetNamedObject(t.name_o.get(), out.put());
             },
             [](FaultPoints& t) { return t.object->GetNamedObject(t.name_o.get(), nullptr); }},
            {"GetNamedObject of a missing member", PlatformFault_JsonGetNamedObject,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonObject> out;
                 // This lookup fails by itself, yet it must still count at the point, and an armed
                 // failure must win over the not-found error.
                 const HRESULT result = t.object->GetNamedObject(t.name_missing.get(), out.put());
                 return result == WEB_E_JSON_VALUE_NOT_FOUND ? S_OK : result;
             },
             nullptr},
            {"GetNamedNumber", PlatformFault_JsonGetNamedNumber,
             [](FaultPoints& t) {
                 double out;
                 return t.object->GetNamedNumber(t.name_n.get(), &out);
             },
             [](FaultPoints& t) { return t.object->GetNamedNumber(t.name_n.get(), nullptr); }},
            {"GetNamedBoolean", PlatformFault_JsonGetNamedBoolean,
             [](FaultPoints& t) {
                 boolean out;
                 return t.object->GetNamedBoolean(t.name_t.get(), &out);
             },
             [](FaultPoints& t) { return t.object->GetNamedBoolean(t.name_t.get(), nullptr); }},
            {"GetNamedString", PlatformFault_JsonGetNamedString,
             [](FaultPoints& t) {
                 hstring out;
                 return t.object->GetNamedString(t.name_s.get(), out.put());
             },
             [](FaultPoints& t) { return t.object->GetNamedString(t.name_s.get(), nullptr); }},
            {"GetNamedValue", PlatformFault_JsonGetNamedValue,
             [](FaultPoints& t) {
                 com_ptr<abi::IJsonValue> out;
                 return t.object->GetNamedValue(t.name_n.get(), out.put());
             },
             [](FaultPoints& t) { return t.object->GetNamedValue(t.name_n.get(), nullptr); }},
        };
    }

protected:
    // CountsAtItsOwnPointOnly looks at these points alone. A new row whose point is not listed
    // here would pass that test without its own count being checked, so extend both together.
    static constexpr PlatformFaultPoint kJsonPoints[] = {
        PlatformFault_JsonActivateInstance,  PlatformFault_JsonCreateStringValue,
        PlatformFault_JsonCreateNumberValue, PlatformFault_JsonCreateBooleanValue,
        PlatformFault_JsonSetNamedValue,     PlatformFault_JsonStringify,
        PlatformFault_JsonTryParse,          PlatformFault_JsonParse,
        PlatformFault_JsonGetNamedObject,    PlatformFault_JsonGetNamedNumber,
        PlatformFault_JsonGetNamedBoolean,   PlatformFault_JsonGetNamedString,
        PlatformFault_JsonGetNamedValue,
    };

    com_ptr<abi::IJsonObject> object;
    com_ptr<IActivationFactory> object_factory;
    // Of these, as_value is filled and released by AllocationWalk; in the other suites it stays
    // null.
    com_ptr<abi::IJsonValue> member, scalar, as_value;
    // Handles are made during setup so that, in the allocation walk, the failing allocation
    // belongs to the call and not to the test's own strings.
    hstring json, name_o, name_n, name_t, name_s, name_new, name_missing;
};

// gtest allows only letters, digits and underscores in these names and wants them unique within a
// suite, so rows need distinct texts.
std::string fault_case_name(const ::testing::TestParamInfo<fault_case>& info) {
    return test_support::case_name(info.param.row);
}

class FaultPoint : public FaultPoints, public ::testing::WithParamInterface<fault_case> {};

TEST_P(FaultPoint, ArmedFailureFailsTheNextCallOnly) {
    const fault_case& c = GetParam();
    // SetUp has already made library calls, so the test starts from cleared counts with nothing
    // armed.
    PlatformTest_ClearFaults();
    PlatformTest_FailNthCall(c.point, 1, kArmedFailure);
    EXPECT_EQ(hr{c.call(*this)}, hr{kArmedFailure});
    // Taken before the next library call, which could replace the thread's error information.
    const thread_error left = take_thread_error();
    EXPECT_EQ(hr{left.code}, hr{kArmedFailure}) << "error information";
    EXPECT_FALSE(left.message.empty()) << "message";
    if (c.had_no_effect) {
        EXPECT_TRUE(c.had_no_effect(*this)) << "the failed call changed something";
    }
    // The failure was armed for the first call only, so the same call must now go through.
    EXPECT_EQ(hr{c.call(*this)}, hr{S_OK}) << "the call after";
    // A row such as the missing-member lookup fails inside this second call and may leave error
    // information, which should not outlast the test.
    take_thread_error();
}

// Catches members that are built on one another: for a TryParse row the TryParse point must read 1
// and the Parse point 0, so going through the counted Parse would show up.
TEST_P(FaultPoint, CountsAtItsOwnPointOnly) {
    const fault_case& c = GetParam();
    PlatformTest_ClearFaults();
    EXPECT_EQ(hr{c.call(*this)}, hr{S_OK});
    for (const PlatformFaultPoint point : kJsonPoints) {
        EXPECT_EQ(PlatformTest_CallCount(point), point == c.point ? 1u : 0u)
            << "calls counted at fault point " << static_cast<int>(point);
    }
}

INSTANTIATE_TEST_SUITE_P(Json, FaultPoint, ::testing::ValuesIn(FaultPoints::cases()), fault_case_name);

// The calls that have a result pointer.
std::vector<fault_case> cases_with_a_result() {
    std::vector<fault_case> with;
    for (const fault_case& c : FaultPoints::cases()) {
        // An empty std::function converts to false, which drops the rows that were given nullptr.
        if (c.null_result) with.push_back(c);
    }
    return with;
}

// A separate suite, because calling an empty null_result would throw std::bad_function_call.
class FaultPointOfAResult : public FaultPoints, public ::testing::WithParamInterface<fault_case> {};

// The failure stays armed across the null-pointer call. E_POINTER with a count of 0 shows the call
// returned before its fault point, and the valid call that follows then uses the failure up.
TEST_P(FaultPointOfAResult, ComesAfterTheNullResultPointerCheck) {
    const fault_case& c = GetParam();
    PlatformTest_ClearFaults();
    PlatformTest_FailNthCall(c.point, 1, kArmedFailure);
    EXPECT_EQ(hr{c.null_result(*this)}, hr{E_POINTER});
    EXPECT_EQ(PlatformTest_CallCount(c.point), 0u) << "the fault point was counted";
    EXPECT_EQ(hr{c.call(*this)}, hr{kArmedFailure}) << "the armed failure is still due";
    take_thread_error();
}

INSTANTIATE_TEST_SUITE_P(Json, FaultPointOfAResult, ::testing::ValuesIn(cases_with_a_result()), fault_case_name);

// Every allocation of a call, the library's and the runtime's, made to fail in turn: the call
// fails with E_OUTOFMEMORY or still succeeds, and nothing leaks (the fixture checks at the end).
class AllocationWalk;
// A plain function pointer is enough, as the lambdas capture nothing.
struct walk_case {
    const char* row;
    HRESULT (*call)(AllocationWalk&);
};

// Inherits the prepared objects and hides the base's cases() with its own table.
class AllocationWalk : public FaultPoints, public ::testing::WithParamInterface<walk_case> {
public:
    // A row runs once per round on the same fixture, so it must be repeatable, whether or not the
    // round before it failed.
    static std::vector<walk_case> cases() {
        return {
            {"JsonObject.Parse",
             [](AllocationWalk& t) {
                 com_ptr<abi::IJsonObject> out;
                 return t.objects->Parse(t.document.get(), out.put());
             }},
            {"JsonValue.TryParse",
             [](AllocationWalk& t) {
                 com_ptr<abi::IJsonValue> out;
                 boolean succeeded = 2;
                 const HRESULT result = t.values->TryParse(t.document.get(), out.put(), &succeeded);
                 // A failed TryParse must set the flag to 0 and leave no value. Otherwise the row
                 // returns E_UNEXPECTED, which the walk rejects because it accepts no failure but
                 // E_OUTOFMEMORY; an unwritten flag, still 2, is caught too.
                 return FAILED(result) && (succeeded != 0 || out) ? E_UNEXPECTED : result;
             }},
            {"Stringify",
             [](AllocationWalk& t) {
                 hstring out;
                 return t.as_value->Stringify(out.put());
             }},
            {"SetNamedValue",
             [](AllocationWalk& t) { return t.object->SetNamedValue(t.long_name.get(), t.member.get()); }},
            {"CreateStringValue",
             [](AllocationWalk& t) {
                 com_ptr<abi::IJsonValue> out;
                 return t.values->CreateStringValue(t.long_name.get(), out.put());
             }},
            {"ActivateInstance",
             [](AllocationWalk& t) {
                 com_ptr<IInspectable> out;
                 return t.object_factory->ActivateInstance(out.put());
             }},
            {"GetNamedString",
             [](AllocationWalk& t) {
                 hstring out;
                 return t.object->GetNamedString(t.name_s.get(), out.put());
             }},
        };
    }

protected:
    void SetUp() override {
        FaultPoints::SetUp();
        // Nested containers, several value kinds and an escaped NUL inside a string give the parse
        // and write rows varied allocations to walk through.
        document = text(u"{\"result\":{\"list\":[1,\"two\",{\"three\":true}],\"name\":\"x\\u0000y\"},\"n\":null}");
        long_name = text(u"a member name too long to be stored in place");
        // Parsed once here, so the Stringify row walks the allocations of writing and not those of
        // parsing.
        as_value = as<abi::IJsonValue>(parse_object(view(document)));
    }
    // Releases what this class added, as well as as_value, before the base classes tear down.
    void TearDown() override {
        as_value.reset();
        document.reset();
        long_name.reset();
        FaultPoints::TearDown();
    }

    hstring document, long_name;
};

// Round nth fails the nth allocation and the walk ends once a call makes fewer than nth. For a
// call that needs three, rounds 1 to 3 each hit one; round 4 counts 3, and 3 < 4 finishes the
// walk.
TEST_P(AllocationWalk, EachAllocationOfTheCallCanFail) {
    const walk_case& c = GetParam();
    bool finished = false;
    // The bound stops a call whose allocation count keeps pace with nth from looping forever;
    // reaching it leaves finished false and fails the test.
    for (UINT32 nth = 1; nth < 10000 && !finished; ++nth) {
        PlatformTest_ClearFaults();
        PlatformTest_FailNthCall(PlatformFault_Allocation, nth, E_OUTOFMEMORY);
        const HRESULT result = c.call(*this);
        // Read before the clearing below, which resets the count.
        const UINT32 allocations = PlatformTest_CallCount(PlatformFault_Allocation);
        PlatformTest_ClearFaults();  // before anything else allocates
        finished = allocations < nth;
        // S_OK is accepted even when an allocation failed, since a call may manage without it.
        if (result != S_OK) {
            EXPECT_EQ(hr{result}, hr{E_OUTOFMEMORY}) << "allocation " << nth << " failed";
        }
        // In the last round no allocation was made to fail, so the call has no excuse and must
        // succeed.
        EXPECT_TRUE(result == S_OK || !finished) << "failed with no allocation failing";
    }
    EXPECT_TRUE(finished);
}

INSTANTIATE_TEST_SUITE_P(Json, AllocationWalk, ::testing::ValuesIn(AllocationWalk::cases()),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

}  // namespace
}  // namespace json_tests
