// Activation by class name and what each factory and object answers: the interface sets of
// QueryInterface and GetIids, the runtime class names, one identity per object, and the
// library's two exports.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "activation.h"
#include "case_name.h"
#include "json_fixture.h"

namespace json_tests {
namespace {

// Checks what the JSON factories and objects answer against tables of expected interfaces. A row
// gives a class name and a set of interfaces; expect_answers asks one object for each entry of
// kIids, then compares its runtime class name and its GetIids list with the row. ActivatedFactory
// feeds it factories, and AnsweringObject feeds it instances that the row's make function builds
// inside the running test. LibraryExports loads the DLL by name and calls its exports directly,
// which shows what keeps the library from unloading and which class names it refuses.
struct known_iid {
    const char* name;
    IID iid;
};
// An interface that no row lists, such as IWeakReferenceSource, still has a use here: each object
// must refuse it. A new interface of the library belongs in this table too, or GetIids would list
// one of no known name and fail the test.
const known_iid kIids[] = {
    {"IUnknown", comkit::iid_of<IUnknown>()},
    {"IInspectable", comkit::iid_of<IInspectable>()},
    {"IAgileObject", comkit::iid_of<IAgileObject>()},
    {"IActivationFactory", comkit::iid_of<IActivationFactory>()},
    {"IJsonValue", comkit::iid_of<abi::IJsonValue>()},
    {"IJsonObject", comkit::iid_of<abi::IJsonObject>()},
    {"IJsonArray", comkit::iid_of<abi::IJsonArray>()},
    {"IJsonObjectStatics", comkit::iid_of<abi::IJsonObjectStatics>()},
    {"IJsonValueStatics", comkit::iid_of<abi::IJsonValueStatics>()},
    {"IWeakReferenceSource", IID{0x00000038, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}},
};

// What one object answers: every interface of kIids that is listed, and no other.
struct answering_case {
    const char* row;
    std::u16string_view class_name;
    std::set<std::string> answers;  // besides IUnknown, IInspectable and IAgileObject
};

class Activation : public JsonTest {
protected:
    // The ASSERT macros return from this function alone, which is why it returns void. They guard
    // the steps that would otherwise use a null object or an unfilled array.
    void expect_answers(const answering_case& c, const com_ptr<IInspectable>& object) const {
        ASSERT_TRUE(object) << c.row;
        for (const known_iid& known : kIids) {
            const std::string name = known.name;
            // For example, "parsed object" lists IJsonObject and IJsonValue, so those two and the
            // three common interfaces must give S_OK, while IJsonArray must give E_NOINTERFACE and
            // a null pointer.
            const bool expected =
                name == "IUnknown" || name == "IInspectable" || name == "IAgileObject" || c.answers.count(name) == 1;
            com_ptr<IUnknown> answered;
            const HRESULT result = object->QueryInterface(known.iid, answered.put_void());
            EXPECT_EQ(hr{result}, hr{expected ? S_OK : E_NOINTERFACE}) << c.row << ": " << name;
            EXPECT_EQ(static_cast<bool>(answered), expected) << c.row << ": " << name;
            if (answered) {
                // COM promises one pointer per object for IUnknown alone; pointers to its other
                // interfaces may differ. Both sides are therefore queried for IUnknown before they
                // are compared.
                EXPECT_EQ(as<IUnknown>(answered), as<IUnknown>(object)) << c.row << ": " << name << " has one identity";
            }
        }

        hstring class_name;
        EXPECT_EQ(hr{object->GetRuntimeClassName(class_name.put())}, hr{S_OK}) << c.row;
        // For a factory this is the name of the class that it makes, the same name it was
        // activated by.
        EXPECT_EQ(class_name.view(), c.class_name) << c.row << ": runtime class name";

        ULONG count = 0;
        IID* listed = nullptr;
        ASSERT_EQ(hr{object->GetIids(&count, &listed)}, hr{S_OK}) << c.row;
        // The caller owns the array that GetIids allocates. Taking it here, before the checks,
        // frees it on every way out.
        const std::unique_ptr<IID, decltype(&CoTaskMemFree)> owned(listed, &CoTaskMemFree);
        std::set<std::string> names;
        for (ULONG at = 0; at < count; ++at) {
            bool named = false;
            for (const known_iid& known : kIids) {
                if (known.iid == listed[at]) {
                    names.insert(known.name);
                    named = true;
                }
            }
            EXPECT_TRUE(named) << c.row << ": GetIids lists an interface of no known name";
        }
        // The sets must be equal, so the order of the list does not matter, but an IUnknown,
        // IInspectable or IAgileObject in it would fail: no row names them, though QueryInterface
        // answers them.
        EXPECT_EQ(names, c.answers) << c.row << ": GetIids";
    }
};

// The array's factory offers no statics interface, so IActivationFactory is all that it lists.
const answering_case kFactories[] = {
    {"JsonObject factory", RuntimeClass_Windows_Data_Json_JsonObject, {"IActivationFactory", "IJsonObjectStatics"}},
    {"JsonValue factory", RuntimeClass_Windows_Data_Json_JsonValue, {"IActivationFactory", "IJsonValueStatics"}},
    {"JsonArray factory", RuntimeClass_Windows_Data_Json_JsonArray, {"IActivationFactory"}},
};

class ActivatedFactory : public Activation, public ::testing::WithParamInterface<answering_case> {};

TEST_P(ActivatedFactory, AnswersItsInterfacesOnly) {
    expect_answers(GetParam(), activate<IInspectable>(GetParam().class_name));
}

INSTANTIATE_TEST_SUITE_P(Json, ActivatedFactory, ::testing::ValuesIn(kFactories),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// An object of each kind, made as a caller makes it: activated, parsed or created.
class AnsweringObject;
// Holds a function instead of a finished object, so that the object is made while the test's
// fixture is alive. The fixture class takes this struct as its parameter type, hence the forward
// declaration above.
struct object_case {
    answering_case c;
    com_ptr<IInspectable> (*make)(const AnsweringObject&);
};

// The lambdas of kObjects are not members of this class, so the helpers that they call are made
// public here.
class AnsweringObject : public Activation, public ::testing::WithParamInterface<object_case> {
public:
    using JsonTest::boolean_value;
    using JsonTest::number_value;
    using JsonTest::parse_object;
    using JsonTest::parse_value;
    using JsonTest::string_value;

    // Returns a value, so it cannot use ASSERT. A failed activation yields an empty pointer, which
    // expect_answers then stops at.
    com_ptr<IInspectable> instance_of(std::u16string_view class_name) const {
        com_ptr<IInspectable> instance;
        EXPECT_EQ(hr{activate<IActivationFactory>(class_name)->ActivateInstance(instance.put())}, hr{S_OK});
        return instance;
    }
};

// These sets are copied into kObjects during start-up. Within one source file that runs in order
// of definition, so they have to stay above the table.
const std::set<std::string> kObjectSet = {"IJsonObject", "IJsonValue"}, kArraySet = {"IJsonArray", "IJsonValue"},
                            kValueSet = {"IJsonValue"};
const object_case kObjects[] = {
    {{"activated object", RuntimeClass_Windows_Data_Json_JsonObject, kObjectSet},
     [](const AnsweringObject& t) { return t.instance_of(RuntimeClass_Windows_Data_Json_JsonObject); }},
    {{"parsed object", RuntimeClass_Windows_Data_Json_JsonObject, kObjectSet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.parse_object(u"{}")); }},
    {{"object parsed as a value", RuntimeClass_Windows_Data_Json_JsonObject, kObjectSet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.parse_value(u"{}")); }},
    {{"activated array", RuntimeClass_Windows_Data_Json_JsonArray, kArraySet},
     [](const AnsweringObject& t) { return t.instance_of(RuntimeClass_Windows_Data_Json_JsonArray); }},
    {{"parsed array", RuntimeClass_Windows_Data_Json_JsonArray, kArraySet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.parse_value(u"[1]")); }},
    {{"created number", RuntimeClass_Windows_Data_Json_JsonValue, kValueSet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.number_value(1)); }},
    {{"created string", RuntimeClass_Windows_Data_Json_JsonValue, kValueSet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.string_value(u"s")); }},
    {{"created boolean", RuntimeClass_Windows_Data_Json_JsonValue, kValueSet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.boolean_value(true)); }},
    {{"parsed null", RuntimeClass_Windows_Data_Json_JsonValue, kValueSet},
     [](const AnsweringObject& t) { return as<IInspectable>(t.parse_value(u"null")); }},
};

TEST_P(AnsweringObject, AnswersItsInterfacesOnly) { expect_answers(GetParam().c, GetParam().make(*this)); }

INSTANTIATE_TEST_SUITE_P(Json, AnsweringObject, ::testing::ValuesIn(kObjects),
                         [](const auto& info) { return test_support::case_name(info.param.c.row); });

// The three classes share one pattern: get the factory, then ask it for an instance. The object
// and the array prove to be empty by failing a lookup, each with its own error; a value has no
// default form, so its factory refuses.
TEST_F(Activation, ActivatingGivesAnEmptyObjectOrArrayAndNoValue) {
    com_ptr<IInspectable> instance;
    ASSERT_EQ(
        hr{activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonObject)->ActivateInstance(instance.put())},
        hr{S_OK});
    double number = 0;
    EXPECT_EQ(hr{as<abi::IJsonObject>(instance)->GetNamedNumber(text(u"").get(), &number)},
              hr{WEB_E_JSON_VALUE_NOT_FOUND})
        << "a new object has no members";
    ASSERT_EQ(
        hr{activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonArray)->ActivateInstance(instance.put())},
        hr{S_OK});
    // Index 0 is already past the end of an empty array.
    EXPECT_EQ(hr{as<abi::IJsonArray>(instance)->GetNumberAt(0, &number)}, hr{E_BOUNDS})
        << "a new array has no elements";
    EXPECT_EQ(
        hr{activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonValue)->ActivateInstance(instance.put())},
        hr{E_NOTIMPL})
        << "JsonValue";
    // The variable held the array before this call, so the failed activation must not leave that
    // pointer behind.
    EXPECT_FALSE(instance) << "JsonValue";
    test_support::expect_error_code(take_thread_error(), E_NOTIMPL, "JsonValue");
}

// The library as the runtime sees it: loaded by name, with its two exports.
class LibraryExports : public JsonTest {
protected:
    // HMODULE is a pointer to HINSTANCE__, so a unique_ptr of that type can hold it. The deleter
    // is not run for null, that is, after a failed load.
    struct module_closer {
        void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
    };
    using module_handle = std::unique_ptr<HINSTANCE__, module_closer>;

    // Takes a reference on the module that lasts as long as the handle. Functions found through it
    // must not be called after the handle is gone.
    static module_handle load() {
        return module_handle(
            LoadLibraryExW(comkit::as_wcstr(u"Windows.Data.Json.dll"), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
    }
    // Returns null when the export does not exist, so callers assert on the result before they
    // call it.
    template <typename F>
    static F find(const module_handle& module, const char* name) {
        F function = nullptr;
        const FARPROC found = GetProcAddress(module.get(), name);
        static_assert(sizeof function == sizeof found);
        // The bytes are copied instead of casting between unrelated function pointer types; the
        // assertion above makes sure that both have the same size.
        std::memcpy(&function, &found, sizeof function);
        return function;
    }
};

// Follows the library's count of living objects through three states: statics held, nothing held,
// one value held. A leaked reference anywhere in the library would keep the second state from
// giving S_OK.
TEST_F(LibraryExports, CanUnloadOnlyWhenNoObjectLives) {
    const module_handle library = load();
    ASSERT_TRUE(library) << "Windows.Data.Json";
    const auto can_unload = find<PFNDLLCANUNLOADNOW>(library, "DllCanUnloadNow");
    ASSERT_NE(can_unload, nullptr);
    EXPECT_EQ(hr{can_unload()}, hr{S_FALSE}) << "while the fixture holds the statics";
    // Both of the fixture's statics have to go: either one alone would still count as a living
    // object.
    objects.reset();
    values.reset();
    EXPECT_EQ(hr{can_unload()}, hr{S_OK}) << "once everything is released";
    // Declared after the library handle, so it is released before that handle is closed.
    com_ptr<abi::IJsonValue> value;
    // The factory is a temporary that dies at the end of this statement, so the value alone
    // answers for the S_FALSE below.
    ASSERT_EQ(hr{activate<abi::IJsonValueStatics>(RuntimeClass_Windows_Data_Json_JsonValue)
                     ->CreateBooleanValue(1, value.put())},
              hr{S_OK});
    EXPECT_EQ(hr{can_unload()}, hr{S_FALSE}) << "while a value lives, its factory gone";
}

struct class_name_case {
    const char* row;
    std::u16string_view name;
};
// The second row differs from a real name in case alone, so it shows that names are matched
// exactly.
constexpr class_name_case kOtherClasses[] = {
    {"unknown class", u"Windows.Data.Json.JsonNothing"},
    {"class name in lower case", u"Windows.Data.Json.jsonobject"},
    {"empty name", u""},
};

class OtherClass : public LibraryExports, public ::testing::WithParamInterface<class_name_case> {};

// Calls the export directly, so the error is the library's own answer and not one from the
// activation in between.
TEST_P(OtherClass, GetsNoFactoryFromTheLibrary) {
    const module_handle library = load();
    ASSERT_TRUE(library) << "Windows.Data.Json";
    const auto get_factory = find<PFNDLLGETACTIVATIONFACTORY>(library, "DllGetActivationFactory");
    ASSERT_NE(get_factory, nullptr);
    com_ptr<IActivationFactory> factory;
    EXPECT_EQ(hr{get_factory(text(GetParam().name).get(), factory.put())}, hr{CLASS_E_CLASSNOTAVAILABLE});
    EXPECT_FALSE(factory);
}

INSTANTIATE_TEST_SUITE_P(Json, OtherClass, ::testing::ValuesIn(kOtherClasses),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

TEST_F(LibraryExports, GivesItsOwnFactoriesAndNoneWithoutAResultPointer) {
    const module_handle library = load();
    ASSERT_TRUE(library) << "Windows.Data.Json";
    const auto get_factory = find<PFNDLLGETACTIVATIONFACTORY>(library, "DllGetActivationFactory");
    ASSERT_NE(get_factory, nullptr);
    // The class name is valid here, so the null result pointer is the sole reason for the error.
    EXPECT_EQ(hr{get_factory(text(RuntimeClass_Windows_Data_Json_JsonObject).get(), nullptr)}, hr{E_POINTER});
    com_ptr<IActivationFactory> factory;
    // The same export with a place for its result succeeds, so the refusal above is not a general
    // one.
    EXPECT_EQ(hr{get_factory(text(RuntimeClass_Windows_Data_Json_JsonArray).get(), factory.put())}, hr{S_OK});
}

}  // namespace
}  // namespace json_tests
